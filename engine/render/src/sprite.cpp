/*
 * Tweens a sprite's whole colour or only its alpha through a Ref handle, so once the sprite is
 * gone reads give a default and writes are skipped.
 */
#include "engine/render/sprite.hpp"

#include "engine/tween_shortcuts.hpp"

namespace engine {

Tween DoColor(SpriteRenderer& sprite, const Color& end, float duration) {
    Ref<SpriteRenderer> ref(&sprite);
    Tween t = Tweens::To([ref] { return ref ? ref->color : Color(); },
                         [ref](const Color& c) {
                             if (SpriteRenderer* s = ref.Get()) s->color = c;
                         },
                         end, duration);
    return LinkTo(t, sprite);
}

Tween DoFade(SpriteRenderer& sprite, float endAlpha, float duration) {
    Ref<SpriteRenderer> ref(&sprite);
    Tween t = Tweens::To([ref] { return ref ? ref->color.a : 0.0f; },
                         [ref](const float& a) {
                             // Only alpha is written, so red, green and blue can change during a
                             // fade; DoColor writes alpha too and would compete with it.
                             if (SpriteRenderer* s = ref.Get()) s->color.a = a;
                         },
                         endAlpha, duration);
    return LinkTo(t, sprite);
}

}  // namespace engine
