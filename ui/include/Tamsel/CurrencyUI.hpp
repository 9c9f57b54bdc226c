#pragma once
// The final-score panel of the win screen and the coin counter.
#include <functional>

#include "Tamsel/EndScreens.hpp"
#include "Tamsel/Signals.hpp"
#include "Tamsel/UIUtils.hpp"
#include "engine/camera.hpp"
#include "engine/container.hpp"
#include "engine/handle.hpp"
#include "engine/object.hpp"
#include "engine/serialize.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/view.hpp"

namespace engine {
class SignalBus;
}

namespace Tamsel {

class StorageManager;
class AudioManager;
class HapticsManager;
struct GameConfig;

/// Counts the entity multiplier and the score, then bursts coins into the coin counter.
class FinalScoreUI : public engine::Component, public engine::Injectable, public IFinalScoreUI {
  public:
    WF_COMPONENT("Tamsel::FinalScoreUI")
    /// Seconds the panel takes to grow from scale 0 to 1.
    float scorePnlOpenDuration = 1.0f;
    /// Half-width of the square coins scatter in, pixels.
    float spreadFactor = 100.0f;
    engine::Ref<engine::ui::Text> entityText;
    engine::Ref<engine::ui::AnimatedText> scoreText;
    engine::Ref<engine::Transform> currencyTransform;
    engine::Ref<engine::Transform> finalCurrencyTransform;
    engine::Template currencyTemplate;

    void Fields(engine::FieldVisitor& v) override;
    void Inject(engine::DiContainer& c) override;

    void Prepare(int entityScore, int currentScore) override;
    void Show(std::function<void()> onComplete) override;
    /// Bursts coins / scale coins (at most 20) that fly to the counter; nothing below one coin.
    void CollectCoins(int coins, int scale);

    /// Entity count on display.
    int EntityScore() const { return _entityScore; }
    /// Stores the entity count and writes "x" and the count.
    void SetEntityScore(int value);
    /// Score on display.
    int CurrentScore() const { return _currentScore; }
    /// Stores the score and writes it in decimal.
    void SetCurrentScore(int value);

  private:
    void Arrive(engine::GameObject* coin);
    engine::Ref<UIUtils> _utils;
    int _finalEntityScore = 0;
    int _finalCurrentScore = 0;
    int _entityScore = 0;
    int _currentScore = 0;
    engine::SignalBus* _signalBus = nullptr;
    HapticsManager* _hapticsManager = nullptr;
    AudioManager* _audioManager = nullptr;
};

/// The coin counter: the stored balance in short form, and coins flying in from the world.
class CurrencyUI : public engine::Component, public engine::Injectable {
  public:
    WF_COMPONENT("Tamsel::CurrencyUI")
    engine::Ref<engine::ui::Text> currencyText;
    engine::Ref<engine::ui::UIView> currencyView;
    engine::Template currencyTemplate;
    engine::Ref<engine::Transform> finalCurrencyTransform;

    void Fields(engine::FieldVisitor& v) override;
    void Inject(engine::DiContainer& c) override;

    /// Balance on display.
    int Currency() const { return _currency; }
    /// Stores the balance on display and writes it in short form ("1.5K").
    void SetCurrency(int value);

    /// Counts the label up (or down) to the stored balance over 0.1 s.
    void UpdateCurrency();
    /// Shows the counter and jumps to the stored balance.
    void UpdateCurrencyInstant();
    /// Shows the counter unless it stays visible in game anyway.
    void ShowCurrency();
    /// Hides the counter unless it stays visible in game.
    void HideCurrency();
    /// Coins picked up in the world: fly a coin to the counter, then add the value.
    void AddCurrencyPopup(const CurrencyAddPopupSignal& signal);

  protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

  private:
    void AddToBalance(int value);
    engine::SignalBus* _signalBus = nullptr;
    GameConfig* _gameConfig = nullptr;
    StorageManager* _storageManager = nullptr;
    engine::Ref<UIUtils> _utils;
    int _currency = 0;
    engine::Ref<engine::Camera> _camera;
    // Coins picked up whose icon is still on its way; stored if the counter goes first.
    int _coinsInFlight = 0;
};

}  // namespace Tamsel
