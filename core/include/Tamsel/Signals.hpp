#pragma once
// The signal catalogue: every record the game fires on the signal bus. Records are plain
// data created anew for each firing; unset fields read as zero, false or null. Each lists its
// fields once, for the run trace. Which installer declares which signal is in the installers.
#include <glm/glm.hpp>
#include <string>

#include "engine/math.hpp"
#include "engine/signal_record.hpp"

namespace Wispfall {
class Ghost;
}

namespace Tamsel {

/// Which hint the gesture view shows (nested in GameGestureUI as GestureType).
enum class GestureType : int {
    None = 0,
    Cursor = 1,
    Tap = 2,
    Drag = 3,
    SwipeUp = 4,
    SwipeDown = 5,
    SwipeLeft = 6,
    SwipeRight = 7,
};

/// How a world popup animates (nested in GamePopupUI as PopupAnimation).
enum class PopupAnimation : int {
    MoveUpAndFade = 0,
    ScalePop = 1,
    ScaleUpDownAndFade = 2,
};

class LevelSignals {};

struct LevelLoadSignal {
    WF_SIGNAL(LevelLoadSignal);
};
struct LevelStartSignal {
    WF_SIGNAL(LevelStartSignal);
};
struct LevelCompleteSignal {
    WF_SIGNAL(LevelCompleteSignal);
};
struct LevelFailSignal {
    WF_SIGNAL(LevelFailSignal);
};
struct LevelLoadNextSignal {
    WF_SIGNAL(LevelLoadNextSignal);
};
struct LevelLoadSameSignal {
    WF_SIGNAL(LevelLoadSameSignal);
};
struct ProgressUpdateSignal {
    float Progress = 0.0f;
    WF_SIGNAL_FIELDS(ProgressUpdateSignal, Progress);
};
struct GameMessageSignal {
    std::string Message;
    engine::Color TextColor{0.0f, 0.0f, 0.0f, 0.0f};
    WF_SIGNAL_FIELDS(GameMessageSignal, Message, TextColor);
};
struct GamePopupSignal {
    glm::vec3 WorldPosition{0.0f};
    std::string Message;
    engine::Color TextColor{0.0f, 0.0f, 0.0f, 0.0f};
    Tamsel::PopupAnimation PopupAnimation = Tamsel::PopupAnimation::MoveUpAndFade;
    WF_SIGNAL_FIELDS(GamePopupSignal, WorldPosition, Message, TextColor, PopupAnimation);
};
struct GameGestureSignal {
    Tamsel::GestureType GestureType = Tamsel::GestureType::None;
    glm::vec3 ScreenPosition{0.0f};
    WF_SIGNAL_FIELDS(GameGestureSignal, GestureType, ScreenPosition);
};
struct ScoreUpdateSignal {
    WF_SIGNAL(ScoreUpdateSignal);
};
struct EntityUpdateSignal {
    WF_SIGNAL(EntityUpdateSignal);
};
struct CurrencyUpdateSignal {
    WF_SIGNAL(CurrencyUpdateSignal);
};
struct CurrencyAddPopupSignal {
    glm::vec3 WorldPosition{0.0f};
    int CurrencyValue = 0;
    WF_SIGNAL_FIELDS(CurrencyAddPopupSignal, WorldPosition, CurrencyValue);
};
struct CrossedWinSignal {
    WF_SIGNAL(CrossedWinSignal);
};
/// The number of keys the player carries changed (the HUD shows a held key).
struct KeysUpdateSignal {
    int Count = 0;
    WF_SIGNAL_FIELDS(KeysUpdateSignal, Count);
};

/// The ghost signals, declared by the level installer, all with optional subscribers. The
/// ghost pointers are valid for the duration of the firing only.
class GameSignals {
public:
    struct GhostCaptureStartSignal {
        Wispfall::Ghost* Ghost = nullptr;
        WF_SIGNAL_FIELDS(GameSignals.GhostCaptureStartSignal, Ghost);
    };
    struct GhostCapturingSignal {
        WF_SIGNAL(GameSignals.GhostCapturingSignal);
    };
    struct GhostCaptureCompleteSignal {
        Wispfall::Ghost* Ghost = nullptr;
        glm::vec3 Position{0.0f};
        WF_SIGNAL_FIELDS(GameSignals.GhostCaptureCompleteSignal, Ghost, Position);
    };
    struct PlayerDetectedSignal {
        Wispfall::Ghost* DetectedBy = nullptr;
        WF_SIGNAL_FIELDS(GameSignals.PlayerDetectedSignal, DetectedBy);
    };
    struct AllGhostsCapturedSignal {
        Wispfall::Ghost* LastGhost = nullptr;
        int CapturedGhosts = 0;
        WF_SIGNAL_FIELDS(GameSignals.AllGhostsCapturedSignal, LastGhost, CapturedGhosts);
    };
};

}  // namespace Tamsel
