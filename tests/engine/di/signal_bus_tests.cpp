/*
 * Checks a bus that delivers typed records to subscribed lambdas and member functions. A test
 * declares a signal type on a bus, subscribes handlers, fires a record and compares what the
 * handlers wrote down, mostly in the shared calls list. Declaration belongs to one bus and one
 * type, and a firing is refused without it, although subscribing beforehand is allowed. Much of
 * the code changes the subscriber list while a firing is under way, where removals count at once
 * and additions from the next firing. Console and Trace are static, so the fixture resets them
 * around the tests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <memory>
#include <string>
#include <vector>

#include "engine/console.hpp"
#include "engine/signal_bus.hpp"
#include "engine/trace.hpp"

namespace {

using engine::FireResult;
using engine::SignalBus;

// Records shaped like the game's: empty ones, ones with fields of every kind, nested names.
struct Vec3 {
    // Three plain floats, which the trace is expected to write as a bare array, not as an object
    // with x, y and z.
    float x = 0, y = 0, z = 0;
};
struct Colour {
    float r = 0, g = 0, b = 0, a = 0;
};
// The numbers matter: the trace writes an enum as its value, so ScalePop appears as 1.
enum class Popup { MoveUpAndFade = 0, ScalePop = 1, ScaleUpDownAndFade = 2 };

// A record without fields. It is fired without an argument and traced with an empty object as its
// fields.
struct StartSignal {
    WF_SIGNAL(StartSignal);
};
struct ValueSignal {
    int Value = 0;
    WF_SIGNAL_FIELDS(ValueSignal, Value);
};
struct PopupSignal {
    Vec3 WorldPosition{};
    std::string Message;
    Colour TextColor{};
    Popup PopupAnimation = Popup::MoveUpAndFade;
    // The names listed here become the JSON keys of the trace line, so renaming a member changes
    // the trace as well.
    WF_SIGNAL_FIELDS(PopupSignal, WorldPosition, Message, TextColor, PopupAnimation);
};
// The engine's maths types: vectors and colours as arrays, without overloads of their own.
struct GlmSignal {
    glm::vec3 Position{};
    glm::vec4 Colour{};
    WF_SIGNAL_FIELDS(GlmSignal, Position, Colour);
};
// Has no signal macro on purpose: such a type can still be declared and fired, and is traced under
// its qualified type name.
struct Unlisted {
    int hidden = 3;
};

}  // namespace

// An object model's handle overload, found by argument-dependent lookup.
namespace world {
struct Creature {
    std::string name;
};
// Decides how a Creature pointer inside a signal is traced: as the name, for example "Ghost (2)".
// A null pointer becomes JSON null.
inline nlohmann::json ToTraceJson(const Creature& c) {
    return c.name;
}
// Has no ToTraceJson overload, so a pointer to it is traced as the type's name,
// "world::Anonymous".
struct Anonymous {};
}  // namespace world

struct Holder {
    struct CaughtSignal {
        world::Creature* Creature = nullptr;
        world::Anonymous* Other = nullptr;
        Vec3 Position{};
        // The name is passed with a dot and reaches the trace in that form, "Holder.CaughtSignal",
        // not with the C++ scope operator.
        WF_SIGNAL_FIELDS(Holder.CaughtSignal, Creature, Other, Position);
    };
};

namespace {

class SignalBusTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Console::SetEcho(false);
        engine::Console::ClearLines();
        // Tests start with the trace off and empty. Those that examine it switch capture on
        // themselves, so a firing before that leaves no line.
        engine::Trace::Close();
        engine::Trace::ClearLines();
    }
    void TearDown() override {
        engine::Trace::Close();
        engine::Trace::ClearLines();
    }
    static int CountLevel(engine::LogLevel level) {
        int n = 0;
        // Adds each comparison as 0 or 1. It counts every line now in the console, so a caller has
        // to clear the console before the step it measures.
        for (const auto& line : engine::Console::Lines()) n += line.level == level;
        return n;
    }
    SignalBus bus;
    std::vector<std::string> calls;
};

// Records its calls in a vector it does not own. The bus is given the listener's address, so a
// listener must not move or die while a firing can still reach it.
struct Listener {
    std::string name;
    std::vector<std::string>* calls;
    void OnValue(const ValueSignal& s) { calls->push_back(name + ":" + std::to_string(s.Value)); }
    void OnStart() { calls->push_back(name + ":start"); }
};

TEST_F(SignalBusTest, DeliversInSubscriptionOrderWithOrWithoutRecord) {
    bus.DeclareSignal<ValueSignal>();
    Listener a{"a", &calls};
    bus.Subscribe<ValueSignal>(
        [this](const ValueSignal& s) { calls.push_back("l1:" + std::to_string(s.Value)); });
    bus.Subscribe<ValueSignal, &Listener::OnValue>(&a);
    // A handler may leave out the record. It still takes its place in the subscription order, here
    // last.
    bus.Subscribe<ValueSignal>([this] { calls.push_back("l2"); });
    EXPECT_EQ(bus.Fire(ValueSignal{7}), FireResult::Delivered);
    EXPECT_EQ(calls, (std::vector<std::string>{"l1:7", "a:7", "l2"}));
}

TEST_F(SignalBusTest, MemberHandlerIdentityIsInstanceAndMethod) {
    bus.DeclareSignal<ValueSignal>();
    bus.DeclareSignal<StartSignal>();
    Listener a{"a", &calls}, b{"b", &calls};
    bus.Subscribe<ValueSignal, &Listener::OnValue>(&a);
    bus.Subscribe<ValueSignal, &Listener::OnValue>(&b);
    bus.Subscribe<StartSignal, &Listener::OnStart>(&a);

    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's argument.
    EXPECT_TRUE((bus.Unsubscribe<ValueSignal, &Listener::OnValue>(&a)));
    EXPECT_FALSE((bus.Unsubscribe<ValueSignal, &Listener::OnValue>(&a))) << "already removed";
    // The instance alone is not enough to match. b stays subscribed through OnValue, as the "b:1"
    // entry proves afterwards.
    EXPECT_FALSE((bus.Unsubscribe<ValueSignal, &Listener::OnStart>(&b))) << "other method, not subscribed";
    bus.Fire(ValueSignal{1});
    bus.Fire<StartSignal>();
    EXPECT_EQ(calls, (std::vector<std::string>{"b:1", "a:start"}));
}

TEST_F(SignalBusTest, TokensAndScopedSubscriptionsUnsubscribe) {
    bus.DeclareSignal<StartSignal>();
    int token = 0, scoped = 0;
    auto id = bus.Subscribe<StartSignal>([&] { ++token; });
    {
        auto sub = bus.SubscribeScoped<StartSignal>([&] { ++scoped; });
        bus.Fire<StartSignal>();
        EXPECT_TRUE(sub.Active());
    }
    EXPECT_TRUE(bus.Unsubscribe(id));
    EXPECT_FALSE(bus.Unsubscribe(id));
    // NoSubscribers confirms both removals at once: the token's by hand and the scoped one's at
    // the end of its block.
    EXPECT_EQ(bus.Fire<StartSignal>(), FireResult::NoSubscribers);
    EXPECT_EQ(token, 1);
    EXPECT_EQ(scoped, 1);

    // Moving a scoped subscription moves ownership, it does not end it.
    Listener a{"a", &calls};
    engine::ScopedSubscription outer;
    {
        auto inner = bus.SubscribeScoped<StartSignal, &Listener::OnStart>(&a);
        // After the move, inner's destructor must have nothing to release; otherwise the firing
        // after the block would not reach the listener.
        outer = std::move(inner);
    }
    bus.Fire<StartSignal>();
    // Ends the subscription early, so the second firing adds no entry and "a:start" appears just
    // once.
    outer.Reset();
    bus.Fire<StartSignal>();
    EXPECT_EQ(calls, (std::vector<std::string>{"a:start"}));
}

// Removals are marked and squeezed out later; whatever the order of removal (and whether by
// member pair or by token), the rest keep their order and a freed lambda's state goes at once.
TEST_F(SignalBusTest, RemovingManyInAnyOrderKeepsTheRestInOrder) {
    enum class Order { FrontFirst, BackFirst, EveryOther };
    for (const Order order : {Order::FrontFirst, Order::BackFirst, Order::EveryOther}) {
        SignalBus b;
        b.DeclareSignal<StartSignal>();
        std::vector<std::string> seen;
        std::vector<Listener> members;
        // The vector is filled completely before any element's address goes to the bus, because
        // growing it later would move the listeners and leave those addresses dangling.
        for (int i = 0; i < 40; ++i) members.push_back(Listener{"m" + std::to_string(i), &seen});
        std::vector<engine::Subscription> tokens;
        // Each lambda below captures a copy of this pointer. Once the test drops its own, the weak
        // pointer shows whether any lambda's state still exists.
        auto alive = std::make_shared<int>(0);
        std::weak_ptr<int> watch = alive;
        for (int i = 0; i < 40; ++i) {
            b.Subscribe<StartSignal, &Listener::OnStart>(&members[static_cast<std::size_t>(i)]);
            tokens.push_back(
                b.Subscribe<StartSignal>([&seen, i, alive] { seen.push_back("f" + std::to_string(i)); }));
        }
        alive.reset();
        std::vector<int> gone;
        for (int i = 0; i < 40; ++i) {
            if (order == Order::EveryOther && i % 2 == 1) continue;
            // For BackFirst the index is mirrored, so i = 0 removes 39 first. EveryOther skips odd
            // numbers and removes the 20 even ones.
            gone.push_back(order == Order::BackFirst ? 39 - i : i);
        }
        // Cuts 40 removals to 38. Front first leaves 38 and 39, back first leaves 1 and 0.
        if (order != Order::EveryOther) gone.resize(38);  // leave two of each kind
        for (const int i : gone) {
            const bool removed =
                b.Unsubscribe<StartSignal, &Listener::OnStart>(&members[static_cast<std::size_t>(i)]);
            EXPECT_TRUE(removed);
            EXPECT_TRUE(b.Unsubscribe(tokens[static_cast<std::size_t>(i)]));
            // A used token must not match again, even while the removed entry may still occupy a
            // slot in the list.
            EXPECT_FALSE(b.Unsubscribe(tokens[static_cast<std::size_t>(i)]));
        }
        std::vector<std::string> expected;
        for (int i = 0; i < 40; ++i) {
            if (std::find(gone.begin(), gone.end(), i) != gone.end()) continue;
            expected.push_back("m" + std::to_string(i) + ":start");
            expected.push_back("f" + std::to_string(i));
        }
        // A member and a lambda remain for each index kept: 4 entries in the first two orders, 40
        // when every other one goes. Entries only marked as removed must not be counted.
        EXPECT_EQ(b.SubscriberCount<StartSignal>(), expected.size());
        b.Fire<StartSignal>();
        // Members and lambdas were subscribed in turn, so the survivors must come in pairs with
        // rising index, whatever the order of removal.
        EXPECT_EQ(seen, expected);
        // Only the remaining lambdas go here; the members stay subscribed. The bus is still alive
        // at the check below, so the lambdas' state cannot have been released by its destructor.
        for (int i = 0; i < 40; ++i)
            if (std::find(gone.begin(), gone.end(), i) == gone.end())
                b.Unsubscribe(tokens[static_cast<std::size_t>(i)]);
        EXPECT_TRUE(watch.expired()) << "every removed lambda was freed when it was removed";
    }
}

TEST_F(SignalBusTest, ScopedSubscriptionOutlivingItsBusIsHarmless) {
    engine::ScopedSubscription sub;
    {
        SignalBus shortLived;
        shortLived.DeclareSignal<StartSignal>();
        sub = shortLived.SubscribeScoped<StartSignal>([] {});
        EXPECT_TRUE(sub.Active());
    }
    // The handle notices that its bus is gone although nobody told it, which is what makes the
    // Reset below a no-op.
    EXPECT_FALSE(sub.Active());
    sub.Reset();  // must not touch the destroyed bus
}

TEST_F(SignalBusTest, BusesAreIndependent) {
    SignalBus other;
    bus.DeclareSignal<StartSignal>();
    other.DeclareSignal<StartSignal>().OptionalSubscriber();
    int n = 0;
    bus.Subscribe<StartSignal>([&] { ++n; });
    // The handler on the first bus does not count here: a subscription belongs to the bus on which
    // it was made.
    EXPECT_EQ(other.Fire<StartSignal>(), FireResult::NoSubscribers);
    EXPECT_FALSE(other.IsDeclared<ValueSignal>());
    EXPECT_EQ(bus.Fire<StartSignal>(), FireResult::Delivered);
    EXPECT_EQ(n, 1);
}

TEST_F(SignalBusTest, NoSubscriberCases) {
    struct Case {
        const char* what;
        int declare;  // 0 undeclared, 1 plain, 2 optional
        FireResult result;
        // Expected console lines for the single firing of a case: an error for an undeclared type,
        // a warning for a plain one without listeners, and nothing for an optional one.
        int errors, warnings;
    };
    for (const Case& c : {Case{"undeclared", 0, FireResult::Undeclared, 1, 0},
                          Case{"plain", 1, FireResult::NoSubscribers, 0, 1},
                          Case{"optional", 2, FireResult::NoSubscribers, 0, 0}}) {
        SCOPED_TRACE(c.what);
        SignalBus b;
        // The cases share the static console and trace, so both are emptied again before each
        // firing is counted.
        engine::Console::ClearLines();
        engine::Trace::SetCapture(true);
        engine::Trace::ClearLines();
        if (c.declare == 1) b.DeclareSignal<ValueSignal>();
        if (c.declare == 2) b.DeclareSignal<ValueSignal>().OptionalSubscriber();
        EXPECT_EQ(b.Fire(ValueSignal{1}), c.result);
        EXPECT_EQ(CountLevel(engine::LogLevel::Error), c.errors);
        EXPECT_EQ(CountLevel(engine::LogLevel::Warning), c.warnings);
        if (c.errors + c.warnings > 0) {
            EXPECT_TRUE(engine::Console::Contains("ValueSignal"));
        }
        // An undeclared firing is not a firing: nothing but the error line reaches the trace.
        EXPECT_EQ(engine::Trace::Find("signal").size(), c.declare == 0 ? 0u : 1u);
    }
}

TEST_F(SignalBusTest, SubscribersDoNotMakeAnUndeclaredSignalFire) {
    int n = 0;
    // Subscribing before the declaration is accepted and kept: the same handler is called once the
    // type has been declared.
    bus.Subscribe<StartSignal>([&] { ++n; });
    EXPECT_EQ(bus.Fire<StartSignal>(), FireResult::Undeclared);
    EXPECT_EQ(n, 0);
    bus.DeclareSignal<StartSignal>();
    EXPECT_EQ(bus.Fire<StartSignal>(), FireResult::Delivered);
    EXPECT_EQ(n, 1);
}

// Changes to the subscriber list during a firing.
TEST_F(SignalBusTest, HandlerUnsubscribingItselfStillLetsTheRestRun) {
    bus.DeclareSignal<StartSignal>();
    // Declared before the lambda that captures it by reference. The token is assigned when
    // Subscribe returns, in time for the first firing.
    engine::Subscription self;
    self = bus.Subscribe<StartSignal>([&] {
        calls.push_back("self");
        bus.Unsubscribe(self);
    });
    bus.Subscribe<StartSignal>([&] { calls.push_back("next"); });
    bus.Fire<StartSignal>();
    bus.Fire<StartSignal>();
    // The removal happens in the middle of the first firing and must not make the loop skip
    // "next". The second firing reaches "next" alone.
    EXPECT_EQ(calls, (std::vector<std::string>{"self", "next", "next"}));
    EXPECT_EQ(bus.SubscriberCount<StartSignal>(), 1u);
}

TEST_F(SignalBusTest, HandlerUnsubscribingOneNotYetCalledSkipsIt) {
    bus.DeclareSignal<StartSignal>();
    Listener victim{"victim", &calls};
    bus.Subscribe<StartSignal>([&] {
        calls.push_back("first");
        // The victim sits between the two lambdas and its turn has not come yet, so the running
        // firing has to see the removal.
        bus.Unsubscribe<StartSignal, &Listener::OnStart>(&victim);
    });
    bus.Subscribe<StartSignal, &Listener::OnStart>(&victim);
    bus.Subscribe<StartSignal>([&] { calls.push_back("last"); });
    bus.Fire<StartSignal>();
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "last"}));
}

TEST_F(SignalBusTest, HandlerSubscribingNewOneIsCalledFromTheNextFiring) {
    bus.DeclareSignal<StartSignal>();
    int added = 0;
    // Holds the scoped handles; without an owner each new subscription would end as soon as it was
    // made.
    std::vector<engine::ScopedSubscription> subs;
    // Enough additions to move the subscriber list's storage while the caller still runs.
    bus.Subscribe<StartSignal>([&] {
        for (int i = 0; i < 64; ++i) subs.push_back(bus.SubscribeScoped<StartSignal>([&] { ++added; }));
        calls.push_back("adder:" + std::to_string(subs.size()));  // touches its captures after the adds
    });
    bus.Fire<StartSignal>();
    EXPECT_EQ(added, 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"adder:64"}));
    // The adder runs again and subscribes 64 more, but only the first 64 are called, so the count
    // is 64 and not 128.
    bus.Fire<StartSignal>();
    EXPECT_EQ(added, 64);
}

TEST_F(SignalBusTest, NestedFiringOfTheSameTypeCompletesFirst) {
    bus.DeclareSignal<ValueSignal>();
    bus.Subscribe<ValueSignal>([&](const ValueSignal& s) {
        calls.push_back("a" + std::to_string(s.Value));
        // Fires again from inside a handler, but only for value 1, so the nesting stops at one
        // level.
        if (s.Value == 1) bus.Fire(ValueSignal{2});
    });
    engine::Subscription b = bus.Subscribe<ValueSignal>([&](const ValueSignal& s) {
        calls.push_back("b" + std::to_string(s.Value));
        // The inner firing removes b; the outer one must then skip it too.
        if (s.Value == 2) bus.Unsubscribe(b);
    });
    bus.Subscribe<ValueSignal>([&](const ValueSignal& s) { calls.push_back("c" + std::to_string(s.Value)); });
    bus.Fire(ValueSignal{1});
    // a1 starts the inner firing, which runs a2, b2 and c2 to the end. By then b has removed
    // itself, so the outer firing goes straight on to c1 and b1 never appears.
    EXPECT_EQ(calls, (std::vector<std::string>{"a1", "a2", "b2", "c2", "c1"}));
    EXPECT_EQ(bus.SubscriberCount<ValueSignal>(), 2u);
}

TEST_F(SignalBusTest, ScopedSubscriptionDestroyedInsideItsOwnHandler) {
    bus.DeclareSignal<StartSignal>();
    auto holder = std::make_unique<engine::ScopedSubscription>();
    int n = 0;
    *holder = bus.SubscribeScoped<StartSignal>([&] {
        ++n;
        // Destroys the subscription whose handler is running. The bus has to keep the lambda alive
        // until it returns, and the second firing must not find it.
        holder.reset();
    });
    bus.Fire<StartSignal>();
    bus.Fire<StartSignal>();
    EXPECT_EQ(n, 1);
}

TEST_F(SignalBusTest, TraceRecordsEveryFiringWithItsFields) {
    // These types are declared as optional because nothing subscribes to them, which avoids a
    // warning for each firing.
    bus.DeclareSignal<PopupSignal>().OptionalSubscriber();
    bus.DeclareSignal<Holder::CaughtSignal>().OptionalSubscriber();
    bus.DeclareSignal<StartSignal>().OptionalSubscriber();
    bus.DeclareSignal<Unlisted>().OptionalSubscriber();
    bus.DeclareSignal<GlmSignal>().OptionalSubscriber();

    bus.Fire(PopupSignal{});  // trace off: no line later
    engine::Trace::SetCapture(true);
    bus.Fire(PopupSignal{{1, 2, 3}, "Great", {1, 0.5f, 0, 1}, Popup::ScalePop});
    world::Creature ghost{"Ghost (2)"};
    world::Anonymous thing;
    bus.Fire(Holder::CaughtSignal{&ghost, &thing, {4, 5, 6}});
    // Both pointers are null here; the trace has to write null instead of following them.
    bus.Fire(Holder::CaughtSignal{});
    bus.Fire<StartSignal>();
    bus.Fire(Unlisted{});
    bus.Fire(GlmSignal{{1, 2, 3}, {0.25f, 0.5f, 0.75f, 1}});

    const auto lines = engine::Trace::Find("signal");
    // Seven firings were made, but the first came before capture was switched on.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0]["name"], "PopupSignal");
    // Parsed JSON is compared, so the order of the keys does not matter. The fractions used are
    // exact in binary, so the floats can be tested for equality.
    EXPECT_EQ(lines[0]["fields"], nlohmann::json::parse(R"({"WorldPosition":[1.0,2.0,3.0],"Message":"Great",
        "TextColor":[1.0,0.5,0.0,1.0],"PopupAnimation":1})"));
    EXPECT_EQ(lines[1]["name"], "Holder.CaughtSignal");
    EXPECT_EQ(lines[1]["fields"]["Creature"], "Ghost (2)");
    EXPECT_EQ(lines[1]["fields"]["Other"], "world::Anonymous");
    EXPECT_EQ(lines[1]["fields"]["Position"], nlohmann::json::parse("[4.0,5.0,6.0]"));
    EXPECT_TRUE(lines[2]["fields"]["Creature"].is_null());
    EXPECT_EQ(lines[3]["name"], "StartSignal");
    EXPECT_EQ(lines[3]["fields"], nlohmann::json::object());
    EXPECT_EQ(lines[4]["name"], "{anonymous}::Unlisted");
    EXPECT_EQ(lines[5]["fields"],
              nlohmann::json::parse(R"({"Position":[1.0,2.0,3.0],"Colour":[0.25,0.5,0.75,1.0]})"));
}

}  // namespace
