// Single-instance helpers: the singleton base, the service locator and the one-per-name object.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "Corvane/Lite/AntiPattern/OnlyOneInstanceOfThisObject.hpp"
#include "Corvane/Lite/AntiPattern/ServiceLocator.hpp"
#include "Corvane/Lite/AntiPattern/SingletonComponent.hpp"
#include "Corvane/Lite/FrameworkComponents.hpp"
#include "engine/console.hpp"
#include "engine/engine.hpp"
#include "engine/paths.hpp"
#include "engine/scene.hpp"

using namespace Corvane::Lite::AntiPattern;
using nlohmann::json;
namespace fs = std::filesystem;

// Each test uses its own singleton types: their instance and quit flag live for the process.
namespace antipattern_test {
struct Music : SingletonComponent<Music> {};
struct Radio : SingletonComponent<Radio> {};
// Overrides only the strategy, so a second Lamp takes its whole game object with it, where Radio
// keeps the default and loses just the component.
struct Lamp : SingletonComponent<Lamp> {
  protected:
    DestroyStrategy MultipleInstanceDestroyStrategy() const override { return DestroyStrategy::SceneObject; }
};
// Opts out of persistence: the instance belongs to the scene it was made in and goes when that
// scene is unloaded.
struct LevelTimer : SingletonComponent<LevelTimer> {
  protected:
    bool IsPersistent() const override { return false; }
};
// Kept for the quit test alone. Once the quit notification has gone out, Instance() makes no new
// object of this type, which would break any other test using it in the same process.
struct Shutdown : SingletonComponent<Shutdown> {};
struct Marker : engine::Component {};

struct IClock {
    virtual ~IClock() = default;
    virtual int Now() const = 0;
};
struct Clock : IClock {
    explicit Clock(int t) : t_(t) {}
    int Now() const override { return t_; }
    int t_;
};
}  // namespace antipattern_test

using namespace antipattern_test;

namespace {
class AntiPattern : public ::testing::Test {
  protected:
    engine::Engine eng;
    void SetUp() override {
        engine::Console::SetEcho(false);
        engine::Console::ClearLines();
        // The scenes in these tests name components by type string, so the types must be
        // registered before a scene that uses them is loaded.
        Corvane::Lite::RegisterFrameworkComponents();
        engine::Paths::SetAssetsPath(fs::path(WF_SOURCE_DIR) /
                                     "tests/com.corvane.framework-lite/Runtime/assets");
        // Read again after the asset path is set, so the list comes from the test assets and
        // LoadNow("Audio") can find its scene.
        engine::BuildList::Reload();
        // A Single load replaces whatever scene an earlier test left active, so each test starts
        // in an empty "Level".
        LoadEmpty("Level");
    }
    static void LoadEmpty(const char* name) {
        engine::SceneManager::LoadFromJson(json{{"objects", json::array()}}, name,
                                           engine::LoadSceneMode::Single);
    }
    static int LiveObjectsNamed(const std::string& name) {
        std::vector<engine::GameObject*> all;
        engine::SceneManager::AllObjects(all);
        int n = 0;
        // AllObjects also covers objects kept across scene loads. One marked for destruction can
        // stay listed until the frame ends, so it is left out. The condition adds 1 or 0 to the
        // count.
        for (auto* o : all) n += o->Name() == name && !o->IsDestroying();
        return n;
    }
};
}  // namespace

TEST_F(AntiPattern, SingletonInstanceIsMadeOnDemandAndSurvivesSceneLoads) {
    Music* music = Music::Instance();
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(music->gameObject().Name(), "<antipattern_test::Music>");
    EXPECT_EQ(Music::Instance(), music);
    // A Ref turns false once its target is destroyed, so it can be asked after the scene load,
    // when a raw pointer might dangle.
    engine::Ref<Music> ref(music);
    LoadEmpty("Next");
    eng.Step();
    ASSERT_TRUE(ref) << "persistent by default";
    EXPECT_EQ(Music::Instance(), ref.Get());
    EXPECT_EQ(LiveObjectsNamed("<antipattern_test::Music>"), 1);

    // a non-persistent one goes with its scene, and the next read makes a fresh one
    engine::Ref<LevelTimer> timer(LevelTimer::Instance());
    LoadEmpty("Other");
    // No frame is stepped before this check: a Single load destroys the old scene's objects within
    // the call.
    EXPECT_FALSE(timer);
    LevelTimer* fresh = LevelTimer::Instance();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->gameObject().GetScene(), engine::SceneManager::GetActiveScene());
    EXPECT_TRUE(engine::Console::Lines().empty());
}

TEST_F(AntiPattern, SurplusSingletonRemovesItsComponentOrItsObjectQuietly) {
    // Order decides who wins: the first Radio added becomes the instance and the one on RadioB is
    // surplus. RadioB gets its Marker first, so there is another component whose survival can be
    // checked.
    auto& first = engine::CreateObject("RadioA").AddComponent<Radio>();
    engine::GameObject& second = engine::CreateObject("RadioB");
    second.AddComponent<Marker>();
    engine::Ref<Radio> surplus(&second.AddComponent<Radio>());

    engine::CreateObject("LampA").AddComponent<Lamp>();
    engine::GameObject& lampB = engine::CreateObject("LampB");
    // The Ref is needed because the Lamp strategy destroys the object itself; the plain reference
    // lampB must not be used after the frame below.
    engine::Ref<engine::GameObject> lampBRef(&lampB);
    lampB.AddComponent<Lamp>();
    eng.Step();

    EXPECT_EQ(Radio::Instance(), &first);
    EXPECT_FALSE(surplus) << "the default strategy removes the surplus component";
    // ASSERT guards the next line, which uses the reference to RadioB and would read a dead object
    // if the whole object had been removed.
    ASSERT_EQ(LiveObjectsNamed("RadioB"), 1) << "and leaves its object alive";
    EXPECT_NE(second.GetComponent<Marker>(), nullptr) << "with its other components";

    EXPECT_FALSE(lampBRef) << "the scene-object strategy removes the whole object";
    EXPECT_EQ(Lamp::Instance()->gameObject().Name(), "LampA");
    EXPECT_TRUE(engine::Console::Lines().empty()) << "surplus instances are removed without a report";
}

TEST_F(AntiPattern, SingletonMakesNothingAfterTheApplicationQuits) {
    // The instance has to exist before the quit, since the test first checks that it is still
    // returned and only then that no replacement is made.
    engine::Ref<Shutdown> existing(Shutdown::Instance());
    eng.Quit();
    eng.Step();  // the quit notification goes out at the end of this frame
    EXPECT_EQ(Shutdown::Instance(), existing.Get()) << "an instance that still exists is returned";

    // Removes the object without waiting for a frame, so the next Instance() call finds none. Code
    // that runs during shutdown must therefore expect a null result.
    engine::DestroyImmediate(&existing->gameObject());
    EXPECT_EQ(Shutdown::Instance(), nullptr);
    EXPECT_EQ(LiveObjectsNamed("<antipattern_test::Shutdown>"), 0) << "nothing is made during shutdown";
}

TEST_F(AntiPattern, ServiceLocatorKeepsTheFirstRegistrationAndFindsByExactType) {
    ServiceLocator locator;
    auto clock = std::make_shared<Clock>(1);
    locator.RegisterService<Clock>(clock);
    locator.RegisterService<Clock>(std::make_shared<Clock>(2));
    ASSERT_EQ(engine::Console::Lines().size(), 1u);
    EXPECT_EQ(engine::Console::Lines()[0].level, engine::LogLevel::Warning);
    EXPECT_EQ(engine::Console::Lines()[0].text,
              "Service of type antipattern_test::Clock already registered!");

    std::shared_ptr<Clock> found;
    ASSERT_TRUE(locator.TryGetService(found));
    EXPECT_EQ(found, clock) << "the first registration stays";

    engine::Console::ClearLines();
    // Starts out pointing at a clock so the test can tell that a failed lookup clears the output
    // pointer instead of leaving the old value in it.
    std::shared_ptr<IClock> byInterface = std::make_shared<Clock>(3);
    EXPECT_FALSE(locator.TryGetService(byInterface))
        << "a concrete registration is not found under its interface";
    EXPECT_EQ(byInterface, nullptr);
    ASSERT_EQ(engine::Console::Lines().size(), 1u);
    EXPECT_EQ(engine::Console::Lines()[0].level, engine::LogLevel::Warning);
    EXPECT_EQ(engine::Console::Lines()[0].text, "Service of type antipattern_test::IClock not found!");

    // Registering under the interface makes an entry separate from the Clock one, so there is no
    // clash and the lookup returns this clock, with 4.
    locator.RegisterService<IClock>(std::make_shared<Clock>(4));
    ASSERT_TRUE(locator.TryGetService(byInterface));
    EXPECT_EQ(byInterface->Now(), 4);

    EXPECT_EQ(&ServiceLocator::Instance(), &ServiceLocator::Instance());
}

TEST_F(AntiPattern, IndestructibleListHoldsEachObjectOnce) {
    ServiceLocator locator;
    auto a = std::make_shared<int>(1);
    // Entries are added as shared pointers but looked up and removed by raw address. Adding the
    // same address twice leaves one entry, so a single removal is enough.
    locator.AddToIndestructible(a);
    locator.AddToIndestructible(a);
    EXPECT_TRUE(locator.IsIndestructible(a.get()));
    locator.RemoveFromNonDestroyable(a.get());
    EXPECT_FALSE(locator.IsIndestructible(a.get())) << "added twice, held once";
    locator.RemoveFromNonDestroyable(a.get());  // not there: nothing happens
}

TEST_F(AntiPattern, OnlyTheFirstObjectOfANameIsKeptAcrossSceneLoads) {
    engine::SceneManager::LoadNow("Audio");
    engine::GameObject* first = engine::SceneManager::GetActiveScene()->Find("Audio");
    ASSERT_NE(first, nullptr);
    engine::Ref<engine::GameObject> firstRef(first);
    // Without this the first object would go with its scene during the second load, and the new
    // one would take over the name, as the Ambience test shows.
    engine::DontDestroyOnLoad(first);

    engine::SceneManager::LoadNow("Audio");
    // The search covers the active scene only, so it finds the new object and not the persistent
    // one of the same name. The new object is already marked for destruction here, but its Ref
    // stays valid until the frame below has run.
    engine::GameObject* second = engine::SceneManager::GetActiveScene()->Find("Audio");
    ASSERT_NE(second, nullptr);
    engine::Ref<engine::GameObject> secondRef(second);
    EXPECT_TRUE(second->IsDestroying()) << "destroyed on creation";
    eng.Step();
    EXPECT_FALSE(secondRef);
    EXPECT_TRUE(firstRef);
    EXPECT_EQ(LiveObjectsNamed("Audio"), 1);

    // two in one scene: only the first stays
    engine::SceneManager::LoadFromJson(json::parse(R"({"objects": [
        {"name": "Music", "components": [{"type": "Corvane::Lite::AntiPattern::OnlyOneInstanceOfThisObject"}]},
        {"name": "Music", "components": [{"type": "Corvane::Lite::AntiPattern::OnlyOneInstanceOfThisObject"}]}]})"),
                                       "Twice", engine::LoadSceneMode::Single);
    eng.Step();
    EXPECT_EQ(LiveObjectsNamed("Music"), 1);
}

TEST_F(AntiPattern, ANameWhoseObjectWasDestroyedIsTakenByTheNextOne) {
    engine::SceneManager::LoadFromJson(json::parse(R"({"objects": [
        {"name": "Ambience", "components": [{"type": "Corvane::Lite::AntiPattern::OnlyOneInstanceOfThisObject"}]}]})"),
                                       "First", engine::LoadSceneMode::Single);
    engine::Ref<engine::GameObject> first(engine::SceneManager::GetActiveScene()->Find("Ambience"));
    ASSERT_TRUE(first);
    // Loaded with no frame in between, so the old Ambience is unloaded and the new one made in the
    // same call. The saved entry for the name then refers to a destroyed object and must not count
    // as taken.
    engine::SceneManager::LoadFromJson(json::parse(R"({"objects": [
        {"name": "Ambience", "components": [{"type": "Corvane::Lite::AntiPattern::OnlyOneInstanceOfThisObject"}]}]})"),
                                       "Second", engine::LoadSceneMode::Single);
    eng.Step();
    EXPECT_FALSE(first) << "unloaded with its scene";
    EXPECT_EQ(LiveObjectsNamed("Ambience"), 1) << "the game keeps one, not none";
    // The saved entry must now refer to the new object. at() throws if the name has no entry,
    // which GoogleTest reports as a failure.
    EXPECT_EQ(OnlyOneInstanceOfThisObject::SavedInstances().at("Ambience").Get(),
              engine::SceneManager::GetActiveScene()->Find("Ambience"));
}
