#pragma once
// A running engine with an empty scene, a 1080 x 1920 screen, a pointer the test drives frame
// by frame, and helpers that build canvases and elements.
#include <gtest/gtest.h>

#include "engine/console.hpp"
#include "engine/engine.hpp"
#include "engine/input.hpp"
#include "engine/scene.hpp"
#include "engine/time.hpp"
#include "engine/ui/ui.hpp"

namespace uitest {

/// Input that the test sets before each frame.
class Pointer final : public engine::InputSource {
  public:
    bool held = false;
    bool down = false;
    bool up = false;
    glm::vec2 position{0.0f};
    void Poll(engine::InputFrame& frame, long long, double) override {
        frame.pointerHeld = held;
        frame.pointerDown = down;
        frame.pointerUp = up;
        frame.pointerPosition = position;
        down = up = false;
    }
};

class UiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Console::SetEcho(false);
        engine::Input::SetScreenSize(1080, 1920);
        engine::Time::SetTimeScale(1.0f);
        engine::SceneManager::LoadFromJson(nlohmann::json{{"objects", nlohmann::json::array()}}, "Empty");
        auto p = std::make_unique<Pointer>();
        pointer = p.get();
        eng.SetInputSource(std::move(p));
        engine::ui::MessageChannel::Clear();
    }
    void TearDown() override {
        engine::Input::SetScreenSize(1080, 1920);
        engine::ui::MessageChannel::Clear();
    }

    /// A root canvas scaled for 1080 x 1920, matching the width.
    engine::ui::Canvas& MakeCanvas(const std::string& name = "Canvas", int order = 0) {
        engine::GameObject& o = engine::CreateObject(name);
        o.AddComponent<engine::ui::RectTransform>();
        o.AddComponent<engine::ui::CanvasScaler>();
        auto& c = o.AddComponent<engine::ui::Canvas>();
        c.sortingOrder = order;
        c.Refresh();
        return c;
    }
    /// An element with a point anchor in the parent's centre, size and anchored position in canvas units.
    engine::ui::RectTransform& MakeRect(const std::string& name, engine::Transform& parent, glm::vec2 size,
                                        glm::vec2 anchored = glm::vec2(0.0f)) {
        engine::GameObject& o = engine::CreateObject(name, &parent);
        auto& r = o.AddComponent<engine::ui::RectTransform>();
        r.SetSizeDelta(size);
        r.SetAnchoredPosition(anchored);
        return r;
    }
    engine::ui::Image& MakeImage(const std::string& name, engine::Transform& parent, glm::vec2 size,
                                 glm::vec2 anchored = glm::vec2(0.0f)) {
        auto& r = MakeRect(name, parent, size, anchored);
        return r.gameObject().AddComponent<engine::ui::Image>();
    }

    // Pointer steps: each runs one frame.
    void Down(glm::vec2 at) {
        pointer->position = at;
        pointer->down = pointer->held = true;
        eng.Step();
    }
    void MoveTo(glm::vec2 at) {
        pointer->position = at;
        eng.Step();
    }
    void Up(glm::vec2 at) {
        pointer->position = at;
        pointer->held = false;
        pointer->up = true;
        eng.Step();
    }
    void Tap(glm::vec2 at) {
        Down(at);
        Up(at);
    }

    engine::Engine eng;
    Pointer* pointer = nullptr;
};

}  // namespace uitest
