// Routines and delayed calls: timing in game time, time scale, and when they stop.
#include <gtest/gtest.h>

#include "engine/console.hpp"
#include "engine/routine.hpp"
#include "engine/time.hpp"
#include "probe.hpp"

using namespace engine;

namespace {
// Expected stamps count frames from 0, so a routine started before the first Run() marks "@0".
struct Routines : ::testing::Test {
    Engine engine;
    GameObject* object = nullptr;
    Component* host = nullptr;
    std::vector<std::string> events;
    void SetUp() override {
        Console::SetEcho(false);
        SceneManager::LoadFromJson(nlohmann::json{{"objects", nlohmann::json::array()}}, "Empty");
        object = &CreateObject("Host");
        // A plain Component does nothing of its own, so what the tests observe comes from the
        // routines and delayed calls it hosts.
        host = &object->AddComponent<Component>();
    }
    void Mark(const std::string& what) { events.push_back(what + "@" + std::to_string(Time::FrameCount())); }
};

// The frame keeps a reference to the caller's count, so that variable must live as long as the
// routine can run.
Routine Counter(Routines&, int& count) {
    for (;;) {
        ++count;
        co_await NextFrame{};
    }
}

Routine WaitThenMark(Routines& t, float seconds) {
    t.Mark("start");
    co_await WaitSeconds{seconds};
    t.Mark("waited");
}

Routine Inner(Routines& t) {
    t.Mark("inner");
    co_await NextFrame{};
    t.Mark("inner-done");
}
Routine Outer(Routines& t) {
    // Inner's first part runs at once within this await, and Outer goes on in the same frame in
    // which Inner ends.
    co_await Inner(t);
    t.Mark("outer-done");
}
}  // namespace

TEST_F(Routines, RunAtOnceThenOncePerFrameAndStopWithTheirComponent) {
    int count = 0;
    host->StartRoutine(Counter(*this, count));
    EXPECT_EQ(count, 1) << "the first part runs when started";
    // One pass of the loop ran at the start and three more run here, which makes 4.
    engine.Run(3);
    EXPECT_EQ(count, 4);
    host->SetEnabled(false);
    engine.Run(3);
    EXPECT_EQ(count, 4) << "disabling stops it";
    host->SetEnabled(true);
    // This start counts 5 at once; the deactivation below then ends the routine before a frame can
    // resume it, and reactivation does not bring it back.
    host->StartRoutine(Counter(*this, count));
    object->SetActive(false);
    object->SetActive(true);
    engine.Run(2);
    EXPECT_EQ(count, 5) << "deactivation stops it";
    host->StartRoutine("named", Counter(*this, count));
    host->StopRoutine("named");
    engine.Run(2);
    EXPECT_EQ(count, 6);
    // The start takes the count from 6 to 7, and the frame in which the destroy is pending takes
    // it to 8.
    host->StartRoutine(Counter(*this, count));
    Destroy(object);
    engine.Run(2);
    EXPECT_EQ(count, 8) << "it runs until the end of the frame that asked for the destroy, then never again";
}

TEST_F(Routines, WaitsFollowGameTimeAndTimeScale) {
    engine.SetFrameStep(0.1f);
    host->StartRoutine(WaitThenMark(*this, 0.5f));
    engine.Run(5);
    EXPECT_EQ(events.back(), "waited@5") << "0.5 s at 0.1 s a frame";
    events.clear();
    Time::SetTimeScale(0.5f);
    host->StartRoutine(WaitThenMark(*this, 0.5f));
    // Half speed gives 0.05 s of game time a frame, so nine frames reach only 0.45 s and "start"
    // is still the only event.
    engine.Run(9);
    EXPECT_EQ(events.size(), 1u) << "at half speed 0.5 s of game time takes 10 frames";
    engine.Step();
    EXPECT_EQ(events.back(), "waited@15");
    Time::SetTimeScale(0.0f);
    host->StartRoutine(WaitThenMark(*this, 0.1f));
    engine.Run(20);
    EXPECT_EQ(events.back(), "start@15") << "a paused game holds game-time waits";
}

TEST_F(Routines, SubRoutinesAndWaitUntil) {
    host->StartRoutine(Outer(*this));
    engine.Run(2);
    EXPECT_EQ(events, (std::vector<std::string>{"inner@0", "inner-done@1", "outer-done@1"}));
    bool flag = false;
    int reached = 0;
    // The variables are passed as parameters, not captured: a coroutine's frame holds its
    // parameters, while captures live in the lambda object, a temporary that is gone before the
    // routine resumes.
    host->StartRoutine([](bool& f, int& r) -> Routine {
        co_await WaitUntil{[&f] { return f; }};
        r = static_cast<int>(Time::FrameCount());
    }(flag, reached));
    // The wait begins at frame 2 and these frames end at 5; the flag set after them is seen by the
    // next step, frame 6.
    engine.Run(3);
    flag = true;
    engine.Step();
    EXPECT_EQ(reached, 6);
}

TEST_F(Routines, DelayedCallsByNameInGameTime) {
    engine.SetFrameStep(0.1f);
    int shown = 0, ticks = 0;
    host->RegisterMethod("ShowView", [&] { ++shown; });
    host->Invoke("ShowView", 0.3f);
    // The first call comes after 0.2 s and the next ones 0.2 s apart, so by 0.6 s it has run at
    // 0.2, 0.4 and 0.6. The callable is given here, so no RegisterMethod() is needed.
    host->InvokeRepeating("Tick", 0.2f, 0.2f, [&] { ++ticks; });
    EXPECT_TRUE(host->IsInvoking("ShowView"));
    engine.Run(2);
    EXPECT_EQ(shown, 0);
    engine.Step();
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(host->IsInvoking("ShowView"));
    engine.Run(3);  // t = 0.6
    EXPECT_EQ(ticks, 3);
    host->CancelInvoke("Tick");
    engine.Run(5);
    EXPECT_EQ(ticks, 3);

    host->Invoke("ShowView", 1.0f);
    Time::SetTimeScale(0.5f);
    engine.Run(19);
    EXPECT_EQ(shown, 1) << "1 s of game time at half speed is 20 frames";
    engine.Step();
    EXPECT_EQ(shown, 2);
    host->Invoke("Missing", 0.1f);
    // No frame runs in between, so an unknown name is reported when the call is requested, not
    // when it falls due.
    EXPECT_TRUE(Console::Contains("no method named 'Missing'"));
}

namespace {
// Marks when its routine's frame is freed (the frame's locals are destroyed with it).
struct FrameGuard {
    Routines* t;
    std::string label;
    ~FrameGuard() { t->Mark(label + "-freed"); }
};

// The label is taken by value so that it lives in the coroutine's frame; the caller's temporary
// string is gone before the wait ends.
Routine GuardedWait(Routines& t, std::string label, float seconds) {
    FrameGuard guard{&t, label};
    co_await WaitSeconds{seconds};
    t.Mark(label);
}
}  // namespace

TEST_F(Routines, WaitingRoutinesStoppedOrFreedFromOutside) {
    engine.SetFrameStep(0.1f);
    GameObject& otherObject = CreateObject("Other");
    Component& other = otherObject.AddComponent<Component>();
    GameObject& thirdObject = CreateObject("Third");
    Component& third = thirdObject.AddComponent<Component>();
    // Listed in this order: other, host, third.
    other.StartRoutine(GuardedWait(*this, "other", 10.0f));
    host->StartRoutine(GuardedWait(*this, "host", 0.2f));
    third.StartRoutine(GuardedWait(*this, "third", 10.0f));
    // A routine of host stops a waiting routine of third, and frees other's object, which is
    // listed before it.
    host->StartRoutine([](Routines& t, Component& stopHere, GameObject& freeThis) -> Routine {
        // Waiting one frame makes the stop and the free happen while the scheduler is going
        // through its list.
        co_await NextFrame{};
        stopHere.StopRoutine("w");
        // This frees the waiting frame on the spot, which is why "other-freed" comes before
        // "acted". The routine stopped one line earlier is freed only when the scheduler reaches
        // it, later in the same frame.
        DestroyImmediate(&freeThis);
        t.Mark("acted");
    }(*this, third, otherObject));
    third.StartRoutine("w", GuardedWait(*this, "third-w", 10.0f));
    engine.Run(3);
    EXPECT_EQ(events, (std::vector<std::string>{"other-freed@1", "acted@1", "third-w-freed@1", "host@2",
                                                "host-freed@2"}))
        << "a stopped routine's frame goes at the scheduler's next visit, its wait notwithstanding";
    events.clear();
    // The list closed up over other's entry: third must still be found when it is freed.
    DestroyImmediate(&thirdObject);
    EXPECT_EQ(events, (std::vector<std::string>{"third-freed@3"}));
    engine.Run(2);
    EXPECT_EQ(host->RunningRoutines(), 0u);
}

TEST_F(Routines, WaitsStartedFromRoutinesAndCallsKeepTheirFrames) {
    engine.SetFrameStep(0.1f);
    // A delayed call and a routine each start a routine that waits: each runs at once to its
    // wait and wakes no earlier than the next frame, then on the frame its wait is over.
    host->Invoke("later", 0.1f, [this] { host->StartRoutine(WaitThenMark(*this, 0.0f)); });
    host->StartRoutine([](Routines& t) -> Routine {
        co_await NextFrame{};
        t.host->StartRoutine(WaitThenMark(t, 0.2f));
        co_await WaitRealSeconds{0.3f};
        t.Mark("real");
    }(*this));
    // The 0.1 s call falls due at frame 2. The 0.2 s wait begun at frame 1 takes four frames and
    // ends at 5, while the real-time wait of 0.3 s begun in that frame takes three and ends at 4.
    Time::SetTimeScale(0.5f);  // game time runs at 0.05 s a frame; real time at 0.1
    engine.Run(8);
    EXPECT_EQ(events, (std::vector<std::string>{"start@1", "start@2", "waited@3", "real@4", "waited@5"}));
}
