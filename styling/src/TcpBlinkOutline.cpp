/*
 * Fades a material's outline colour in a loop by way of a sprite. Awake reads the outline's full
 * colour, derives the transparent one and hides the outline. StartBlinking runs a tween on the
 * dummy sprite's colour and a routine that copies that colour to the material each frame;
 * StopBlinking ends both and restores the full colour. The copy flag and the tween handle are the
 * state these methods share.
 */
#include "Tamsel/TcpBlinkOutline.hpp"

#include "engine/console.hpp"

namespace Tamsel {

const int TcpBlinkOutline::OUTLINE_COLOR = engine::PropertyId("_OutlineColor");

void TcpBlinkOutline::Fields(engine::FieldVisitor& v) {
    v.Field("meshRenderer", meshRenderer);
    v.Field("matIndex", matIndex);
    v.Field("delay", delay);
    v.Field("dummySprite", dummySprite);
    v.Field("blinkOnStart", blinkOnStart);
    if (v.Reading() && matIndex < 0) v.Fail("matIndex", "must be 0 or more, got " + std::to_string(matIndex));
    // Written as a negated comparison so that NaN is refused along with zero and negative values.
    if (v.Reading() && !(delay > 0.0f)) v.Fail("delay", "must be more than 0 seconds");
}

engine::Material* TcpBlinkOutline::OutlineMaterial() {
    engine::MeshRenderer* r = meshRenderer.Get();
    // the renderer's own copy: blinking one object must not blink every user of the material
    return r ? r->GetMaterial(static_cast<std::size_t>(matIndex)) : nullptr;
}

void TcpBlinkOutline::Awake() {
    RegisterMethod("StartBlinking", [this] { StartBlinking(); });
    RegisterMethod("StopBlinking", [this] { StopBlinking(); });
    engine::Material* m = OutlineMaterial();
    if (!m) {
        engine::Console::Warning("TcpBlinkOutline: no material slot " + std::to_string(matIndex) +
                                 " to blink on gameobject " + gameObject().Name());
        return;
    }
    // Read before the material is overwritten below; afterwards the full colour exists only in
    // this field.
    _outlineFinalColor = m->GetColor(OUTLINE_COLOR);
    _outlineStartColor = _outlineFinalColor;
    // Same colour with zero alpha, so the blink changes opacity and not hue.
    _outlineStartColor.a = 0.0f;
    if (engine::SpriteRenderer* s = dummySprite.Get()) s->color = _outlineFinalColor;
    m->SetColor(OUTLINE_COLOR, _outlineStartColor);
}

void TcpBlinkOutline::Start() {
    if (blinkOnStart) StartBlinking();
}

void TcpBlinkOutline::StartBlinking() {
    _tween.Kill(false);
    // Shows the outline at once; without a sprite it simply stays steady at this colour.
    if (engine::Material* m = OutlineMaterial()) m->SetColor(OUTLINE_COLOR, _outlineFinalColor);
    engine::SpriteRenderer* sprite = dummySprite.Get();
    if (!sprite) return;
    engine::Ref<engine::SpriteRenderer> ref(sprite);
    // With full alpha 1 and delay 0.5, alpha is about 0.5 after 0.25 seconds, nears 0 at 0.5 and
    // jumps back to 1. The lambdas hold a Ref, not the raw pointer, so a destroyed sprite is
    // detected.
    _tween = engine::Tweens::To(
                 [ref] {
                     engine::SpriteRenderer* s = ref.Get();
                     return s ? s->color : engine::Color{};
                 },
                 [ref](const engine::Color& c) {
                     if (engine::SpriteRenderer* s = ref.Get()) s->color = c;
                 },
                 _outlineStartColor, delay)
                 .SetLoops(-1)
                 .SetEase(engine::Ease::Linear)
                 .SetTarget(sprite)
                 .SetLink([ref] { return static_cast<bool>(ref.Get()); });
    // A killed blink leaves the sprite partly faded, so it is reset to the full colour.
    sprite->color = _outlineFinalColor;
    // Must be true before the routine starts, or its loop would end at once.
    _copyColor = true;
    StopRoutine("CopyColor");  // one copier, however often blinking is restarted
    StartRoutine("CopyColor", CopyColorRoutine());
}

void TcpBlinkOutline::StopBlinking() {
    // The routine tests this flag after each wait and before writing, so it cannot overwrite the
    // colour restored below.
    _copyColor = false;
    _tween.Kill(false);
    if (engine::Material* m = OutlineMaterial()) m->SetColor(OUTLINE_COLOR, _outlineFinalColor);
}

engine::Routine TcpBlinkOutline::CopyColorRoutine() {
    while (_copyColor) {
        engine::SpriteRenderer* s = dummySprite.Get();
        engine::Material* m = OutlineMaterial();
        // If the sprite or material is missing, this frame's copy is skipped but the loop goes on.
        if (s && m) m->SetColor(OUTLINE_COLOR, s->color);
        co_await engine::NextFrame{};
    }
}

}  // namespace Tamsel
