#pragma once
// Pieces that end a level: the finish trigger and the multiplier stages.
#include <vector>

#include "Tamsel/Signals.hpp"
#include "engine/container.hpp"
#include "engine/math.hpp"
#include "engine/object.hpp"
#include "engine/serialize.hpp"

namespace engine {
class SignalBus;
class MeshRenderer;
namespace ui {
class Text;
}
}  // namespace engine
namespace Tamsel {
class StorageManager;
}

namespace Wispfall {

/// A level piece with a length along z.
class LevelBlock : public engine::Component {
  public:
    WF_COMPONENT("Wispfall::LevelBlock")
    float zLength = 0.0f;
    void Fields(engine::FieldVisitor& v) override { v.Field("zLength", zLength); }
    /// Length along z (units).
    float ZLength() const { return zLength; }
    void SetZLength(float z) { zLength = z; }
};

/// One multiplier stage.
class StageLevelBlock : public LevelBlock {
  public:
    WF_COMPONENT("Wispfall::StageLevelBlock")
    engine::Ref<engine::Transform> stageMesh;
    float scale = 0.0f;
    engine::Ref<engine::MeshRenderer> meshRenderer;
    int colorMatIndex = 1;
    engine::Ref<engine::ui::Text> stageText;

    void Fields(engine::FieldVisitor& v) override;
    float Scale() const { return scale; }
    void SetScale(float s) { scale = s; }
    int Multiplier() const { return _multiplier; }
    bool LastStage() const { return _lastStage; }
    void SetLastStage(bool last) { _lastStage = last; }
    engine::Transform* StageMesh() const { return stageMesh.Get(); }

    /// Sizes the stage by Scale(), labels it "X<multiplier>".
    void Init(int multiplier, bool lastStage);
    /// Colours the stage's material at colorMatIndex (the renderer's own instance).
    void InitColor(const engine::Color& color);
    /// Flashes the stage white five times over 2 s.
    void Activate();

  private:
    int _multiplier = 0;
    bool _lastStage = false;
};

/// One stage of the designer's list.
struct StageMultiplier {
    int multiplier = 1;
    float scale = 1.0f;
    engine::Color color{1.0f, 1.0f, 1.0f, 1.0f};
};
void to_json(nlohmann::json& j, const StageMultiplier& s);
void from_json(const nlohmann::json& j, StageMultiplier& s);

/// Lays out the multiplier stages along +z and finds the one under the player.
class StagesGenerator : public engine::Component, public engine::Injectable {
  public:
    WF_COMPONENT("Wispfall::StagesGenerator")
    engine::Template stageTemplate;
    engine::Template endTemplate;
    std::vector<StageMultiplier> stageMultipliersData;

    void Fields(engine::FieldVisitor& v) override;
    void Inject(engine::DiContainer& c) override;
    /// Multiplies the score by the stage under playerPosition.z and completes the level (once).
    /// True when a stage matched (now or at an earlier call).
    bool CheckStage(glm::vec3 playerPosition);
    /// The placed stages, in order (entries read null once destroyed).
    const std::vector<engine::Ref<StageLevelBlock>>& Stages() const { return _stageLevelBlocks; }
    bool IsWin() const { return _isWin; }

  protected:
    void Start() override;

  private:
    engine::SignalBus* _signalBus = nullptr;
    std::vector<engine::Ref<StageLevelBlock>> _stageLevelBlocks;
    float _lastZ = 0.0f;
    Tamsel::StorageManager* _storageManager = nullptr;
    bool _isWin = false;
};

/// Completes the level when a collider tagged "Finish" enters. When the level has multiplier
/// stages (a StagesGenerator in the scene), the stage under this object multiplies the score
/// and completes the level instead; short of the first stage the level completes as it is.
class FinishTrigger : public engine::Component, public engine::Injectable {
  public:
    WF_COMPONENT("Wispfall::FinishTrigger")
    void Inject(engine::DiContainer& c) override;
    void OnTriggerEnter(engine::Component& other) override;

  private:
    engine::SignalBus* _signalBus = nullptr;
};

/// The score of a level run: every completed capture adds `pointsPerCapture` to the level's
/// score (the finish's multiplier stage then multiplies it) and pops the points up where the
/// ghost was caught.
class CaptureScore : public engine::Component, public engine::Injectable {
  public:
    WF_COMPONENT("Wispfall::CaptureScore")
    int pointsPerCapture = 100;
    bool popup = true;

    void Fields(engine::FieldVisitor& v) override;
    void Inject(engine::DiContainer& c) override;

  protected:
    void OnEnable() override;
    void OnDisable() override;

  private:
    void Captured(const Tamsel::GameSignals::GhostCaptureCompleteSignal& s);
    engine::SignalBus* _signalBus = nullptr;
    Tamsel::StorageManager* _storageManager = nullptr;
};

/// A sensor whose trigger does nothing.
class PlayerWinSensor : public engine::Component {
  public:
    WF_COMPONENT("Wispfall::PlayerWinSensor")
    void OnTriggerEnter(engine::Component&) override {}
};

/// Designer tool: a list of block templates.
class BlocksGenerator : public engine::Component {
  public:
    WF_COMPONENT("Wispfall::BlocksGenerator")
    int initSize = 5;
    int numStages = 20;
    engine::Template defaultBlock;
    engine::Template finalBlockTemplate;
    engine::Template stageLevelBlock;
    std::vector<engine::Template> blocksTemplates;

    void Fields(engine::FieldVisitor& v) override;
    /// Fills blocksTemplates with initSize copies of defaultBlock.
    void InitWithDefault();
    /// Does nothing.
    void Generate() {}
};

}  // namespace Wispfall
