#pragma once
// How single values become the JSON text kept under a key, and back. Supported out of the box:
// bool, integers, floating-point numbers, std::string, byte arrays (std::vector<std::uint8_t>,
// stored as Base64), nlohmann::json, std::optional of any of these (nullopt is null), and any
// type with nlohmann to_json/from_json. Only nullable kinds (std::optional, nlohmann::json) can
// hold or default to null.
#include <concepts>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "Corvane/Lite/Utils/Base64.hpp"
#include "Corvane/Lite/Utils/SaveErrors.hpp"

namespace Corvane::Lite::Utils {

namespace detail {
/// Readable name of a type for error messages ("int", "Foo::Bar").
std::string DemangledTypeName(const std::type_info& type);
[[noreturn]] void ThrowTypeMismatch(const nlohmann::json& json, const std::string& typeName);
}  // namespace detail

/// Encode: value -> JSON text. Decode: parsed JSON -> value; returns false when the JSON is null,
/// throws SaveDecodeError when it does not fit the type. IsNull: whether a value is null.
template <class T>
struct SaveValueCodec {
    /// The JSON text stored for the value.
    static std::string Encode(const T& value) { return nlohmann::json(value).dump(); }
    /// Reads the value from parsed JSON; false when it is null, SaveDecodeError when it does not fit.
    static bool Decode(const nlohmann::json& json, T& out) {
        if (json.is_null()) return false;
        try {
            out = json.get<T>();
        } catch (const nlohmann::json::exception& e) {
            throw SaveDecodeError(e.what());
        }
        return true;
    }
    /// Whether the value counts as null.
    static bool IsNull(const T&) { return false; }
    /// The type's name as error messages show it.
    static std::string TypeName() { return detail::DemangledTypeName(typeid(T)); }
};

template <>
struct SaveValueCodec<bool> {
    /// The JSON text stored for the value.
    static std::string Encode(bool value) { return value ? "true" : "false"; }
    /// Reads the value from parsed JSON; false when it is null, SaveDecodeError when it does not fit.
    static bool Decode(const nlohmann::json& json, bool& out) {
        if (json.is_null()) return false;
        if (!json.is_boolean()) detail::ThrowTypeMismatch(json, TypeName());
        out = json.get<bool>();
        return true;
    }
    /// Whether the value counts as null.
    static bool IsNull(bool) { return false; }
    /// The type's name as error messages show it.
    static std::string TypeName() { return "bool"; }
};

template <class T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) struct SaveValueCodec<T> {
    /// The JSON text stored for the value.
    static std::string Encode(T value) { return std::to_string(value); }
    /// Reads the value from parsed JSON; false when it is null, SaveDecodeError when it does not fit.
    static bool Decode(const nlohmann::json& json, T& out) {
        if (json.is_null()) return false;
        if (json.is_number_unsigned()) {
            const auto v = json.get<std::uint64_t>();
            if (v <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
                out = static_cast<T>(v);
                return true;
            }
        } else if (json.is_number_integer()) {
            const auto v = json.get<std::int64_t>();
            if constexpr (std::is_signed_v<T>) {
                if (v >= static_cast<std::int64_t>(std::numeric_limits<T>::min()) &&
                    v <= static_cast<std::int64_t>(std::numeric_limits<T>::max())) {
                    out = static_cast<T>(v);
                    return true;
                }
            }
        }
        detail::ThrowTypeMismatch(json, TypeName());
    }
    /// Whether the value counts as null.
    static bool IsNull(T) { return false; }
    /// The type's name as error messages show it.
    static std::string TypeName() { return detail::DemangledTypeName(typeid(T)); }
};

template <std::floating_point T>
struct SaveValueCodec<T> {
    /// The JSON text stored for the value.
    static std::string Encode(T value) { return nlohmann::json(value).dump(); }
    /// Reads the value from parsed JSON; false when it is null, SaveDecodeError when it does not fit.
    static bool Decode(const nlohmann::json& json, T& out) {
        if (json.is_null()) return false;
        if (!json.is_number()) detail::ThrowTypeMismatch(json, TypeName());
        out = json.get<T>();
        return true;
    }
    /// Whether the value counts as null.
    static bool IsNull(T) { return false; }
    /// The type's name as error messages show it.
    static std::string TypeName() { return detail::DemangledTypeName(typeid(T)); }
};

template <>
struct SaveValueCodec<std::string> {
    /// The JSON text stored for the value.
    static std::string Encode(const std::string& value) { return nlohmann::json(value).dump(); }
    /// Reads the value from parsed JSON; false when it is null, SaveDecodeError when it does not fit.
    static bool Decode(const nlohmann::json& json, std::string& out) {
        if (json.is_null()) return false;
        if (!json.is_string()) detail::ThrowTypeMismatch(json, TypeName());
        out = json.get<std::string>();
        return true;
    }
    /// Whether the value counts as null.
    static bool IsNull(const std::string&) { return false; }
    /// The type's name as error messages show it.
    static std::string TypeName() { return "std::string"; }
};

template <>
struct SaveValueCodec<std::vector<std::uint8_t>> {
    /// The JSON text stored for the value.
    static std::string Encode(const std::vector<std::uint8_t>& value) {
        return nlohmann::json(Base64::Encode(value)).dump();
    }
    /// Reads the value from parsed JSON; false when it is null, SaveDecodeError when it does not fit.
    static bool Decode(const nlohmann::json& json, std::vector<std::uint8_t>& out) {
        if (json.is_null()) return false;
        if (!json.is_string()) detail::ThrowTypeMismatch(json, TypeName());
        auto bytes = Base64::Decode(json.get_ref<const std::string&>());
        if (!bytes) throw SaveDecodeError("stored text is not valid Base64 for " + TypeName());
        out = std::move(*bytes);
        return true;
    }
    /// Whether the value counts as null.
    static bool IsNull(const std::vector<std::uint8_t>&) { return false; }
    /// The type's name as error messages show it.
    static std::string TypeName() { return "std::vector<std::uint8_t>"; }
};

template <>
struct SaveValueCodec<nlohmann::json> {
    /// The JSON text stored for the value.
    static std::string Encode(const nlohmann::json& value) { return value.dump(); }
    /// Reads the value from parsed JSON; false when it is null, SaveDecodeError when it does not fit.
    static bool Decode(const nlohmann::json& json, nlohmann::json& out) {
        out = json;
        return !json.is_null();
    }
    /// Whether the value counts as null.
    static bool IsNull(const nlohmann::json& value) { return value.is_null(); }
    /// The type's name as error messages show it.
    static std::string TypeName() { return "nlohmann::json"; }
};

template <class U>
struct SaveValueCodec<std::optional<U>> {
    /// The JSON text stored for the value.
    static std::string Encode(const std::optional<U>& value) {
        return value ? SaveValueCodec<U>::Encode(*value) : std::string("null");
    }
    /// Reads the value from parsed JSON; false when it is null, SaveDecodeError when it does not fit.
    static bool Decode(const nlohmann::json& json, std::optional<U>& out) {
        U inner{};
        if (!SaveValueCodec<U>::Decode(json, inner)) {
            out.reset();
            return false;
        }
        out = std::move(inner);
        return true;
    }
    /// Whether the value counts as null.
    static bool IsNull(const std::optional<U>& value) { return !value.has_value(); }
    /// Names the held type: std::optional is only how null is spelled here.
    static std::string TypeName() { return SaveValueCodec<U>::TypeName(); }
};

}  // namespace Corvane::Lite::Utils
