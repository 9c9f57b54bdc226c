#pragma once
// The level order of a game built on a template. The ghost game's level loader moves through
// build indices by the stored level number; a template game lives at the end of the build
// list beside it, so its win screen's continue must stay inside its own list of scenes.
// TemplateLevelLoader, placed in each level of such a game, loads the scene after the active
// one in `levels` on LevelLoadNextSignal, and the first again after the last. It leaves the
// stored level number alone: that number is the ghost game's progress.
#include <string>
#include <vector>

#include "engine/container.hpp"
#include "engine/object.hpp"
#include "engine/serialize.hpp"

namespace engine {
class SignalBus;
}

namespace Tamsel {

class TemplateLevelLoader : public engine::Component, public engine::Injectable {
  public:
    WF_COMPONENT("Tamsel::TemplateLevelLoader")
    /// Scene names in play order.
    std::vector<std::string> levels;

    /// The scene that follows `current` (the first when `current` is the last or not listed).
    std::string NextOf(const std::string& current) const;
    void Fields(engine::FieldVisitor& v) override { v.Field("levels", levels); }
    void Inject(engine::DiContainer& c) override;

  protected:
    void OnEnable() override;
    void OnDisable() override;

  private:
    void LoadNext();
    engine::SignalBus* _signalBus = nullptr;
};

/// Registers TemplateLevelLoader and lets scene triggers fire the level signals by name
/// ("LevelCompleteSignal", "LevelFailSignal", "CrossedWinSignal").
void RegisterTemplateLevelTypes();

}  // namespace Tamsel
