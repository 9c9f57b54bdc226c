#pragma once
// How a signal record names itself and lists its fields for the run trace. A record says
// it once, inside its own class body, so the list cannot drift from the declaration:
//
//   struct LevelLoadSignal {
//       WF_SIGNAL(LevelLoadSignal);
//   };
//   struct GamePopupSignal {
//       Vector3 WorldPosition{};
//       std::string Message;
//       WF_SIGNAL_FIELDS(GamePopupSignal, WorldPosition, Message);
//   };
//   struct GameSignals {
//       struct GhostCaptureStartSignal {
//           Wispfall::Ghost* Ghost = nullptr;
//           WF_SIGNAL_FIELDS(GameSignals.GhostCaptureStartSignal, Ghost);
//       };
//   };
//
// The first argument is the display name, written as plain tokens (dots allowed for nested
// records). The macros add only a static function and a const member template, so the
// record stays a plain aggregate. Records without the macro still work on the bus; their
// name is then the qualified C++ type name and they trace no fields.
//
// Field values become JSON through the customisation point `ToTraceJson(const X&)`, found
// by argument-dependent lookup where the record is fired, so a module can add overloads for
// its own types (the object model writes an object's name for its handles). Built in:
// numbers and bools, enums (as their number), strings, vectors (x, y, z[, w] members) and
// colours (r, g, b, a members) as arrays, and pointers (null, or the pointee's overload).
#include <concepts>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <type_traits>

// Preprocessor helpers: apply a macro to each argument (up to 256 of them).
#define WF_DETAIL_PARENS ()
#define WF_DETAIL_EXPAND(...) \
    WF_DETAIL_EXPAND4(WF_DETAIL_EXPAND4(WF_DETAIL_EXPAND4(WF_DETAIL_EXPAND4(__VA_ARGS__))))
#define WF_DETAIL_EXPAND4(...) \
    WF_DETAIL_EXPAND3(WF_DETAIL_EXPAND3(WF_DETAIL_EXPAND3(WF_DETAIL_EXPAND3(__VA_ARGS__))))
#define WF_DETAIL_EXPAND3(...) \
    WF_DETAIL_EXPAND2(WF_DETAIL_EXPAND2(WF_DETAIL_EXPAND2(WF_DETAIL_EXPAND2(__VA_ARGS__))))
#define WF_DETAIL_EXPAND2(...) \
    WF_DETAIL_EXPAND1(WF_DETAIL_EXPAND1(WF_DETAIL_EXPAND1(WF_DETAIL_EXPAND1(__VA_ARGS__))))
#define WF_DETAIL_EXPAND1(...) __VA_ARGS__
#define WF_DETAIL_FOR_EACH(macro, ...) \
    __VA_OPT__(WF_DETAIL_EXPAND(WF_DETAIL_FOR_EACH_STEP(macro, __VA_ARGS__)))
#define WF_DETAIL_FOR_EACH_STEP(macro, first, ...) \
    macro(first) __VA_OPT__(WF_DETAIL_FOR_EACH_AGAIN WF_DETAIL_PARENS(macro, __VA_ARGS__))
#define WF_DETAIL_FOR_EACH_AGAIN() WF_DETAIL_FOR_EACH_STEP
#define WF_DETAIL_VISIT_FIELD(field) wfVisit(#field, field);

/// Names a signal record with fields for the trace; use inside the record's class body.
#define WF_SIGNAL_FIELDS(DisplayName, ...)                                   \
    static constexpr std::string_view WfSignalName() {                       \
        return #DisplayName;                                                 \
    }                                                                        \
    template <class WfVisitor>                                               \
    void WfVisitFields([[maybe_unused]] WfVisitor&& wfVisit) const {         \
        WF_DETAIL_FOR_EACH(WF_DETAIL_VISIT_FIELD __VA_OPT__(, ) __VA_ARGS__) \
    }                                                                        \
    using WfSignalRecordTag = void

/// Names a signal record without fields; use inside the record's class body.
#define WF_SIGNAL(DisplayName) WF_SIGNAL_FIELDS(DisplayName)

namespace engine {

namespace detail {
template <class T>
concept TraceVector4 = requires(const T& v) {
    { v.x } -> std::convertible_to<double>;
    { v.y } -> std::convertible_to<double>;
    { v.z } -> std::convertible_to<double>;
    { v.w } -> std::convertible_to<double>;
};
template <class T>
concept TraceVector3 = !TraceVector4<T> && requires(const T& v) {
    { v.x } -> std::convertible_to<double>;
    { v.y } -> std::convertible_to<double>;
    { v.z } -> std::convertible_to<double>;
};
template <class T>
concept TraceVector2 = !TraceVector4<T> && !TraceVector3<T> && requires(const T& v) {
    { v.x } -> std::convertible_to<double>;
    { v.y } -> std::convertible_to<double>;
};
template <class T>
concept TraceColour = !TraceVector2<T> && !TraceVector3<T> && !TraceVector4<T> && requires(const T& c) {
    { c.r } -> std::convertible_to<double>;
    { c.g } -> std::convertible_to<double>;
    { c.b } -> std::convertible_to<double>;
    { c.a } -> std::convertible_to<double>;
};

template <class T>
inline constexpr bool kAlwaysFalse = false;

/// The qualified C++ name of T ("Tamsel::LevelLoadSignal"), from the compiler.
template <class T>
constexpr std::string_view TypeName() {
    constexpr std::string_view full = __PRETTY_FUNCTION__;
    constexpr std::string_view marker = "T = ";
    constexpr std::size_t start = full.find(marker) + marker.size();
    constexpr std::size_t end = full.find_first_of(";]", start);
    return full.substr(start, end - start);
}
}  // namespace detail

/// Numbers and bools as JSON numbers and bools.
template <class T>
requires std::is_arithmetic_v<T> nlohmann::json ToTraceJson(const T& value) {
    return value;
}
/// Enumerations as their number.
template <class T>
requires std::is_enum_v<T> nlohmann::json ToTraceJson(const T& value) {
    return static_cast<std::underlying_type_t<T>>(value);
}
/// Strings as JSON strings.
inline nlohmann::json ToTraceJson(const std::string& value) {
    return value;
}
/// String views as JSON strings.
inline nlohmann::json ToTraceJson(std::string_view value) {
    return std::string(value);
}
/// C strings as JSON strings (null stays null).
inline nlohmann::json ToTraceJson(const char* value) {
    return value ? nlohmann::json(value) : nlohmann::json();
}
/// Two-component vectors as [x, y].
template <detail::TraceVector2 T>
nlohmann::json ToTraceJson(const T& v) {
    return nlohmann::json::array({v.x, v.y});
}
/// Three-component vectors as [x, y, z].
template <detail::TraceVector3 T>
nlohmann::json ToTraceJson(const T& v) {
    return nlohmann::json::array({v.x, v.y, v.z});
}
/// Four-component vectors (and colours stored as them) as [x, y, z, w].
template <detail::TraceVector4 T>
nlohmann::json ToTraceJson(const T& v) {
    return nlohmann::json::array({v.x, v.y, v.z, v.w});
}
/// Colours as [r, g, b, a].
template <detail::TraceColour T>
nlohmann::json ToTraceJson(const T& c) {
    return nlohmann::json::array({c.r, c.g, c.b, c.a});
}

namespace detail {
/// One field value as JSON, through the overload visible for its type.
template <class T>
nlohmann::json FieldToJson(const T& value) {
    if constexpr (std::is_pointer_v<T>) {
        using Pointee = std::remove_cv_t<std::remove_pointer_t<T>>;
        if (value == nullptr) return nullptr;
        if constexpr (requires(const Pointee& p) { ToTraceJson(p); }) {
            return ToTraceJson(*value);
        } else if constexpr (requires { ToTraceJson(value); }) {
            return ToTraceJson(value);
        } else {
            // No overload for the object: its type at least says what it was.
            return std::string(TypeName<Pointee>());
        }
    } else if constexpr (requires { ToTraceJson(value); }) {
        return ToTraceJson(value);
    } else if constexpr (std::is_constructible_v<nlohmann::json, const T&>) {
        return nlohmann::json(value);
    } else {
        static_assert(kAlwaysFalse<T>, "no ToTraceJson(const X&) overload for this signal field type");
    }
}
}  // namespace detail

/// The display name of a signal record type.
template <class T>
constexpr std::string_view SignalName() {
    if constexpr (requires { T::WfSignalName(); }) {
        return T::WfSignalName();
    } else {
        return detail::TypeName<T>();
    }
}

/// The record's fields as a JSON object (empty for records that list none).
template <class T>
nlohmann::json SignalFields(const T& record) {
    nlohmann::json fields = nlohmann::json::object();
    if constexpr (requires { typename T::WfSignalRecordTag; }) {
        record.WfVisitFields(
            [&fields](const char* name, const auto& value) { fields[name] = detail::FieldToJson(value); });
    }
    return fields;
}

}  // namespace engine
