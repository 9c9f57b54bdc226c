#pragma once
// A sprite in the world: a named sprite drawn as a camera-facing or flat quad, tinted by a
// colour. The windowed player draws sprites by name, as it does for the UI.
#include <string>

#include "engine/math.hpp"
#include "engine/object.hpp"
#include "engine/serialize.hpp"
#include "engine/tween.hpp"

namespace engine {

class SpriteRenderer : public Component {
public:
    WF_COMPONENT("Engine::SpriteRenderer")
    std::string sprite;
    Color color{1.0f, 1.0f, 1.0f, 1.0f};
    glm::vec2 size{1.0f, 1.0f};  // world units at scale 1
    bool flipX = false;
    bool flipY = false;
    int sortingOrder = 0;

    void Fields(FieldVisitor& v) override {
        v.Field("sprite", sprite);
        v.Field("color", color);
        v.Field("size", size);
        v.Field("flipX", flipX);
        v.Field("flipY", flipY);
        v.Field("sortingOrder", sortingOrder);
    }
};

/// Tween of a sprite's tint; tagged with the sprite and stopped when it is destroyed.
Tween DoColor(SpriteRenderer& sprite, const Color& end, float duration);
/// Tween of a sprite's alpha only.
Tween DoFade(SpriteRenderer& sprite, float endAlpha, float duration);

}  // namespace engine
