#pragma once
// Designer records nested in component fields (view animations, text animation steps): a
// struct that lists its members with Fields(FieldVisitor&) and declares `kDesignerRecord`
// reads and writes as a JSON object. Errors name the file, the object and the full member
// path ("showAnimation.fade.alpha"); unknown members are refused like unknown fields.
#include <concepts>
#include <string>

#include "engine/serialize.hpp"

namespace engine::ui {

template <class T>
concept DesignerRecord = requires(T t, FieldVisitor& v) {
    { T::kDesignerRecord } -> std::convertible_to<bool>;
    t.Fields(v);
};

}  // namespace engine::ui

template <engine::ui::DesignerRecord T>
struct engine::FieldCodec<T> {
    static void Read(FieldVisitor& v, const std::string& where, const nlohmann::json& j, T& out) {
        if (!j.is_object()) v.Fail(where, "expected an object, got " + KindName(j));
        nlohmann::json copy = j;
        FieldVisitor inner(FieldVisitor::Mode::Read, copy, v.Context());
        try {
            out.Fields(inner);
        } catch (const LoadError& e) {
            // re-anchor the inner member name below this field
            const std::string text = e.what();
            const std::string marker = v.Context() + ": field '";
            if (text.rfind(marker, 0) == 0)
                throw LoadError(marker + where + "." + text.substr(marker.size()));
            throw;
        }
        for (const auto& unknown : inner.UnknownFields()) v.Fail(where + "." + unknown, "unknown field");
    }
    static nlohmann::json Write(FieldVisitor& v, const T& value) {
        nlohmann::json j = nlohmann::json::object();
        FieldVisitor inner(FieldVisitor::Mode::Write, j, v.Context());
        T copy = value;
        copy.Fields(inner);
        return j;
    }
};
