#pragma once
// The designer-edited configuration asset. One instance is bound into the container and
// every component that reads a setting receives that same object. The member initialisers
// are the values of a freshly created record; the shipped values live in the asset file.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/ease.hpp"

namespace Tamsel {

struct GameSettings {
    bool useAnalytics = false;
    bool haptics = false;
    bool sound = true;  // sound effects and jingles on until the player turns them off
    bool music = true;  // the music loop on until the player turns it off
    bool instantRestart = true;
    bool loadLevelsAutomatically = false;
    std::int32_t totalLevels = 0;
    std::int32_t repeatFrom = 0;
    bool videoTest = true;
    bool useGems = true;

    /// Designer command: sets `totalLevels` to the highest scene name that is a level number
    /// and turns `loadLevelsAutomatically` on; with no such scene turns it off and keeps
    /// `totalLevels`. Names may carry a directory and an extension.
    void UpdateTotalLevels(const std::vector<std::string>& sceneNamesInBuildOrder);

    /// Field-by-field equality (tools compare before and after an edit).
    bool operator==(const GameSettings&) const = default;
};

struct VisualSettings {
    bool loadUI = true;
    bool showLoadingUI = false;
    bool postProcess = false;
    bool grayScale = false;
    bool colorShifter = false;
    float brightness = 1.0f;
    float saturation = 1.0f;
    float contrast = 1.0f;
    float showWinUIAfter = 0.0f;   // seconds
    float showLoseUIAfter = 2.0f;  // seconds
    bool showCurrencyUiInGame = false;
    bool showPopup = true;
    bool showCurrencyPopup = true;
    engine::Ease currencyPopupEase = engine::Ease::Linear;
    float currencyMoveTime = 1.0f;  // seconds
    bool showMessage = true;
    bool showGestures = true;

    /// Turns the main camera's post-processing volume on exactly when `postProcess` is set.
    void PostProcessUpdate() const;
    /// Turns the main camera's depth-power effect on exactly when `grayScale` is set.
    void GreyscaleUpdate() const;
    /// Turns the main camera's colour shifter on exactly when `colorShifter` is set, and copies
    /// brightness, saturation and contrast into it.
    void ColorShifterUpdate() const;

    /// How the three updates reach the camera. The screen effects live in the styling module,
    /// which core does not know: it installs these at start-up; until then the updates do nothing.
    struct Hooks {
        void (*postProcess)(const VisualSettings&) = nullptr;
        void (*greyscale)(const VisualSettings&) = nullptr;
        void (*colorShifter)(const VisualSettings&) = nullptr;
    };
    static Hooks& UpdateHooks();

    /// Field-by-field equality (tools compare before and after an edit).
    bool operator==(const VisualSettings&) const = default;
};

struct PlayerVariables {
    float discSpeed = 20.0f;
    std::int32_t normalKillScore = 0;
    std::int32_t bounceKillScore = 0;
    std::int32_t comboKillScore = 0;
    std::int32_t perfectKillScore = 0;
    bool showVictim = false;

    /// Field-by-field equality (tools compare before and after an edit).
    bool operator==(const PlayerVariables&) const = default;
};

struct GameConfig {
    GameSettings gameSettings;
    VisualSettings visualSettings;
    PlayerVariables playerVariables;

    /// Field-by-field equality (tools compare before and after an edit).
    bool operator==(const GameConfig&) const = default;
};

}  // namespace Tamsel
