#pragma once
// Short-lived presenters: the message banner, the world popups and the gesture hint.
#include <string>
#include <vector>

#include "Tamsel/Signals.hpp"
#include "engine/camera.hpp"
#include "engine/container.hpp"
#include "engine/handle.hpp"
#include "engine/object.hpp"
#include "engine/serialize.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/view.hpp"

namespace engine {
class SignalBus;
}

namespace Tamsel {

struct GameConfig;

/// The banner: shows a game message in its colour for two seconds.
class GameMessageUI : public engine::Component, public engine::Injectable {
  public:
    WF_COMPONENT("Tamsel::GameMessageUI")
    engine::Ref<engine::ui::UIView> view;
    engine::Ref<engine::ui::Text> message;

    void Fields(engine::FieldVisitor& v) override;
    void Inject(engine::DiContainer& c) override;
    /// Shows the message (unless messages are off) and hides it 2 s later.
    void GameMessage(const GameMessageSignal& signal);
    /// Hides the banner and turns its automatic hiding back on.
    void Hide();

  protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

  private:
    engine::SignalBus* _signalBus = nullptr;
    GameConfig* _gameConfig = nullptr;
};

/// Texts popping up over world positions, from a small pool used in turn.
class GamePopupUI : public engine::Component, public engine::Injectable {
  public:
    using PopupAnimation = Tamsel::PopupAnimation;
    WF_COMPONENT("Tamsel::GamePopupUI")
    std::vector<engine::Ref<engine::ui::Text>> popupTexts;
    std::vector<engine::Ref<engine::ui::CanvasGroup>> popupCgs;
    /// Screen offset a moving popup travels, pixels.
    glm::vec3 defaultOffset{0.0f, 300.0f, 0.0f};
    /// Seconds a popup animates.
    float duration = 1.5f;

    void Fields(engine::FieldVisitor& v) override;
    void Inject(engine::DiContainer& c) override;

    /// Signal handler: passes the record on to ShowPopup.
    void Popup(const GamePopupSignal& signal);
    /// Shows `message` at the screen point of `worldPosition` and animates it away.
    void ShowPopup(const glm::vec3& worldPosition, const std::string& message, const engine::Color& textColor,
                   PopupAnimation popupAnimation);
    /// Designer command: "Debug" in black over the world origin (the argument is not used).
    void ShowPopupDebug(const glm::vec3& endPosOffset);
    /// Pool slot the next popup uses.
    int LastIndex() const { return _lastIndex; }

  protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

  private:
    void MoveUpAndFade(int slot, const glm::vec3& screenPos);
    void ScalePop(int slot, const glm::vec3& screenPos);
    void ScaleUpDownAndFade(int slot, const glm::vec3& screenPos);
    engine::SignalBus* _signalBus = nullptr;
    engine::Ref<engine::Camera> _camera;
    int _lastIndex = 0;
    GameConfig* _gameConfig = nullptr;
};

/// The gesture hint: an image at a screen position showing the sprite of a gesture.
class GameGestureUI : public engine::Component, public engine::Injectable {
  public:
    using GestureType = Tamsel::GestureType;
    WF_COMPONENT("Tamsel::GameGestureUI")
    std::string cursorSprite;
    std::string tapSprite;
    std::string dragSprite;
    std::string swipeSprite;
    engine::Ref<engine::ui::Image> spriteRenderer;

    void Fields(engine::FieldVisitor& v) override;
    void Inject(engine::DiContainer& c) override;

    /// Signal handler: passes the record on to UpdateGesture.
    void GestureUpdateSignal(const GameGestureSignal& signal);
    /// Moves the hint to `screenPosition` (pixels) and shows the gesture's sprite.
    void UpdateGesture(GestureType gestureType, const glm::vec3& screenPosition);

  protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

  private:
    engine::Ref<engine::Camera> _camera;
    engine::SignalBus* _signalBus = nullptr;
    GameConfig* _gameConfig = nullptr;
};

}  // namespace Tamsel
