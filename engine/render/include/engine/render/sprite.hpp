#pragma once
// A sprite in the world: a named sprite drawn as a camera-facing quad (a billboard) at the
// object's position, tinted by a colour. The windowed player draws sprites by name, as it does
// for the UI, over the scene so markers above heads stay readable behind walls.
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
    float fillAmount = 1.0f;  // 0..1 shown, clockwise from the top (progress rings)

    void Fields(FieldVisitor& v) override {
        v.Field("sprite", sprite);
        v.Field("color", color);
        v.Field("size", size);
        v.Field("flipX", flipX);
        v.Field("flipY", flipY);
        v.Field("sortingOrder", sortingOrder);
        v.Field("fillAmount", fillAmount);
    }
};

/// Tween of a sprite's tint; tagged with the sprite and stopped when it is destroyed.
Tween DoColor(SpriteRenderer& sprite, const Color& end, float duration);
/// Tween of a sprite's alpha only.
Tween DoFade(SpriteRenderer& sprite, float endAlpha, float duration);

}  // namespace engine
