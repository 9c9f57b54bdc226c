// The lifecycle order: which callbacks run, in what order, for each change.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "engine/console.hpp"
#include "engine/time.hpp"
#include "probe.hpp"

using namespace engine;
using test::Log;
using test::Probe;

namespace {
// Pins down the order of component callbacks as objects are activated, disabled, destroyed or
// unloaded. Test components append to one shared log; where order matters, a test clears it, makes
// a change or runs Step(), and compares the exact sequence, so a forgotten clear leaves wake-up
// entries in the result. A Step() runs pending Start calls, then updates, then late updates, and
// carries out waiting destroys last. Ref handles show whether a target is still alive, which raw
// references can't tell. The later tests give the update walks components that are skipped,
// disabled, re-enabled or destroyed.
struct Lifecycle : ::testing::Test {
    Engine engine;
    void SetUp() override {
        Console::SetEcho(false);
        test::RegisterTestComponents();
        Log().clear();
        scene = &SceneManager::LoadFromJson(nlohmann::json{{"objects", nlohmann::json::array()}}, "Empty");
    }
    // The label and enabled flag are set before attaching, because attaching to an active object
    // runs OnValidate, Awake and OnEnable at once. With AddComponent the probe would log those
    // before its label was set. Ownership goes to the object through the moved pointer, and the
    // returned reference stays good until the probe is destroyed.
    Probe& Add(GameObject& o, const std::string& label, bool enabled = true) {
        auto p = std::make_unique<Probe>();
        p->label = label;
        p->SetEnabled(enabled);
        return static_cast<Probe&>(o.AttachComponent(std::move(p)));
    }
    Scene* scene = nullptr;
};
}  // namespace

TEST_F(Lifecycle, OrderOfCallbacksForEachChange) {
    struct Case {
        const char* what;
        std::function<void(Lifecycle&, GameObject& parent, GameObject& child, Probe& a, Probe& b, Probe& c)>
            act;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"first frame starts every enabled component before any update",
         [](auto& f, auto&, auto&, auto&, auto&, auto&) { f.engine.Step(); },
         {"a.Start", "b.Start", "c.Start", "a.Update", "b.Update", "c.Update", "a.LateUpdate", "b.LateUpdate",
          "c.LateUpdate"}},
        {"disabling a component runs only its OnDisable",
         [](auto&, auto&, auto&, auto& a, auto&, auto&) { a.SetEnabled(false); },
         {"a.OnDisable"}},
        {"deactivating a parent disables parent and child components, pre-order",
         [](auto&, auto& parent, auto&, auto&, auto&, auto&) { parent.SetActive(false); },
         {"a.OnDisable", "b.OnDisable", "c.OnDisable"}},
        {"deactivating an already inactive child's parent touches nobody else twice",
         [](auto&, auto& parent, auto& child, auto&, auto&, auto&) {
             // Switching the child off first logs c.OnDisable on its own, so the parent's change
             // must reach a and b and pass over c.
             child.SetActive(false);
             parent.SetActive(false);
         },
         {"c.OnDisable", "a.OnDisable", "b.OnDisable"}},
        {"reactivating runs OnEnable again but never Awake",
         [](auto&, auto& parent, auto&, auto&, auto&, auto&) {
             parent.SetActive(false);
             test::Log().clear();
             parent.SetActive(true);
         },
         {"a.OnEnable", "b.OnEnable", "c.OnEnable"}},
        {"destroy waits for the end of the frame, then OnDisable and OnDestroy, pre-order",
         [](auto& f, auto& parent, auto&, auto&, auto&, auto&) {
             Destroy(&parent);
             // The marker splits the log at the request: nothing from the teardown may come before
             // it, and the objects still get a full frame first.
             test::Log().push_back("asked");
             f.engine.Step();
         },
         {"asked", "a.Start", "b.Start", "c.Start", "a.Update", "b.Update", "c.Update", "a.LateUpdate",
          "b.LateUpdate", "c.LateUpdate", "a.OnDisable", "b.OnDisable", "c.OnDisable", "a.OnDestroy",
          "b.OnDestroy", "c.OnDestroy"}},
        {"destroying one component leaves its siblings alone",
         [](auto&, auto&, auto&, auto&, auto& b, auto&) { DestroyImmediate(&b); },
         {"b.OnDisable", "b.OnDestroy"}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.what);
        GameObject& parent = CreateObject("Parent");
        GameObject& child = CreateObject("Child", &parent.transform());
        Probe& a = Add(parent, "a");
        Probe& b = Add(parent, "b");
        Probe& c = Add(child, "c");
        Log().clear();
        tc.act(*this, parent, child, a, b, c);
        EXPECT_EQ(Log(), tc.expected);
        // Clears the scene for the next case. The object is looked up again by name because the
        // destroy case has already freed it, leaving parent dangling.
        DestroyImmediate(SceneManager::GetActiveScene()->Find("Parent"));
    }
}

// Awake depends on the object being active, while OnEnable and Start also need the component
// enabled. So q wakes with its object but starts in the second Step(), after it has been enabled.
TEST_F(Lifecycle, AwakeRunsWhenFirstActiveAndDisabledComponentsWaitForStart) {
    GameObject& o = CreateObject("Sleeper");
    o.SetActive(false);
    Log().clear();
    Probe& p = Add(o, "p");
    Probe& q = Add(o, "q", false);
    EXPECT_TRUE(test::Only({"Awake", "OnEnable"}).empty()) << "an inactive object wakes nobody";
    o.SetActive(true);
    EXPECT_EQ(test::Only({"Awake", "OnEnable"}),
              (std::vector<std::string>{"p.Awake", "p.OnEnable", "q.Awake"}));
    Log().clear();
    engine.Step();
    EXPECT_EQ(test::Only({"Start"}), std::vector<std::string>{"p.Start"});
    q.SetEnabled(true);
    Log().clear();
    engine.Step();
    // q's Start comes before p's Update although p is ahead in order: a frame finishes its starts
    // before it updates anyone.
    EXPECT_EQ(test::Only({"Start", "Update"}), (std::vector<std::string>{"q.Start", "p.Update", "q.Update"}));
    (void)p;
}

TEST_F(Lifecycle, HandlesReadNullOnceTheTargetIsGone) {
    GameObject& ghost = CreateObject("Ghost");
    GameObject& eye = CreateObject("Eye", &ghost.transform());
    Probe& p = Add(eye, "p");
    std::vector<Ref<GameObject>> roster{Ref<GameObject>(&ghost), Ref<GameObject>(&eye)};
    Ref<Probe> probe(&p);
    Ref<Component> asBase(&p);
    Ref<Transform> eyeTransform(&eye.transform());

    Destroy(&ghost);
    EXPECT_TRUE(roster[0]) << "still there until the end of the frame";
    engine.Step();
    for (const auto& r : roster) EXPECT_FALSE(r);
    EXPECT_FALSE(probe);
    EXPECT_FALSE(asBase);
    EXPECT_FALSE(eyeTransform);

    // a new object taking the freed slot is not mistaken for the old one
    GameObject& other = CreateObject("Other");
    EXPECT_FALSE(roster[0]);
    EXPECT_NE(roster[0].Get(), &other);
}

TEST_F(Lifecycle, DestroyFromInsideOwnCallbackIsDeferredNotUndefined) {
    struct SelfDestroyer : Component {
        void Update() override {
            // Even DestroyImmediate waits here, because the object's own Update is on the stack:
            // the next line still runs on a live component. By the end of the Step() the handle
            // reads null.
            DestroyImmediate(&gameObject());
            Log().push_back("still running");
        }
    };
    GameObject& o = CreateObject("Doomed");
    o.AddComponent<SelfDestroyer>();
    Ref<GameObject> h(&o);
    Log().clear();
    engine.Step();
    EXPECT_EQ(Log(), std::vector<std::string>{"still running"});
    EXPECT_FALSE(h);
}

// A teardown lists the dying subtree before the OnDisable callbacks; what they change in the
// hierarchy must still count: an object moved out lives on, one created inside goes too.
TEST_F(Lifecycle, DestroyFollowsTheHierarchyOnDisableLeftBehind) {
    struct Rearranger : Component {
        std::function<void()> act;
        void OnDisable() override {
            if (act) act();
        }
    };
    GameObject& root = CreateObject("Root");
    GameObject& keep = CreateObject("Keep", &root.transform());
    Add(keep, "keep");
    GameObject& other = CreateObject("Other");
    Ref<GameObject> created;
    auto& hook = root.AddComponent<Rearranger>();
    // Root's OnDisable comes before its children's, so Keep is moved out before its own turn and
    // logs neither callback. Late is made under a root already being torn down, and is then
    // disabled and destroyed with it.
    hook.act = [&] {
        keep.transform().SetParent(&other.transform());
        GameObject& late = CreateObject("Late", &root.transform());
        Add(late, "late");
        created.Reset(&late);
    };
    Ref<GameObject> rootRef(&root), keepRef(&keep);
    Log().clear();
    DestroyImmediate(&root);
    EXPECT_FALSE(rootRef);
    EXPECT_FALSE(created) << "created under the dying object during its OnDisable";
    ASSERT_TRUE(keepRef) << "moved out of the dying subtree during its OnDisable";
    EXPECT_EQ(keep.transform().Parent(), &other.transform());
    EXPECT_EQ(test::Only({"OnDisable", "OnDestroy"}),
              (std::vector<std::string>{"late.OnDisable", "late.OnDestroy"}));
}

// A teardown's callbacks may destroy other members of the dying tree at once: each is torn
// down exactly once, and the teardown walks on over what is left without touching freed objects.
TEST_F(Lifecycle, DestroyImmediateOfTheDyingTreeFromItsOwnCallbacks) {
    struct Killer : Component {
        std::function<void()> onDisable, onDestroy;
        void OnDisable() override {
            if (onDisable) onDisable();
        }
        void OnDestroy() override {
            if (onDestroy) onDestroy();
        }
    };
    // The two rounds strike at different stages. Disables of the whole tree come before its
    // destroys, so in the second round the victims have had OnDisable already and must not get it
    // twice; in the first they have had neither callback.
    for (const bool fromDestroy : {false, true}) {
        SCOPED_TRACE(fromDestroy ? "from OnDestroy" : "from OnDisable");
        GameObject& root = CreateObject("Root");
        std::vector<Ref<GameObject>> kids;
        for (int i = 0; i < 24; ++i) {
            GameObject& k = CreateObject("Kid" + std::to_string(i), &root.transform());
            CreateObject("Grandkid", &k.transform());
            Add(k, "kid" + std::to_string(i));
            kids.emplace_back(&k);
        }
        // Sits on the second child, so kid0 has been passed and the victims are still ahead when
        // it acts.
        auto& killer = kids[1]->AddComponent<Killer>();
        auto act = [&kids] {
            // later siblings, far enough on that a walk reading ahead would already have met them
            for (int i : {5, 9, 12, 20})
                if (GameObject* k = kids[static_cast<std::size_t>(i)].Get()) DestroyImmediate(k);
        };
        (fromDestroy ? killer.onDestroy : killer.onDisable) = act;
        Ref<GameObject> rootRef(&root);
        Log().clear();
        DestroyImmediate(&root);
        EXPECT_FALSE(rootRef);
        for (const auto& k : kids) EXPECT_FALSE(k);
        // Each label must appear once per callback: 24 kids with two callbacks make 48 checks. A
        // count of 0 means the walk missed a kid, 2 that it was torn down twice.
        for (int i = 0; i < 24; ++i)
            for (const char* callback : {".OnDisable", ".OnDestroy"})
                EXPECT_EQ(std::count(Log().begin(), Log().end(), "kid" + std::to_string(i) + callback), 1)
                    << i << callback;
    }
}

TEST_F(Lifecycle, AnUnloadingSceneRootMayDestroyAnotherRootAtOnce) {
    struct Killer : Component {
        Ref<GameObject> victim;
        void OnDisable() override {
            if (GameObject* v = victim.Get()) DestroyImmediate(v);
        }
    };
    GameObject& first = CreateObject("First");
    GameObject& second = CreateObject("Second");
    Add(second, "second");
    // Loading with Single unloads both roots. First goes first and destroys Second in the middle
    // of the walk over the roots, so the unload must then pass over a root that no longer exists.
    // The log, fed by Second's probe alone, shows one teardown.
    first.AddComponent<Killer>().victim.Reset(&second);
    Ref<GameObject> firstRef(&first), secondRef(&second);
    Log().clear();
    SceneManager::LoadFromJson(nlohmann::json{{"objects", nlohmann::json::array()}}, "Next",
                               LoadSceneMode::Single);
    EXPECT_FALSE(firstRef);
    EXPECT_FALSE(secondRef);
    EXPECT_EQ(Log(), (std::vector<std::string>{"second.OnDisable", "second.OnDestroy"}));
}

TEST_F(Lifecycle, ComponentsAddedDuringUpdateStartNextFrame) {
    struct Spawner : Component {
        bool done = false;
        void Update() override {
            // Adds one probe and then stops; without the flag every Update would attach another,
            // and the second frame's log would hold a new probe's wake-up too.
            if (done) return;
            done = true;
            auto p = std::make_unique<Probe>();
            p->label = "late";
            gameObject().AttachComponent(std::move(p));
        }
    };
    GameObject& o = CreateObject("Spawner");
    o.AddComponent<Spawner>();
    Log().clear();
    engine.Step();
    EXPECT_EQ(Log(), (std::vector<std::string>{"late.OnValidate", "late.Awake", "late.OnEnable"}))
        << "a component added mid-frame wakes at once but is not updated before it started";
    Log().clear();
    engine.Step();
    EXPECT_EQ(Log(), (std::vector<std::string>{"late.Start", "late.Update", "late.LateUpdate"}));
}

TEST_F(Lifecycle, EachCallbackReachesTheComponentsThatOverrideItInOrderAcrossChanges) {
    // Components leave a callback's walk once seen not to override it; what does override it
    // must keep running in start order through disables, re-enables and destroys.
    struct UpdateOnly : Component {
        std::string label;
        void Update() override { Log().push_back(label + ".Update"); }
    };
    struct LateAndFixed : Component {
        std::string label;
        void LateUpdate() override { Log().push_back(label + ".LateUpdate"); }
        void FixedUpdate() override { Log().push_back(label + ".FixedUpdate"); }
    };
    struct Quiet : Component {};
    GameObject& o = CreateObject("O");
    auto& a = o.AddComponent<UpdateOnly>();
    a.label = "a";
    // The fifty idle components sit between a and b, so dropping them closes a large gap in the
    // middle of the walk, where a mistake in moving entries would disturb the order.
    for (int i = 0; i < 50; ++i) o.AddComponent<Quiet>();
    auto& b = o.AddComponent<LateAndFixed>();
    b.label = "b";
    auto& c = o.AddComponent<UpdateOnly>();
    c.label = "c";
    // Gives one fixed step per frame: frames last 1/60 s, so a Step() brings b a single
    // FixedUpdate.
    Time::SetFixedDeltaTime(1.0f / 60.0f);
    engine.Run(2);
    auto frame = [&] {
        Log().clear();
        engine.Step();
        return test::Only({"Update", "LateUpdate", "FixedUpdate"});
    };
    EXPECT_EQ(frame(), (std::vector<std::string>{"b.FixedUpdate", "a.Update", "c.Update", "b.LateUpdate"}));
    a.SetEnabled(false);
    EXPECT_EQ(frame(), (std::vector<std::string>{"b.FixedUpdate", "c.Update", "b.LateUpdate"}));
    a.SetEnabled(true);  // back at the end of the walk, as any re-enabled component
    b.SetEnabled(false);
    b.SetEnabled(true);
    EXPECT_EQ(frame(), (std::vector<std::string>{"b.FixedUpdate", "c.Update", "a.Update", "b.LateUpdate"}));
    Destroy(&c);
    // Destroy waits for the end of the frame, so c still updates in this one; its log is thrown
    // away and the next is compared.
    frame();
    EXPECT_EQ(frame(), (std::vector<std::string>{"b.FixedUpdate", "a.Update", "b.LateUpdate"}));
}

TEST_F(Lifecycle, AComponentPassedOverInLateUpdateKeepsItsPlaceInTheOrder) {
    struct Late : Component {
        std::string label;
        void LateUpdate() override { Log().push_back(label + ".LateUpdate"); }
        void Skip(bool skip) { SkipLateUpdate(skip); }
    };
    GameObject& o = CreateObject("O");
    auto add = [&](const char* label) -> Late& {
        auto& l = o.AddComponent<Late>();
        l.label = label;
        return l;
    };
    Late& a = add("a");
    Late& b = add("b");
    Late& c = add("c");
    add("d");
    b.Skip(true);  // asked before its first frame: it never joins the walk's calls
    auto frame = [&] {
        Log().clear();
        engine.Step();
        return test::Only({"LateUpdate"});
    };
    using Calls = std::vector<std::string>;
    EXPECT_EQ(frame(), (Calls{"a.LateUpdate", "c.LateUpdate", "d.LateUpdate"}));
    Destroy(&a);  // the hole it leaves is squeezed out: b's wish moves with it
    frame();
    // With a gone, positions shift down by one. If the wish stayed with the position instead of b,
    // c would be skipped here and b would run.
    EXPECT_EQ(frame(), (Calls{"c.LateUpdate", "d.LateUpdate"}));
    b.Skip(false);
    EXPECT_EQ(frame(), (Calls{"b.LateUpdate", "c.LateUpdate", "d.LateUpdate"})) << "back in its own place";
    // Skipped and then re-enabled, c moves to the end of the order while it makes no calls. That
    // shows once the wish is lifted: the last frame runs b, d, c, not b, c, d.
    c.Skip(true);
    c.SetEnabled(false);
    c.SetEnabled(true);
    EXPECT_EQ(frame(), (Calls{"b.LateUpdate", "d.LateUpdate"})) << "the wish holds across disable and enable";
    c.Skip(false);
    EXPECT_EQ(frame(), (Calls{"b.LateUpdate", "d.LateUpdate", "c.LateUpdate"}));
}

TEST_F(Lifecycle, AComponentPassedOverInUpdateKeepsItsPlaceAndItsOtherCallbacks) {
    struct Both : Component {
        std::string label;
        void Update() override { Log().push_back(label + ".Update"); }
        void LateUpdate() override { Log().push_back(label + ".LateUpdate"); }
        void Skip(bool skip) { SkipUpdate(skip); }
    };
    GameObject& o = CreateObject("O");
    Both& a = o.AddComponent<Both>();
    a.label = "a";
    Both& b = o.AddComponent<Both>();
    b.label = "b";
    auto frame = [&] {
        Log().clear();
        engine.Step();
        return test::Only({"Update", "LateUpdate"});
    };
    using Calls = std::vector<std::string>;
    // The wish covers Update alone: a still gets its LateUpdate, and lifting the wish puts a back
    // ahead of b.
    a.Skip(true);
    EXPECT_EQ(frame(), (Calls{"b.Update", "a.LateUpdate", "b.LateUpdate"}));
    a.Skip(false);
    EXPECT_EQ(frame(), (Calls{"a.Update", "b.Update", "a.LateUpdate", "b.LateUpdate"}));
}

TEST_F(Lifecycle, GetComponentAnswersFollowAddsAndDestroys) {
    struct Base : Component {};
    struct Derived : Base {};
    GameObject& o = CreateObject("O");
    // Asking before anything is added makes the lookup miss once, so the next lookup tests whether
    // that answer is given up when Derived arrives.
    EXPECT_EQ(o.GetComponent<Base>(), nullptr);
    auto& d = o.AddComponent<Derived>();
    EXPECT_EQ(o.GetComponent<Base>(), &d) << "a remembered miss is forgotten when a component comes";
    EXPECT_EQ(o.GetComponent<Derived>(), &d);
    auto& second = o.AddComponent<Base>();
    EXPECT_EQ(o.GetComponent<Base>(), &d) << "the first match still wins";
    // Destroy just marks d here; it is freed in the Step() below. Lookups must pass over it from
    // this moment, so Base falls to second and Derived has no match.
    Destroy(&d);
    EXPECT_EQ(o.GetComponent<Base>(), &second) << "a component being destroyed is not found";
    EXPECT_EQ(o.GetComponent<Derived>(), nullptr);
    engine.Step();
    DestroyImmediate(&second);
    EXPECT_EQ(o.GetComponent<Base>(), nullptr);
    EXPECT_EQ(o.GetComponent<Transform>(), &o.transform());
}
