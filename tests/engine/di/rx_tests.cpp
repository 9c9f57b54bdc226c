/*
 * Drives the reactive stream library by hand: subjects, operators, disposables, the message
 * broker, application events, timers and worker results. Tests subscribe lambdas that write to
 * local variables, push values in, and check what was recorded and in which order. Timers and
 * posted work move only when a test calls MainThread::Update with the scaled and then the unscaled
 * frame time, so the tests play the part of the frame loop. MainThread, AppEvents and the default
 * broker are static state that outlives a test, which is why subscriptions sit in local handles or
 * bags that end with it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/console.hpp"
#include "engine/rx.hpp"

namespace {

using namespace engine::rx;

class RxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The console is static too. Clearing it keeps a search such as Contains("boom") from
        // matching a line that an earlier test left behind.
        engine::Console::SetEcho(false);
        engine::Console::ClearLines();
    }
};

TEST_F(RxTest, SubjectDeliversUntilDisposedOrCompleted) {
    Subject<int> subject;
    std::vector<std::string> seen;
    auto a = subject.Subscribe([&](int v) { seen.push_back("a" + std::to_string(v)); });
    {
        auto b = subject.Subscribe([&](int v) { seen.push_back("b" + std::to_string(v)); });
        subject.OnNext(1);
    }  // b ends with its handle
    subject.OnNext(2);
    a.Dispose();
    // Disposing twice must be a harmless repeat, since an explicit Dispose is followed by the
    // handle's own destructor anyway.
    a.Dispose();
    EXPECT_TRUE(a.IsDisposed());
    subject.OnNext(3);
    EXPECT_EQ(seen, (std::vector<std::string>{"a1", "b1", "a2"}));
    EXPECT_FALSE(subject.HasObservers());

    int completions = 0;
    // The nullptr fills the error handler's place, which lies between the value and the completion
    // callbacks.
    auto c = subject.Subscribe([&](int v) { seen.push_back("c" + std::to_string(v)); }, nullptr,
                               [&] { ++completions; });
    subject.OnCompleted();
    subject.OnNext(4);  // ignored after the end
    // Completion is replayed inside Subscribe here: c accounts for the first count through
    // OnCompleted, this subscriber for the second.
    auto late = subject.Subscribe([](int) {}, nullptr, [&] { ++completions; });
    EXPECT_EQ(completions, 2) << "a late subscriber is told the stream has ended";
    // Still the three entries from before: 3 had no observer left and 4 came after completion, so
    // c never recorded a value.
    EXPECT_EQ(seen.size(), 3u);
}

TEST_F(RxTest, SubjectToleratesChangesDuringANotification) {
    Subject<int> subject;
    std::vector<std::string> seen;
    // Both handles exist before the first handler because it captures them by reference. An empty
    // Disposable has to report IsDisposed() as true, or the handler would never add the third
    // subscriber.
    Disposable second, added;
    auto first = subject.Subscribe([&](int v) {
        seen.push_back("first" + std::to_string(v));
        second.Dispose();
        if (added.IsDisposed())
            added = subject.Subscribe([&](int w) { seen.push_back("added" + std::to_string(w)); });
    });
    second = subject.Subscribe([&](int v) { seen.push_back("second" + std::to_string(v)); });
    // In this round the first handler removes the second before its turn and adds another, which
    // must wait for the next value. In the round for 2 the handle is live, so nothing more is
    // added and "added2" follows "first2".
    subject.OnNext(1);
    subject.OnNext(2);
    EXPECT_EQ(seen, (std::vector<std::string>{"first1", "first2", "added2"}));
}

TEST_F(RxTest, OperatorsFilterMapAndTake) {
    Subject<int> subject;
    std::vector<std::string> seen;
    bool completed = false;
    auto sub =
        subject.Where([](int v) { return v % 2 == 0; })
            .Select([](int v) { return "#" + std::to_string(v); })
            .Take(2)
            .Subscribe([&](const std::string& s) { seen.push_back(s); }, nullptr, [&] { completed = true; });
    // 2 and 4 pass the filter and use up Take(2), which completes on the second. 6 and 8 then find
    // no subscription, so the vector stays at two entries.
    for (int i = 1; i <= 8; ++i) subject.OnNext(i);
    EXPECT_EQ(seen, (std::vector<std::string>{"#2", "#4"}));
    EXPECT_TRUE(completed);
    EXPECT_FALSE(subject.HasObservers()) << "Take ends its upstream subscription";

    int firsts = 0;
    auto first = subject.AsObservable().First().Subscribe([&] { ++firsts; });
    subject.OnNext(1);
    subject.OnNext(2);
    EXPECT_EQ(firsts, 1);
}

TEST_F(RxTest, ErrorsReachTheHandlerOrTheConsole) {
    Subject<int> subject;
    std::string caught;
    // The Select in between changes no value; it is there to show that an error travels through an
    // operator to the final handler.
    auto handled = subject.Select([](int v) { return v; })
                       .Subscribe([](int) {},
                                  [&](std::exception_ptr e) {
                                      try {
                                          // An exception_ptr cannot be inspected directly, so it
                                          // is rethrown to get at the message.
                                          std::rethrow_exception(e);
                                      } catch (const std::exception& ex) {
                                          caught = ex.what();
                                      }
                                  });
    // No error handler is given here, so the same error has to end up as console text instead of
    // vanishing.
    auto unhandled = subject.Subscribe([](int) {});
    subject.OnError(std::make_exception_ptr(std::runtime_error("boom")));
    EXPECT_EQ(caught, "boom");
    EXPECT_TRUE(engine::Console::Contains("boom"));
}

TEST_F(RxTest, CompositeDisposesAllAndLateAdditionsAtOnce) {
    Subject<int> subject;
    int n = 0;
    CompositeDisposable bag;
    // AddTo hands the subscription to the bag. Without it the returned handle would be destroyed
    // at the end of the statement and the subscription with it.
    subject.Subscribe([&] { ++n; }).AddTo(bag);
    subject.Subscribe([&] { ++n; }).AddTo(bag);
    subject.OnNext(0);
    EXPECT_EQ(n, 2);
    bag.Dispose();
    bag.Dispose();
    // The bag is already disposed, so this subscription must end as it is added: n stays at 2 and
    // the bag still counts 0.
    subject.Subscribe([&] { ++n; }).AddTo(bag);
    subject.OnNext(0);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(bag.Count(), 0u);
}

struct SampleEvent2 {
    int arg1 = 0;
    std::string arg2;
};
// An enum with explicit values, used to show that a message type need not be a struct and is not
// mixed up with int.
enum class SampleEvents { Test1 = 0, Test2 = 1, Test3 = 2 };

TEST_F(RxTest, BrokerRoutesByType) {
    auto& broker = MessageBroker::Default();
    EXPECT_EQ(&broker, &MessageBroker::Default());
    // With no receiver the message is dropped, not stored: the subscriber added below never sees
    // this text.
    broker.Publish(SampleEvent2{1, "nobody listens"});

    std::vector<std::string> seen;
    CompositeDisposable bag;
    broker.Receive<SampleEvent2>()
        .Subscribe([&](const SampleEvent2& e) { seen.push_back(std::to_string(e.arg1) + e.arg2); })
        .AddTo(bag);
    // Two subscriptions share this type, one plain and one filtered. Test2 reaches both in the
    // order they subscribed, giving "any1" and then "test2".
    broker.Receive<SampleEvents>()
        .Subscribe([&](SampleEvents e) { seen.push_back("any" + std::to_string(static_cast<int>(e))); })
        .AddTo(bag);
    broker.Receive<SampleEvents>()
        .Where([](SampleEvents e) { return e == SampleEvents::Test2; })
        .Subscribe([&] { seen.push_back("test2"); })
        .AddTo(bag);
    // Matching is by exact type. The enum values published below do not convert to int, so "int"
    // must never be recorded.
    broker.Receive<int>().Subscribe([&](int) { seen.push_back("int"); }).AddTo(bag);

    broker.Publish(SampleEvent2{1000, " asdfg"});
    broker.Publish(SampleEvents::Test1);
    broker.Publish(SampleEvents::Test2);
    EXPECT_EQ(seen, (std::vector<std::string>{"1000 asdfg", "any0", "any1", "test2"}));

    MessageBroker separate;
    separate.Publish(SampleEvents::Test1);
    EXPECT_EQ(seen.size(), 4u) << "another broker's messages stay there";
}

TEST_F(RxTest, AppEventsReachSubscribers) {
    std::vector<std::string> seen;
    CompositeDisposable bag;
    AppEvents::Focus().Subscribe([&](bool f) { seen.push_back(f ? "focus" : "blur"); }).AddTo(bag);
    AppEvents::Pause().Subscribe([&](bool p) { seen.push_back(p ? "pause" : "resume"); }).AddTo(bag);
    AppEvents::Quit().Subscribe([&] { seen.push_back("quit"); }).AddTo(bag);
    AppEvents::PushFocus(false);
    AppEvents::PushPause(true);
    AppEvents::PushPause(false);
    AppEvents::PushFocus(true);
    AppEvents::PushQuit();
    bag.Dispose();
    // The bag has gone, so this push adds no second "blur" and the list keeps its five entries.
    AppEvents::PushFocus(false);
    EXPECT_EQ(seen, (std::vector<std::string>{"blur", "pause", "resume", "focus", "quit"}));
}

// The frame loop passes deltaTime already multiplied by the time scale.
TEST_F(RxTest, TimersFollowGameTimeAndHoldWhilePaused) {
    std::vector<std::string> seen;
    auto game = Timer(3.0).Subscribe([&](std::int64_t) { seen.push_back("game"); }, nullptr,
                                     [&] { seen.push_back("game-done"); });
    // Runs on the second argument of Update, so it reaches 3 s on the third frame (1 + 1 + 1),
    // while the game timer has only 1 + 0 + 0 = 1 s.
    auto real = Timer(3.0, TimeKind::Unscaled).Subscribe([&] { seen.push_back("real"); });
    MainThread::Update(1.0f, 1.0f);
    MainThread::Update(0.0f, 1.0f);  // time scale 0
    MainThread::Update(0.0f, 1.0f);
    EXPECT_EQ(seen, (std::vector<std::string>{"real"}));
    MainThread::Update(1.0f, 1.0f);
    EXPECT_EQ(seen, (std::vector<std::string>{"real"}));
    MainThread::Update(1.0f, 1.0f);  // game time reaches 3 s
    EXPECT_EQ(seen, (std::vector<std::string>{"real", "game", "game-done"}));
    MainThread::Update(5.0f, 5.0f);
    EXPECT_EQ(seen.size(), 3u) << "a one-shot timer fires once";

    // Half time scale: 2 s of game time need 4 s of frames.
    int halfTicks = 0;
    auto half = Timer(2.0).Subscribe([&] { ++halfTicks; });
    // Three frames give 1.5 s of game time, short of 2; the fourth reaches exactly 2.0. Halves are
    // exact in binary, so no rounding blurs the limit.
    for (int i = 0; i < 3; ++i) MainThread::Update(0.5f, 1.0f);
    EXPECT_EQ(halfTicks, 0);
    MainThread::Update(0.5f, 1.0f);
    EXPECT_EQ(halfTicks, 1);
}

TEST_F(RxTest, IntervalCountsCatchesUpAndStopsWhenDisposed) {
    std::vector<std::int64_t> ticks;
    // The running time goes 0.6, 1.2, 3.2. Nothing is due at first, then tick 0 at 1.0, then ticks
    // 1 and 2 together in the long frame.
    auto interval = Interval(1.0).Subscribe([&](std::int64_t n) { ticks.push_back(n); });
    MainThread::Update(0.6f, 0.6f);
    EXPECT_TRUE(ticks.empty());
    MainThread::Update(0.6f, 0.6f);
    MainThread::Update(2.0f, 2.0f);  // a long frame: 2.0 and 3.0 have both passed
    EXPECT_EQ(ticks, (std::vector<std::int64_t>{0, 1, 2}));
    interval.Dispose();
    MainThread::Update(5.0f, 5.0f);
    EXPECT_EQ(ticks.size(), 3u);

    // Delay then period, as in "after 3 s once, then every second"; Take ends it.
    std::vector<std::int64_t> delayed;
    // Ticks fall at 3, 4 and 5 s and count from 0. The remaining five frames would bring 3 and
    // upwards if Take had not ended the timer.
    auto sub = Timer(3.0, 1.0).Take(3).Subscribe([&](std::int64_t n) { delayed.push_back(n); });
    for (int i = 0; i < 10; ++i) MainThread::Update(1.0f, 1.0f);
    EXPECT_EQ(delayed, (std::vector<std::int64_t>{0, 1, 2}));
}

TEST_F(RxTest, EveryUpdateCarriesTheFrameCount) {
    std::vector<std::int64_t> frames;
    auto sub = MainThread::EveryUpdate()
                   .Where([](std::int64_t f) { return f % 10 == 0; })
                   .Subscribe([&](std::int64_t f) { frames.push_back(f); });
    // Read before any frame is pumped. Each delivered number must be greater, which means the
    // counter moves on before subscribers are told.
    const std::int64_t start = MainThread::FrameCount();
    for (int i = 0; i < 25; ++i) MainThread::Update(0.016f, 0.016f);
    for (std::int64_t f : frames) {
        EXPECT_EQ(f % 10, 0);
        EXPECT_GT(f, start);
    }
    // The counter carries over from earlier tests, so the number of hits varies: from 0 the 25
    // frames contain 10 and 20, from 5 they contain 10, 20 and 30. Two is the least possible.
    EXPECT_GE(frames.size(), 2u);
}

TEST_F(RxTest, PostedWorkRunsOnTheMainThreadInUpdate) {
    const auto mainId = std::this_thread::get_id();
    std::vector<std::thread::id> ranOn;
    std::thread worker([&] {
        // The lambdas write to ranOn without a lock. That works because they run inside Update on
        // the main thread, not on the worker that posts them.
        for (int i = 0; i < 3; ++i) MainThread::Post([&] { ranOn.push_back(std::this_thread::get_id()); });
    });
    // Joining first guarantees that all three posts are queued before the emptiness check and the
    // single Update.
    worker.join();
    EXPECT_TRUE(ranOn.empty()) << "nothing runs before the frame loop drains the queue";
    MainThread::Update(0.0f, 0.0f);
    ASSERT_EQ(ranOn.size(), 3u);
    for (auto id : ranOn) EXPECT_EQ(id, mainId);
}

// Pumps frames until `done` or a generous real-time limit.
template <class Pred>
bool PumpUntil(Pred done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < limit) {
        MainThread::Update(0.016f, 0.016f);
        // Gives the worker time to run instead of spinning; the result itself arrives through the
        // Update above.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Asks again after the loop, so the caller gets false on a timeout but true if the last frame
    // met the condition.
    return done();
}

TEST_F(RxTest, StartDeliversAWorkerResultOnTheMainThread) {
    const auto mainId = std::this_thread::get_id();
    std::thread::id workerId, deliveredOn;
    int result = 0;
    bool completed = false;
    auto work = Start([&] {
        workerId = std::this_thread::get_id();
        // Makes it likely that the subscription below is in place before the result exists. The
        // opposite order is covered by the late subscriber at the end.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return 10;
    });
    auto sub = work.Subscribe(
        [&](int v) {
            result = v;
            deliveredOn = std::this_thread::get_id();
        },
        nullptr, [&] { completed = true; });
    // An assertion, because the checks below read variables that are only filled in once the
    // result has been delivered.
    ASSERT_TRUE(PumpUntil([&] { return completed; }));
    EXPECT_EQ(result, 10);
    EXPECT_NE(workerId, mainId);
    EXPECT_EQ(deliveredOn, mainId);

    int late = 0;
    // The stream keeps its result: the value arrives inside Subscribe, with no further Update.
    auto lateSub = work.Subscribe([&](int v) { late = v; });
    EXPECT_EQ(late, 10) << "a subscriber after the result still gets it";
}

TEST_F(RxTest, StartDeliversAWorkerExceptionAsAnError) {
    std::string error;
    // The return type is spelled out because a body that only throws would be deduced as void, and
    // the stream would then not carry int.
    auto sub = Start([]() -> int { throw std::runtime_error("worker failed"); })
                   .Subscribe([](int) {},
                              [&](std::exception_ptr e) {
                                  try {
                                      std::rethrow_exception(e);
                                  } catch (const std::exception& ex) {
                                      error = ex.what();
                                  }
                              });
    ASSERT_TRUE(PumpUntil([&] { return !error.empty(); }));
    EXPECT_EQ(error, "worker failed");

    bool ran = false;
    // A function that returns nothing still delivers one value, of type Unit, so its end can be
    // observed like any other result.
    auto voidSub = Start([] {}).Subscribe([&](Unit) { ran = true; });
    EXPECT_TRUE(PumpUntil([&] { return ran; }));
}

}  // namespace
