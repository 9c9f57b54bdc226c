// Scenes as data: loading semantics, references, templates, copies and load errors.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "engine/console.hpp"
#include "engine/paths.hpp"
#include "engine/trace.hpp"
#include "probe.hpp"

using namespace engine;
using test::Log;
using test::Probe;

namespace {
struct Scenes : ::testing::Test {
    Engine engine;
    void SetUp() override {
        Console::SetEcho(false);
        // Console lines and the probe log are shared by the whole process, so leftovers from an
        // earlier test could satisfy or spoil a check in this one.
        Console::ClearLines();
        test::RegisterTestComponents();
        Paths::SetAssetsPath(std::filesystem::path(WF_SOURCE_DIR) / "tests/engine/core/assets");
        BuildList::Reload();
        Log().clear();
    }
    // A missing scene, object or component gives null, so callers assert on the result before they
    // use it.
    static Probe* ProbeOn(const char* scene, const char* path) {
        Scene* s = SceneManager::GetSceneByName(scene);
        GameObject* o = s ? s->Find(path) : nullptr;
        return o ? o->GetComponent<Probe>() : nullptr;
    }
};

// Asks for a scene load from inside Update, as game code does.
struct Loader : Component {
    std::function<void()> action;
    void Update() override {
        if (action) {
            // The action is moved to a local and the member cleared before the call, so it runs
            // once, and it may set a new action or have this component destroyed without ending
            // the closure that is running. The explicit null is needed because a moved-from
            // std::function has no specified state.
            auto a = std::move(action);
            action = nullptr;
            a();
        }
    }
};
}  // namespace

TEST_F(Scenes, FieldsAndReferencesResolveFromTheFile) {
    // LoadNow() finishes before it returns, so the scene can be inspected without stepping a
    // frame.
    SceneManager::LoadNow("1");
    Probe* one = ProbeOn("1", "Level");
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->value, 7);
    EXPECT_FLOAT_EQ(one->speed, 1.5f) << "unset fields keep the constructor default";
    ASSERT_TRUE(one->target);
    EXPECT_EQ(one->target->Name(), "Player");
    EXPECT_EQ(one->target->Layer(), 8);
    EXPECT_TRUE(one->target->CompareTag("Player"));
    ASSERT_EQ(one->points.size(), 2u);
    EXPECT_EQ(one->points[0]->gameObject().Name(), "Source");
    EXPECT_EQ(one->points[0]->LossyScale(), glm::vec3(2.0f));
    ASSERT_TRUE(one->buddy) << "a reference may point at an inactive object";
    EXPECT_EQ(one->buddy->label, "helper");
    // The reference resolves although Awake has not run, so code that follows one can meet a
    // component that is not set up yet.
    EXPECT_FALSE(one->buddy->IsAwake());
    EXPECT_EQ(one->spawn.name, "Ghost");
    const GameObject* player = one->target.Get();
    EXPECT_NEAR(player->transform().Forward().x, 1.0f, 1e-5f) << "yaw 90 turns +z to +x";

    Probe* placed = ProbeOn("1", "PlacedGhost");
    ASSERT_NE(placed, nullptr);
    // The instance takes the template's data first and the scene's own field values on top of it.
    EXPECT_EQ(placed->value, 42) << "overrides apply to the template instance";
    EXPECT_EQ(placed->target->Name(), "Eye") << "template-relative references point into the instance";
    EXPECT_TRUE(placed->target->transform().IsChildOf(&placed->transform()));
    EXPECT_EQ(SceneManager::GetActiveScene()->Installers(), std::vector<std::string>{"LevelInstaller"});
}

TEST_F(Scenes, LoadRequestedDuringAFrameTakesEffectAfterIt) {
    SceneManager::LoadNow("Boot");
    GameObject* manager = SceneManager::GetActiveScene()->Find("Manager");
    // The handle turns false when the object goes. The raw pointer and the loader reference below
    // dangle after the step and must not be used then.
    Ref<GameObject> old(manager);
    std::string activeDuringFrame;
    auto& loader = manager->AddComponent<Loader>();
    loader.action = [&] {
        SceneManager::LoadScene("2");
        // The name is read after the request and inside the same Update, which shows that
        // LoadScene() only queues the change.
        activeDuringFrame = SceneManager::GetActiveScene()->Name();
    };
    engine.Step();
    EXPECT_EQ(activeDuringFrame, "Boot");
    EXPECT_EQ(SceneManager::GetActiveScene()->Name(), "2");
    EXPECT_EQ(SceneManager::SceneCount(), 1) << "single mode replaces every loaded scene";
    EXPECT_FALSE(old);
    // Log entries are a label, a dot and a callback name, so comparing the two positions compares
    // the order in which the callbacks ran.
    auto destroyedBoot = std::find(Log().begin(), Log().end(), "boot.OnDestroy");
    auto awokeTwo = std::find(Log().begin(), Log().end(), "two.Awake");
    EXPECT_LT(destroyedBoot, awokeTwo) << "the old scene goes before the new one wakes";
}

TEST_F(Scenes, AdditiveBackgroundLoadWithHeldActivation) {
    Trace::SetCapture(true);
    // Earlier lines are dropped before the first load because the checks below count the
    // scene_load entries: index 0 is scene "2" and index 1 is "UI".
    Trace::ClearLines();
    SceneManager::LoadNow("2");
    auto op = SceneManager::LoadSceneAsync("UI", LoadSceneMode::Additive);
    ASSERT_TRUE(op);
    // With activation held, the load stops at a progress of 0.9 however many frames pass, and the
    // scene cannot be found by name until the hold is lifted.
    op->SetAllowSceneActivation(false);
    engine.Run(5);
    EXPECT_EQ(SceneManager::GetSceneByName("UI"), nullptr);
    EXPECT_FLOAT_EQ(op->Progress(), 0.9f);
    EXPECT_FALSE(op->IsDone());
    bool completed = false;
    // The callback is registered while the operation is still held, and the single step after the
    // release activates the scene and calls it.
    op->OnCompleted([&] { completed = true; });
    op->SetAllowSceneActivation(true);
    engine.Step();
    ASSERT_NE(SceneManager::GetSceneByName("UI"), nullptr);
    EXPECT_TRUE(op->IsDone());
    EXPECT_TRUE(completed);
    EXPECT_EQ(SceneManager::SceneCount(), 2);
    EXPECT_EQ(SceneManager::GetActiveScene()->Name(), "2") << "additive loads leave the active scene";
    auto loads = Trace::Find("scene_load");
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_EQ(loads[1]["name"], "UI");
    EXPECT_EQ(loads[1]["fields"]["mode"], "additive");

    // unload then reload in the same frame, as the level manager does
    auto& loader = SceneManager::GetActiveScene()->Find("Two")->AddComponent<Loader>();
    loader.action = [] {
        SceneManager::UnloadSceneAsync("UI");
        SceneManager::LoadSceneAsync("UI", LoadSceneMode::Additive);
    };
    // The step runs the loader's Update and then carries out the unload. The load asked for in
    // that same Update shows only after the next step, so code that swaps a scene this way has one
    // frame boundary without it.
    engine.Step();
    EXPECT_EQ(SceneManager::GetSceneByName("UI"), nullptr) << "unloaded at the end of the frame";
    engine.Step();
    EXPECT_NE(SceneManager::GetSceneByName("UI"), nullptr) << "reloaded a frame later";
    Trace::Close();
}

TEST_F(Scenes, PersistentObjectsSurviveSingleLoads) {
    SceneManager::LoadNow("Boot");
    GameObject& keeper = CreateObject("Keeper");
    DontDestroyOnLoad(&keeper);
    // A handle shows whether the object outlived the load; a raw pointer would look the same
    // either way.
    Ref<GameObject> h(&keeper);
    SceneManager::LoadScene("2");
    engine.Step();
    EXPECT_TRUE(h);
    // Survival comes with a change of scene: the object now belongs to the persistent scene, not
    // to the one that was replaced or to the new one.
    EXPECT_EQ(h->GetScene(), &SceneManager::PersistentScene());
}

TEST_F(Scenes, BadFilesAreRefusedWithTheirPlaceAndLeaveNothingBehind) {
    SceneManager::LoadNow("2");
    // The baseline is taken after scene "2" is loaded, so its own objects are included and a
    // handle left over by a failed load raises the count.
    const auto liveBefore = HandleTable::LiveCount();
    struct Case {
        const char* doc;
        // Each fragment must appear in the message: where the fault is, and what is wrong there.
        std::vector<const char*> mentions;
    };
    // The large numbers are chosen to look valid if cut down: 4294967305 is 2^32 + 9 and would
    // wrap to layer 9, and 4294967297 would wrap to the value 1. 1e300 fits a double but not a
    // float, so it has to be refused when it is narrowed.
    const std::vector<Case> cases = {
        {R"({"objects": [{"name": "A", "components": [{"type": "Nope"}]}]})",
         {"object 'A'", "unknown component type \"Nope\""}},
        {R"({"objects": [{"name": "A", "components": [{"type": "Test::Probe", "fields": {"valu": 1}}]}]})",
         {"object 'A'", "Test::Probe", "field 'valu'", "unknown field"}},
        {R"({"objects": [{"name": "A", "components": [{"type": "Test::Probe", "fields": {"value": "x"}}]}]})",
         {"field 'value'", "expected a number"}},
        {R"({"objects": [{"name": "A", "components": [{"type": "Test::Probe", "fields": {"value": 1.5}}]}]})",
         {"field 'value'", "whole number"}},
        {R"({"objects": [{"name": "A", "children": [{"name": "B", "components": [{"type": "Test::Probe", "fields": {"target": {"ref": "Gone"}}}]}]}]})",
         {"object 'A/B'", "field 'target'", "\"Gone\" does not resolve"}},
        {R"({"objects": [{"name": "A"}, {"name": "B", "components": [{"type": "Test::Probe", "fields": {"buddy": {"ref": "A"}}}]}]})",
         {"field 'buddy'", "no component"}},
        {R"({"objects": [{"name": "A", "layer": 40}]})", {"object 'A'", "layer"}},
        {R"({"objects": [{"name": "A", "colour": 1}]})", {"unknown member \"colour\""}},
        {R"({"objects": [{"name": "A", "template": "Missing"}]})", {"template \"Missing\" not found"}},
        {R"({"objekts": []})", {"unknown top-level member"}},
        // wrong value types and numbers out of range are load errors, never a crash or a wrap
        {R"({"objects": [{"name": 5}]})", {"object '(root)'", "name", "must be a string"}},
        {R"({"objects": [{"name": "A", "layer": 4294967305}]})", {"object 'A'", "layer", "0..31"}},
        {R"({"objects": [{"name": "A", "components": [{"type": "Test::Probe", "fields": {"value": 4294967297}}]}]})",
         {"field 'value'", "out of range"}},
        {R"({"objects": [{"name": "A", "components": [{"type": "Test::Probe", "fields": {"speed": 1e300}}]}]})",
         {"field 'speed'", "out of range"}},
        {R"({"objects": [{"name": "A", "position": [0, 1e300, 0]}]})", {"object 'A'", "out of range"}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.doc);
        try {
            // The texts are all well-formed JSON, so parse() succeeds and the error comes from the
            // loader. The second argument is the name the message must give as its source.
            SceneManager::LoadFromJson(nlohmann::json::parse(tc.doc), "bad.json");
            ADD_FAILURE() << "loaded";
        } catch (const LoadError& e) {
            const std::string msg = e.what();
            EXPECT_NE(msg.find("bad.json"), std::string::npos) << msg;
            for (const char* m : tc.mentions) EXPECT_NE(msg.find(m), std::string::npos) << msg;
        }
        // Scene "2" is still the one loaded scene, so a document is refused before it replaces
        // anything.
        EXPECT_EQ(SceneManager::SceneCount(), 1);
        EXPECT_EQ(HandleTable::LiveCount(), liveBefore) << "no half-loaded object stays";
    }
    // The log was emptied in SetUp(), so the one Awake is that of the probe in scene "2".
    EXPECT_TRUE(test::Only({"Awake"}).size() == 1) << "nothing of a bad file woke up";

    // a bad file reached through a frame-time load is reported and the running scene stays
    SceneManager::LoadScene("Broken");
    // The step returns normally: a queued load has no caller waiting for an exception, so its
    // error goes to the console.
    engine.Step();
    EXPECT_EQ(SceneManager::GetActiveScene()->Name(), "2");
    EXPECT_TRUE(Console::Contains("Broken.json"));
    EXPECT_TRUE(Console::Contains("\"Nowhere\" does not resolve"));
}

TEST_F(Scenes, FilesTooDeepOrWithNumbersBeyondADoubleAreLoadErrors) {
    // The process id keeps test processes running side by side from writing to the same files.
    const auto dir = std::filesystem::temp_directory_path() / ("wf-scene-deep-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string children = R"({"name": "A"})";
    // The text grows from the inside out, and each pass adds an object and an array, so 300 passes
    // open about 600 containers.
    for (int i = 0; i < 300; ++i) children = R"({"name": "A", "children": [)" + children + "]}";
    // These brackets are never closed, yet the expected error is about depth, so the bound has to
    // act while the text is being read and not after a complete parse.
    std::string arrays(100000, '[');
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"objects": [{"name": "A", "position": [0, 1e999, 0]}]})", "not valid JSON"},
        {R"({"objects": [)" + children + "]}", "nested deeper"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Test::Probe", "fields": {"label": )" +
             arrays + "}]}]}",
         "nested deeper"},
        // a template that includes itself, directly or through another, names the chain
        {R"({"objects": [{"name": "A", "template": "Loop"}]})",
         "template \"Loop\" includes itself (Loop -> Loop)"},
        {R"({"objects": [{"name": "A", "template": "LoopA"}]})", "(LoopA -> LoopB -> LoopA)"},
    };
    for (const auto& [doc, mention] : cases) {
        const auto file = dir / "Deep.json";
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the loader opens it.
        std::ofstream(file) << doc;
        try {
            SceneManager::LoadFromFile(file, LoadSceneMode::Additive);
            ADD_FAILURE() << "loaded";
        } catch (const LoadError& e) {
            // The template cycles are checked only for the chain they name; the other cases must
            // also give the path of the file being loaded.
            if (doc.find("Loop") == std::string::npos) {
                EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
            }
            EXPECT_NE(std::string(e.what()).find(mention), std::string::npos) << e.what();
        }
    }
    // The bound is met exactly where the text passes it: a field value inside 256 open
    // containers (6 of them the scene's own) is read, one level deeper is refused; an empty
    // array counts from where it opens.
    const auto labelled = [](int levels, const char* innermost) {
        return R"({"objects": [{"name": "A", "components": [{"type": "Test::Probe", "fields": {"label": )" +
               std::string(levels, '[') + innermost + std::string(levels, ']') + "}}]}]}";
    };
    // A label cannot be an array, so even the documents within the bound fail to load; the flag
    // tells which error is expected. With the scene's 6 containers, 250 arrays make 256 around the
    // 0 and 251 make 257. With nothing inside, the innermost of 251 arrays sits within 256 and
    // passes, while that of 252 does not.
    const struct {
        std::string doc;
        bool tooDeep;
    } bounds[] = {{labelled(250, "0"), false},
                  {labelled(251, "0"), true},
                  {labelled(251, ""), false},
                  {labelled(252, ""), true},
                  // a syntax error before the bound is reported as such
                  {labelled(10, "0,,") + std::string(300, '['), false}};
    for (const auto& b : bounds) {
        const auto file = dir / "Bound.json";
        std::ofstream(file) << b.doc;
        try {
            SceneManager::LoadFromFile(file, LoadSceneMode::Additive);
            ADD_FAILURE() << "loaded";
        } catch (const LoadError& e) {
            // Both directions are checked: a document that is too deep must say so, and one that
            // is not must fail for another reason.
            EXPECT_EQ(std::string(e.what()).find("nested deeper") != std::string::npos, b.tooDeep)
                << e.what();
        }
    }
    // objects nested past the bound through a document built in memory are refused too
    nlohmann::json deep = {{"name", "A"}};
    for (int i = 0; i < 300; ++i) deep = {{"name", "A"}, {"children", nlohmann::json::array({deep})}};
    // This document never passes through the text reader, so the depth has to be limited when
    // objects are built from it as well.
    EXPECT_THROW(SceneManager::LoadFromJson({{"objects", {deep}}}, "deep.json"), LoadError);
    // No load in this test succeeded, so a count of 0 also shows that failed additive loads leave
    // no scene behind.
    EXPECT_EQ(SceneManager::SceneCount(), 0);
    std::filesystem::remove_all(dir);
}

TEST_F(Scenes, CopiesOfTemplatesAndLiveObjects) {
    SceneManager::LoadNow("2");
    // glm::quat takes w first, so these values are the identity rotation.
    GameObject* ghost = Instantiate(Template{"Ghost"}, glm::vec3(3, 0, 0), glm::quat(1, 0, 0, 0));
    ASSERT_NE(ghost, nullptr);
    EXPECT_EQ(ghost->transform().Position(), glm::vec3(3, 0, 0));
    Probe* p = ghost->GetComponent<Probe>();
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->IsAwake());
    // The template's reference must lead to the Eye under this very instance, so the expected
    // object is looked up from the instance's own transform.
    EXPECT_EQ(p->target.Get(),
              ghost->transform().Find("Eye") ? &ghost->transform().Find("Eye")->gameObject() : nullptr);

    // Changing the live value tells a copy of the object from a second instance of its template.
    p->value = 99;
    GameObject* copy = Instantiate(*ghost);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Name(), "Ghost(Clone)");
    Probe* q = copy->GetComponent<Probe>();
    EXPECT_EQ(q->value, 99) << "a copy takes current values";
    ASSERT_TRUE(q->target);
    // Had the reference been copied as it stood, it would still point at the Eye of the first
    // ghost, and changes made through the copy would reach the original.
    EXPECT_TRUE(q->target->transform().IsChildOf(&copy->transform()))
        << "internal references point at the copy";
    EXPECT_EQ(copy->transform().Position(), glm::vec3(3, 0, 0));

    // An unknown template gives null and a console line instead of the LoadError that a scene file
    // naming one raises, so callers have to check the result.
    EXPECT_EQ(Instantiate(Template{"NoSuchThing"}), nullptr);
    EXPECT_TRUE(Console::Contains("NoSuchThing"));
}
