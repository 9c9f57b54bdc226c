/*
 * Builds the multiplier stages at a level's end and keeps the score. StagesGenerator lays out one
 * block per record along z and adds an optional end piece. When FinishTrigger enters a finish, it
 * asks CheckStage which block the player stands on; that block flashes, the current score is
 * multiplied and the level completes. CaptureScore adds points for each captured ghost and can
 * show a popup. The stage records are read from and written to JSON.
 */
#include "Wispfall/Stages.hpp"

#include <limits>
#include <string>

#include "Tamsel/Signals.hpp"
#include "Tamsel/StorageManager.hpp"
#include "engine/render/render_tweens.hpp"
#include "engine/render/renderer.hpp"
#include "engine/scene.hpp"
#include "engine/signal_bus.hpp"
#include "engine/ui/graphic.hpp"

namespace Wispfall {

using namespace Tamsel;

void StageLevelBlock::Fields(engine::FieldVisitor& v) {
    LevelBlock::Fields(v);
    v.Field("stageMesh", stageMesh);
    v.Field("scale", scale);
    v.Field("meshRenderer", meshRenderer);
    v.Field("colorMatIndex", colorMatIndex);
    v.Field("stageText", stageText);
}

// Sizes the block from its scale field, so the scale must be set before this call, as
// StagesGenerator does with SetScale.
void StageLevelBlock::Init(int multiplier, bool lastStage) {
    if (engine::Transform* mesh = stageMesh.Get()) {
        glm::vec3 s = mesh->LocalScale();
        // Only z is replaced; the mesh keeps its designed width and height.
        mesh->SetLocalScale(glm::vec3(s.x, s.y, scale));
    }
    zLength = scale;
    _multiplier = multiplier;
    if (engine::ui::Text* label = stageText.Get()) {
        // The label moves forward from where it currently is, so calling Init again would push it
        // farther.
        label->transform().SetPosition(label->transform().Position() + glm::vec3(0.0f, 0.0f, scale));
        // Appending (rather than "X" + text) keeps GCC 12's false restrict warning away in release builds.
        std::string text = "X";
        text += std::to_string(multiplier);
        label->text = std::move(text);
    }
    _lastStage = lastStage;
}

void StageLevelBlock::InitColor(const engine::Color& color) {
    engine::MeshRenderer* r = meshRenderer.Get();
    // A negative index means there is no material to colour. It must be caught before the cast,
    // which would turn it into a huge unsigned number.
    if (!r || colorMatIndex < 0) return;
    if (engine::Material* m = r->GetMaterial(static_cast<std::size_t>(colorMatIndex))) m->SetMainColor(color);
}

void StageLevelBlock::Activate() {
    engine::MeshRenderer* r = meshRenderer.Get();
    if (!r || colorMatIndex < 0 || !r->GetMaterial(static_cast<std::size_t>(colorMatIndex))) return;
    // Flashes the block's material towards white and back, in quick loops of 0.2 seconds.
    engine::DoColor(*r, engine::Color{1.0f, 1.0f, 1.0f, 1.0f}, 0.2f, "_Color",
                    static_cast<std::size_t>(colorMatIndex))
        .SetLoops(10, engine::LoopType::Yoyo)
        .SetEase(engine::Ease::Linear);
}

void to_json(nlohmann::json& j, const StageMultiplier& s) {
    j = {{"multiplier", s.multiplier},
         {"scale", s.scale},
         {"color", {s.color.r, s.color.g, s.color.b, s.color.a}}};
}

// Keys that are absent leave the record's present values in place, so a partial record is valid. A
// colour, when given, must be complete.
void from_json(const nlohmann::json& j, StageMultiplier& s) {
    s.multiplier = j.value("multiplier", s.multiplier);
    s.scale = j.value("scale", s.scale);
    if (j.contains("color")) {
        const auto& c = j.at("color");
        // The order matches to_json. A wrong shape throws here, and a non-number entry throws in
        // get.
        if (!c.is_array() || c.size() != 4) throw std::runtime_error("color: expected [r, g, b, a]");
        s.color = engine::Color{c[0].get<float>(), c[1].get<float>(), c[2].get<float>(), c[3].get<float>()};
    }
}

void StagesGenerator::Fields(engine::FieldVisitor& v) {
    v.Field("stageTemplate", stageTemplate);
    v.Field("endTemplate", endTemplate);
    v.Field("stageMultipliersData", stageMultipliersData);
}

void StagesGenerator::Inject(engine::DiContainer& c) {
    _signalBus = &c.Resolve<engine::SignalBus>();
    _storageManager = &c.Resolve<StorageManager>();
}

// Places the blocks one after another. With the generator at z 0 and record scales 5 and 3, the
// blocks start at 0 and 10 and the end piece goes to 16.
void StagesGenerator::Start() {
    _stageLevelBlocks.clear();
    engine::Transform& t = transform();
    _lastZ = t.Position().z;
    const glm::quat none(1.0f, 0.0f, 0.0f, 0.0f);
    for (std::size_t i = 0; i < stageMultipliersData.size(); ++i) {
        const StageMultiplier& record = stageMultipliersData[i];
        // The local position plus a running z that started from the world z: the generator's z
        // counts twice when it is not 0, as designed levels expect.
        engine::GameObject* o =
            engine::Instantiate(stageTemplate, t.LocalPosition() + glm::vec3(0.0f, 0.0f, _lastZ), none, &t);
        StageLevelBlock* block = o ? o->GetComponent<StageLevelBlock>() : nullptr;
        // Sets the world position explicitly, since the object is a child of the generator and its
        // place must follow the running z.
        if (o) o->transform().SetPosition(t.LocalPosition() + glm::vec3(0.0f, 0.0f, _lastZ));
        // The next block starts two scales farther on. The step is taken even when no object was
        // made, so later blocks keep their places.
        _lastZ += 2.0f * record.scale;
        if (block) {
            // This comes before Init, which sizes the mesh and shifts the label by the scale.
            block->SetScale(record.scale);
            block->Init(record.multiplier, false);
            block->InitColor(record.color);
        }
        if (i + 1 == stageMultipliersData.size()) {
            // a finish's stages need no end piece: no template, no copy (and no error line)
            if (engine::GameObject* end =
                    endTemplate.Valid() ? engine::Instantiate(endTemplate, &t) : nullptr)
                end->transform().SetPosition(t.LocalPosition() + glm::vec3(0.0f, 0.0f, _lastZ));
            if (block) block->SetLastStage(true);
        }
        // A missing block is stored as an empty entry, which keeps the indices in step with the
        // records; CheckStage skips it.
        _stageLevelBlocks.emplace_back(block);
    }
}

// Returns true when the level has been completed through a stage, by this call or an earlier one,
// and false when the position lies before the first block or there are no blocks.
bool StagesGenerator::CheckStage(glm::vec3 playerPosition) {
    if (_isWin) return true;
    for (std::size_t i = 0; i < _stageLevelBlocks.size(); ++i) {
        StageLevelBlock* block = _stageLevelBlocks[i].Get();
        if (!block) continue;
        const float lower = block->transform().Position().z;
        // A block reaches up to the start of the next one. The last block, or one whose successor
        // is gone, has no upper end, so overshooting the stages still counts.
        float upper = std::numeric_limits<float>::infinity();
        if (i + 1 < _stageLevelBlocks.size())
            if (StageLevelBlock* next = _stageLevelBlocks[i + 1].Get())
                upper = next->transform().Position().z;
        // Both ends are inclusive and the search runs in order: with starts at 0 and 10, z 12
        // picks the second block, and exactly 10 picks the first.
        if (playerPosition.z < lower || playerPosition.z > upper) continue;
        block->Activate();
        if (_storageManager)
            _storageManager->SetCurrentScore(_storageManager->CurrentScore() * block->Multiplier());
        // Set before firing, so that a listener that leads back into CheckStage gets true and does
        // not multiply the score again.
        _isWin = true;
        if (_signalBus) _signalBus->Fire(LevelCompleteSignal{});
        return true;
    }
    return false;
}

void FinishTrigger::Inject(engine::DiContainer& c) {
    _signalBus = &c.Resolve<engine::SignalBus>();
}

void FinishTrigger::OnTriggerEnter(engine::Component& other) {
    if (!other.gameObject().CompareTag("Finish") || !_signalBus) return;
    if (StagesGenerator* stages = engine::SceneManager::FindObjectOfType<StagesGenerator>()) {
        // once a stage has completed the level, later entries change nothing
        if (stages->CheckStage(transform().Position())) return;
    }
    // Reached when the scene has no stages or the position is on none of them: the level completes
    // with the score unchanged.
    _signalBus->Fire(LevelCompleteSignal{});
}

void CaptureScore::Fields(engine::FieldVisitor& v) {
    v.Field("pointsPerCapture", pointsPerCapture);
    v.Field("popup", popup);
}

void CaptureScore::Inject(engine::DiContainer& c) {
    _signalBus = &c.Resolve<engine::SignalBus>();
    _storageManager = &c.Resolve<StorageManager>();
}

void CaptureScore::OnEnable() {
    // Inject must have run before this, as the bus is used directly.
    _signalBus->Subscribe<GameSignals::GhostCaptureCompleteSignal, &CaptureScore::Captured>(this);
}
void CaptureScore::OnDisable() {
    _signalBus->Unsubscribe<GameSignals::GhostCaptureCompleteSignal, &CaptureScore::Captured>(this);
}

void CaptureScore::Captured(const GameSignals::GhostCaptureCompleteSignal& s) {
    // The score is added whether or not a popup is wanted; the flag governs only the message.
    _storageManager->SetCurrentScore(_storageManager->CurrentScore() + pointsPerCapture);
    if (!popup) return;
    GamePopupSignal p;
    // The message appears one unit above the capture position, for example as "+10" for 10 points.
    p.WorldPosition = s.Position + glm::vec3(0.0f, 1.0f, 0.0f);
    p.Message = "+" + std::to_string(pointsPerCapture);
    p.TextColor = engine::Color{1.0f, 0.86f, 0.3f, 1.0f};
    _signalBus->Fire(p);
}

void BlocksGenerator::Fields(engine::FieldVisitor& v) {
    v.Field("initSize", initSize);
    v.Field("numStages", numStages);
    v.Field("defaultBlock", defaultBlock);
    v.Field("finalBlockTemplate", finalBlockTemplate);
    v.Field("stageLevelBlock", stageLevelBlock);
    v.Field("blocksTemplates", blocksTemplates);
}

void BlocksGenerator::InitWithDefault() {
    // Replaces the whole list, earlier entries included, with initSize copies of the default
    // block. A zero or negative size gives an empty list; the check keeps a negative one from
    // being cast to a huge count.
    blocksTemplates.assign(initSize > 0 ? static_cast<std::size_t>(initSize) : 0, defaultBlock);
}

}  // namespace Wispfall
