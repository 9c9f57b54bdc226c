#pragma once
// Blinks a toon outline: the outline fades from its full colour to transparent once per
// `delay` seconds and starts over. The fade is a colour tween on a dummy sprite whose colour is
// copied into the renderer's own material every frame. Hidden after creation, blinking after
// StartBlinking, steady at its full colour after StopBlinking.
#include "engine/handle.hpp"
#include "engine/object.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/sprite.hpp"
#include "engine/routine.hpp"
#include "engine/tween.hpp"

namespace Tamsel {

class TcpBlinkOutline : public engine::Component {
  public:
    WF_COMPONENT("Tamsel::TcpBlinkOutline")
    static const int OUTLINE_COLOR;

    engine::Ref<engine::MeshRenderer> meshRenderer;
    std::int32_t matIndex = 0;
    float delay = 0.5f;  // seconds of one blink cycle
    engine::Ref<engine::SpriteRenderer> dummySprite;
    /// Starts blinking on the first frame (so a scene can show it without a script).
    bool blinkOnStart = false;

    /// Designer fields: "meshRenderer", "matIndex", "delay", "dummySprite", "blinkOnStart".
    void Fields(engine::FieldVisitor& v) override;

    void StartBlinking();
    void StopBlinking();

    engine::Color OutlineFinalColor() const { return _outlineFinalColor; }
    bool IsBlinking() const { return _tween.IsActive(); }

  protected:
    void Awake() override;
    void Start() override;

  private:
    engine::Material* OutlineMaterial();
    engine::Routine CopyColorRoutine();

    engine::Color _outlineFinalColor{};
    engine::Color _outlineStartColor{};
    engine::Tween _tween;
    bool _copyColor = false;
};

}  // namespace Tamsel
