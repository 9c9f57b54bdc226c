// The demo scene's components: a spinner, a blinking light driven by a routine, and an
// announcer driven by delayed calls. They show the frame loop at work before the game is
// in place and stay as a smoke test of the engine.
#include <cmath>

#include "engine/console.hpp"
#include "engine/engine.hpp"
#include "engine/routine.hpp"
#include "engine/scene.hpp"
#include "engine/serialize.hpp"
#include "engine/time.hpp"
#include "engine/trace.hpp"

namespace wispfall::demo {

using namespace engine;

class Spinner : public Component {
public:
    WF_COMPONENT("Demo::Spinner")
    float degreesPerSecond = 90.0f;
    void Fields(FieldVisitor& v) override { v.Field("degreesPerSecond", degreesPerSecond); }

protected:
    void Update() override { transform().Rotate({0.0f, degreesPerSecond * Time::DeltaTime(), 0.0f}); }
    void OnDisable() override {
        Console::Log("Spinner: " + Name() + " faces yaw " +
                     std::to_string(static_cast<int>(std::round(transform().EulerAngles().y))));
    }
};

class Blinker : public Component {
public:
    WF_COMPONENT("Demo::Blinker")
    Ref<GameObject> lamp;
    float interval = 0.5f;
    int blinks = 4;
    void Fields(FieldVisitor& v) override {
        v.Field("lamp", lamp);
        v.Field("interval", interval);
        v.Field("blinks", blinks);
    }

protected:
    void Start() override { StartRoutine("Blink", Blink()); }

private:
    Routine Blink() {
        for (int i = 0; i < blinks; ++i) {
            co_await WaitSeconds{interval};
            if (!lamp) co_return;  // the lamp was destroyed: nothing left to blink
            lamp->SetActive(!lamp->ActiveSelf());
            Trace::Record("demo", "blink", {{"lampOn", lamp->ActiveSelf()}});
        }
        Console::Log("Blinker: done after " + std::to_string(blinks) + " blinks");
    }
};

class Announcer : public Component {
public:
    WF_COMPONENT("Demo::Announcer")
    float firstAfter = 1.0f;
    float every = 1.0f;
    int times = 3;
    void Fields(FieldVisitor& v) override {
        v.Field("firstAfter", firstAfter);
        v.Field("every", every);
        v.Field("times", times);
    }

protected:
    void Awake() override { RegisterMethod("Announce", [this] { Announce(); }); }
    void Start() override { InvokeRepeating("Announce", firstAfter, every, [this] { Announce(); }); }

private:
    void Announce() {
        ++count_;
        Console::Log("Announcer: " + std::to_string(count_) + " at " + std::to_string(Time::GameTime()).substr(0, 4) + " s");
        if (count_ >= times) {
            CancelInvoke("Announce");
            Engine::Get()->Quit();
        }
    }
    int count_ = 0;
};

}  // namespace wispfall::demo

namespace wispfall {
void RegisterDemoComponents() {
    engine::ComponentRegistry::Register<demo::Spinner>("Demo::Spinner");
    engine::ComponentRegistry::Register<demo::Blinker>("Demo::Blinker");
    engine::ComponentRegistry::Register<demo::Announcer>("Demo::Announcer");
}
}  // namespace wispfall
