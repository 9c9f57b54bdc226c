#pragma once
// Designer values: components list their fields once in Fields(FieldVisitor&); the scene
// loader reads them from scene and template files, and copies of objects write then read
// them. Supported kinds: numbers, bools, strings, glm vectors and quaternions, enumerations
// (by name or number), ease names, layer masks, references to objects, components and
// templates, lists of these, and any type with nlohmann::json to_json/from_json.
#include <cmath>
#include <cstdint>
#include <functional>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/animation_curve.hpp"
#include "engine/ease.hpp"
#include "engine/handle.hpp"
#include "engine/math.hpp"
#include "engine/object.hpp"

namespace engine {

/// A load error: names the file, the object and the field.
class LoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Reads a JSON number into `out` only when it fits the type: an integer type takes whole
/// numbers within its range, float takes finite values within its range. False otherwise
/// (`out` unchanged), so a file never wraps or overflows into a different value.
template <class T>
bool NumberFits(const nlohmann::json& j, T& out) {
    static_assert(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>);
    if (!j.is_number()) return false;
    if constexpr (std::is_integral_v<T>) {
        using L = std::numeric_limits<T>;
        if (j.is_number_unsigned()) {
            const auto v = j.get<std::uint64_t>();
            if (v > static_cast<std::uint64_t>(L::max())) return false;
            out = static_cast<T>(v);
            return true;
        }
        if (!j.is_number_integer()) return false;
        const auto v = j.get<std::int64_t>();
        if constexpr (std::is_signed_v<T>) {
            if (v < static_cast<std::int64_t>(L::min()) || v > static_cast<std::int64_t>(L::max()))
                return false;
        } else {
            if (v < 0 || static_cast<std::uint64_t>(v) > static_cast<std::uint64_t>(L::max())) return false;
        }
        out = static_cast<T>(v);
        return true;
    } else {
        const double v = j.get<double>();
        if (!std::isfinite(v)) return false;
        if (std::fabs(v) > static_cast<double>(std::numeric_limits<T>::max())) return false;
        out = static_cast<T>(v);
        return true;
    }
}

/// Names of an enumeration for files: specialise with WF_ENUM_NAMES.
template <class E>
struct EnumNames {
    static constexpr bool defined = false;
};
#define WF_ENUM_NAMES(E, ...)                                                      \
    template <>                                                                    \
    struct engine::EnumNames<E> {                                                  \
        static constexpr bool defined = true;                                      \
        static const std::vector<std::pair<std::string_view, E>>& List() {         \
            static const std::vector<std::pair<std::string_view, E>> list{__VA_ARGS__}; \
            return list;                                                           \
        }                                                                          \
    }

/// Resolves a reference text ("Path/To/Object", or "#id") to an object, at load time.
using ObjectResolver = std::function<GameObject*(const std::string&)>;

class FieldVisitor {
public:
    enum class Mode { Read, Write };
    FieldVisitor(Mode mode, nlohmann::json& data, std::string context)
        : mode_(mode), data_(data), context_(std::move(context)) {}

    bool Reading() const { return mode_ == Mode::Read; }
    /// Visits one designer field.
    template <class T>
    void Field(std::string_view name, T& value);

    /// Field names a read did not know (the loader reports them as errors).
    std::vector<std::string> UnknownFields() const;
    /// References met while reading, resolved once every object of the file exists.
    struct PendingRef {
        std::string where;
        std::string text;
        std::function<bool(GameObject*)> assign;  // false when the object lacks the component
    };
    std::vector<PendingRef>& Pending() { return pending_; }
    const std::string& Context() const { return context_; }
    /// Writes references as paths relative to this root (copying objects).
    void SetWriteRoot(const Transform* root) { writeRoot_ = root; }
    const Transform* WriteRoot() const { return writeRoot_; }

    [[noreturn]] void Fail(std::string_view field, std::string_view what) const;

private:
    Mode mode_;
    nlohmann::json& data_;
    std::string context_;
    std::vector<std::string> known_;
    std::vector<PendingRef> pending_;
    const Transform* writeRoot_ = nullptr;
};

/// How a field kind is read and written. Specialise for new kinds.
template <class T, class Enable = void>
struct FieldCodec {
    static void Read(FieldVisitor& v, const std::string& where, const nlohmann::json& j, T& out) {
        try {
            out = j.get<T>();
        } catch (const std::exception& e) {
            v.Fail(where, e.what());
        }
    }
    static nlohmann::json Write(FieldVisitor&, const T& value) { return value; }
};

template <class T>
void FieldVisitor::Field(std::string_view name, T& value) {
    const std::string key(name);
    if (mode_ == Mode::Write) {
        data_[key] = FieldCodec<T>::Write(*this, value);
        return;
    }
    known_.push_back(key);
    if (!data_.is_object()) return;
    auto it = data_.find(key);
    if (it == data_.end()) return;  // unset: keep the constructor's default
    FieldCodec<T>::Read(*this, key, *it, value);
}

// ---- codecs -------------------------------------------------------------------------------

std::string KindName(const nlohmann::json& j);

template <>
struct FieldCodec<bool> {
    static void Read(FieldVisitor& v, const std::string& where, const nlohmann::json& j, bool& out) {
        if (!j.is_boolean()) v.Fail(where, "expected true or false, got " + KindName(j));
        out = j.get<bool>();
    }
    static nlohmann::json Write(FieldVisitor&, bool value) { return value; }
};

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>>> {
    static void Read(FieldVisitor& v, const std::string& where, const nlohmann::json& j, T& out) {
        if (!j.is_number()) v.Fail(where, "expected a number, got " + KindName(j));
        if constexpr (std::is_integral_v<T>) {
            if (!j.is_number_integer()) v.Fail(where, "expected a whole number, got " + j.dump());
        }
        if (!NumberFits(j, out))
            v.Fail(where, "the number " + j.dump() + " is out of range (" +
                              std::to_string(std::numeric_limits<T>::lowest()) + " to " +
                              std::to_string(std::numeric_limits<T>::max()) + ")");
    }
    static nlohmann::json Write(FieldVisitor&, T value) { return value; }
};

template <>
struct FieldCodec<std::string> {
    static void Read(FieldVisitor& v, const std::string& where, const nlohmann::json& j, std::string& out) {
        if (!j.is_string()) v.Fail(where, "expected a string, got " + KindName(j));
        out = j.get<std::string>();
    }
    static nlohmann::json Write(FieldVisitor&, const std::string& value) { return value; }
};

template <int N, class T, glm::qualifier Q>
struct FieldCodec<glm::vec<N, T, Q>> {
    using V = glm::vec<N, T, Q>;
    static void Read(FieldVisitor& v, const std::string& where, const nlohmann::json& j, V& out) {
        if (!j.is_array() || j.size() != static_cast<std::size_t>(N))
            v.Fail(where, "expected an array of " + std::to_string(N) + " numbers, got " + j.dump());
        for (int i = 0; i < N; ++i) {
            if (!j[static_cast<std::size_t>(i)].is_number()) v.Fail(where, "expected numbers, got " + j.dump());
            if (!NumberFits(j[static_cast<std::size_t>(i)], out[i]))
                v.Fail(where, "the number " + j[static_cast<std::size_t>(i)].dump() + " is out of range");
        }
    }
    static nlohmann::json Write(FieldVisitor&, const V& value) {
        nlohmann::json a = nlohmann::json::array();
        for (int i = 0; i < N; ++i) a.push_back(value[i]);
        return a;
    }
};

/// Rotations: three numbers are Euler degrees, four a quaternion (x, y, z, w).
template <>
struct FieldCodec<glm::quat> {
    static void Read(FieldVisitor& v, const std::string& where, const nlohmann::json& j, glm::quat& out);
    static nlohmann::json Write(FieldVisitor&, const glm::quat& value);
};

template <class E>
struct FieldCodec<E, std::enable_if_t<std::is_enum_v<E>>> {
    static void Read(FieldVisitor& v, const std::string& where, const nlohmann::json& j, E& out) {
        if (j.is_number_integer()) {
            std::underlying_type_t<E> raw{};
            if (!NumberFits(j, raw)) v.Fail(where, "the enumeration value " + j.dump() + " is out of range");
            out = static_cast<E>(raw);
            return;
        }
        if constexpr (EnumNames<E>::defined) {
            if (j.is_string()) {
                const auto text = j.get<std::string>();
                for (const auto& [name, value] : EnumNames<E>::List())
                    if (name == text) {
                        out = value;
                        return;
                    }
                std::string known;
                for (const auto& [name, value] : EnumNames<E>::List()) known += (known.empty() ? "" : ", ") + std::string(name);
                v.Fail(where, "unknown value \"" + text + "\" (known: " + known + ")");
            }
        }
        v.Fail(where, "expected an enumeration value, got " + KindName(j));
    }
    static nlohmann::json Write(FieldVisitor&, E value) {
        if constexpr (EnumNames<E>::defined) {
            for (const auto& [name, e] : EnumNames<E>::List())
                if (e == value) return std::string(name);
        }
        return static_cast<long long>(value);
    }
};

/// Colours: [r, g, b] or [r, g, b, a], each 0..1.
template <>
struct FieldCodec<Color> {
    static void Read(FieldVisitor& v, const std::string& where, const nlohmann::json& j, Color& out);
    static nlohmann::json Write(FieldVisitor&, const Color& c) { return {c.r, c.g, c.b, c.a}; }
};

/// Eases by name ("OutQuad").
template <>
struct FieldCodec<Ease> {
    static void Read(FieldVisitor& v, const std::string& where, const nlohmann::json& j, Ease& out);
    static nlohmann::json Write(FieldVisitor&, Ease e) { return std::string(EaseName(e)); }
};

/// Animation curves: {"keys": [{"time", "value", "inTangent", "outTangent"}, ...]}.
template <>
struct FieldCodec<AnimationCurve> {
    static void Read(FieldVisitor& v, const std::string& where, const nlohmann::json& j, AnimationCurve& out);
    static nlohmann::json Write(FieldVisitor&, const AnimationCurve& c);
};

/// A layer mask: a number, or a list of layer numbers or names.
template <>
struct FieldCodec<LayerMask> {
    static void Read(FieldVisitor& v, const std::string& where, const nlohmann::json& j, LayerMask& out);
    static nlohmann::json Write(FieldVisitor&, const LayerMask& value) { return value.value; }
};

template <>
struct FieldCodec<Template> {
    static void Read(FieldVisitor& v, const std::string& where, const nlohmann::json& j, Template& out);
    static nlohmann::json Write(FieldVisitor&, const Template& value);
};

std::string ReferenceText(const FieldVisitor& v, const GameObject* target);

/// References: {"ref": "Path/To/Object"} (or "#id"), or null. The target type decides
/// what is taken from the object: the object itself, its transform, or its first component
/// of that type.
template <class T>
struct FieldCodec<Ref<T>> {
    static void Read(FieldVisitor& v, const std::string& where, const nlohmann::json& j, Ref<T>& out) {
        if (j.is_null()) {
            out.Reset();
            return;
        }
        std::string text;
        if (j.is_object() && j.contains("ref") && j["ref"].is_string()) {
            text = j["ref"].get<std::string>();
        } else {
            v.Fail(where, "expected a reference {\"ref\": \"Path/To/Object\"} or null, got " + j.dump());
        }
        Ref<T>* slot = &out;
        v.Pending().push_back({where, text, [slot](GameObject* o) {
                                   if constexpr (std::is_same_v<T, GameObject>) {
                                       slot->Reset(o);
                                   } else if constexpr (std::is_same_v<T, Transform>) {
                                       slot->Reset(&o->transform());
                                   } else {
                                       T* c = o->GetComponent<T>();
                                       if (!c) return false;
                                       slot->Reset(c);
                                   }
                                   return true;
                               }});
    }
    static nlohmann::json Write(FieldVisitor& v, const Ref<T>& value) {
        T* target = value.Get();
        if (!target) return nullptr;
        const GameObject* o;
        if constexpr (std::is_same_v<T, GameObject>) {
            o = target;
        } else if constexpr (std::is_base_of_v<Component, T>) {
            o = &target->gameObject();
        } else {
            o = &dynamic_cast<Component*>(target)->gameObject();
        }
        return {{"ref", ReferenceText(v, o)}};
    }
};

template <class T>
struct FieldCodec<std::vector<T>> {
    static void Read(FieldVisitor& v, const std::string& where, const nlohmann::json& j, std::vector<T>& out) {
        if (!j.is_array()) v.Fail(where, "expected a list, got " + KindName(j));
        out.clear();
        out.resize(j.size());
        for (std::size_t i = 0; i < j.size(); ++i)
            FieldCodec<T>::Read(v, where + "[" + std::to_string(i) + "]", j[i], out[i]);
    }
    static nlohmann::json Write(FieldVisitor& v, const std::vector<T>& value) {
        nlohmann::json a = nlohmann::json::array();
        for (const auto& e : value) a.push_back(FieldCodec<T>::Write(v, e));
        return a;
    }
};

/// How objects and components appear in the run trace (signal fields that point at them):
/// the object's path in its scene.
inline nlohmann::json ToTraceJson(const GameObject& o) { return o.transform().Path(); }
inline nlohmann::json ToTraceJson(const Component& c) { return c.transform().Path(); }

// ---- registry -------------------------------------------------------------------------------

/// Creates components by type name. Modules register their types at start-up through an
/// explicit function (static registration objects are dropped by the linker from static
/// libraries, so we never rely on them).
class ComponentRegistry {
public:
    using Factory = std::function<std::unique_ptr<Component>()>;
    /// Registers T under `name`; T::TypeName() should return the same text.
    template <class T>
    static void Register(std::string name) {
        Factories()[std::move(name)] = [] { return std::make_unique<T>(); };
    }
    static std::unique_ptr<Component> Create(const std::string& name);
    static bool Has(const std::string& name) { return Factories().count(name) != 0; }

private:
    static std::map<std::string, Factory, std::less<>>& Factories();
};

/// Declares TypeName() in a component class body.
#define WF_COMPONENT(NameText) \
    std::string_view TypeName() const override { return NameText; }

}  // namespace engine
