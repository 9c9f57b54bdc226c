// The container-driven steps (initialise, tick, late tick, dispose) and factories.
#include "fixture.hpp"

namespace ctest {
namespace {
using nlohmann::json;

// Checks that objects bound in a container are driven by the engine's frame and that bound
// factories make injected products. Driven objects write their step and number to the shared
// Log(), and the tests compare that log with exact sequences, so the binding order in
// DrivenInstaller fixes the expected text. Installers and components are registered under a string
// name before the JSON that uses the name is loaded, and Start() comes before Load(). The factory
// half runs from installer to container to Spawner, whose factories then make monsters in the
// scene and plain heroes.
class ICounter {
  public:
    virtual ~ICounter() = default;
    virtual int Ticks() const = 0;
};

/// A plain object driven by the container; N names it in the log.
template <int N>
class Driven : public ICounter,
               public engine::IInitializable,
               public engine::ITickable,
               public engine::ILateTickable,
               public engine::IDisposable {
  public:
    void Initialize() override { Log().push_back("Initialize" + std::to_string(N)); }
    void Tick() override {
        ++ticks_;
        Log().push_back("Tick" + std::to_string(N));
    }
    void LateTick() override { Log().push_back("LateTick" + std::to_string(N)); }
    void Dispose() override { Log().push_back("Dispose" + std::to_string(N)); }
    int Ticks() const override { return ticks_; }

  private:
    int ticks_ = 0;
};

class DrivenInstaller : public engine::Installer {
  public:
    void InstallBindings() override {
        // Bound under its own type as well as its interfaces, since the test resolves both
        // Driven<1> and ICounter. Driven<2> is bound by interfaces alone; it is seen just through
        // the log, where coming second here makes it tick second and be disposed first.
        Container().BindInterfacesAndSelfTo<Driven<1>, ICounter>().AsSingle();
        Container().BindInterfacesTo<Driven<2>>().AsSingle();
    }
};

class Lifecycle : public ContainerTest {
  protected:
    void SetUp() override {
        ContainerTest::SetUp();
        engine::InstallerRegistry::Register<DrivenInstaller>("CT::DrivenInstaller");
    }
    static json Scene() {
        return {{"installers", {"CT::DrivenInstaller"}},
                {"objects", {{{"name", "P"}, {"components", {{{"type", "CT::Probe"}}}}}}}};
    }
};

TEST_F(Lifecycle, InitialiseBeforeTheFirstUpdateTickEachFrameDisposeOnUnload) {
    auto& runtime = Start();
    engine::Scene& scene = Load(Scene(), "Level");
    EXPECT_EQ(Log(), (std::vector<std::string>{"Awake"}));
    engine_->Step();
    // Within a frame the container's ticks follow the components' Update, and its late ticks
    // follow LateUpdate. The second Step() gives the same list without the Initialize entries, as
    // those run once.
    EXPECT_EQ(Log(), (std::vector<std::string>{"Awake", "Initialize1", "Initialize2", "Update", "Tick1",
                                               "Tick2", "LateUpdate", "LateTick1", "LateTick2"}));
    Log().clear();
    engine_->Step();
    EXPECT_EQ(Log(),
              (std::vector<std::string>{"Update", "Tick1", "Tick2", "LateUpdate", "LateTick1", "LateTick2"}));

    // one object behind the class and its interface
    auto& c = runtime.ContextOf(scene)->Container();
    EXPECT_EQ(static_cast<ICounter*>(&c.Resolve<Driven<1>>()), &c.Resolve<ICounter>());
    EXPECT_EQ(c.Resolve<ICounter>().Ticks(), 2);

    // unloading disposes (in reverse order) before the scene's components go
    Log().clear();
    Load(json::object(), "Next");
    EXPECT_EQ(Log(), (std::vector<std::string>{"Dispose2", "Dispose1", "OnDisable"}));
    Log().clear();
    engine_->Step();
    EXPECT_TRUE(Log().empty());
}

TEST_F(Lifecycle, ProjectObjectsLiveUntilTheRuntimeEnds) {
    // Passing the installer to Start() binds the objects for the project instead of one scene, so
    // the two loads below neither dispose them nor build new ones.
    Start({{"installers", {"CT::DrivenInstaller"}}});
    engine_->Step();
    Load(json::object(), "A");
    Load(json::object(), "B");
    engine_->Step();
    EXPECT_EQ(std::count(Log().begin(), Log().end(), "Tick1"), 2);
    EXPECT_EQ(std::count(Log().begin(), Log().end(), "Dispose1"), 0);
    runtime_.reset();
    // Disposal runs in reverse, Dispose2 and then Dispose1, so the first object bound leaves the
    // last entry.
    EXPECT_EQ(Log().back(), "Dispose1");
}

// ---- factories ----------------------------------------------------------------------------------

class ISpawnable {
  public:
    virtual ~ISpawnable() = default;
    virtual Store* UsedStore() const = 0;
};
class SceneMonster : public engine::Component, public engine::Injectable, public ISpawnable {
  public:
    WF_COMPONENT("CT::SceneMonster")
    Store* store = nullptr;
    bool storeSeenInAwake = false;
    void Inject(engine::DiContainer& c) override { store = &c.Resolve<Store>(); }
    Store* UsedStore() const override { return store; }

  protected:
    // Records the order of injection and waking: if Awake ran before Inject, store would still be
    // null and this would stay false.
    void Awake() override { storeSeenInAwake = store != nullptr; }
};
// The product type is the interface, so this factory can't choose a class itself; the binding in
// FactoryInstaller supplies SceneMonster.
class SpawnableFactory : public engine::Factory<ISpawnable> {};

class Hero : public engine::Injectable {
  public:
    explicit Hero(float healSpeed) : healSpeed_(healSpeed) {}
    void Inject(engine::DiContainer& c) override { store = &c.Resolve<Store>(); }
    float HealSpeed() const { return healSpeed_; }
    Store* store = nullptr;
    // The last template argument is the product and the one before it is Create()'s parameter, so
    // Create(5.0f) passes 5 to Hero's constructor.
    class Factory : public engine::Factory<float, Hero> {};

  private:
    float healSpeed_;
};

class Spawner : public engine::Component, public engine::Injectable {
  public:
    WF_COMPONENT("CT::Spawner")
    SpawnableFactory* monsters = nullptr;
    Hero::Factory* heroes = nullptr;
    void Construct(SpawnableFactory& m, Hero::Factory& h) {
        monsters = &m;
        heroes = &h;
    }
    void Inject(engine::DiContainer& c) override { c.Call(this, &Spawner::Construct); }
};

class FactoryInstaller : public engine::Installer {
  public:
    void InstallBindings() override {
        Container()
            .BindFactory<SpawnableFactory>()
            .FromNewComponentOnNewGameObject<SceneMonster>()
            .UnderTransformGroup("Enemies");
        Container().BindFactory<Hero::Factory>();
    }
};

TEST_F(Lifecycle, FactoriesMakeInjectedProducts) {
    engine::ComponentRegistry::Register<SceneMonster>("CT::SceneMonster");
    engine::ComponentRegistry::Register<Spawner>("CT::Spawner");
    engine::InstallerRegistry::Register<FactoryInstaller>("CT::FactoryInstaller");
    auto& runtime = Start();
    engine::Scene& level = Load({{"installers", {"CT::FactoryInstaller"}},
                                 {"objects", {{{"name", "S"}, {"components", {{{"type", "CT::Spawner"}}}}}}}},
                                "Level");
    Spawner* spawner = On<Spawner>(level, "S");
    ASSERT_TRUE(spawner->monsters && spawner->heroes);
    // FactoryInstaller binds no Store. The products get this one from the project's container,
    // which the pointer comparisons below confirm.
    Store* store = &runtime.Project().Container().Resolve<Store>();

    // a new scene object per product, under one group object, injected before its Awake
    ISpawnable* a = spawner->monsters->Create();
    ISpawnable* b = spawner->monsters->Create();
    auto* ma = dynamic_cast<SceneMonster*>(a);
    auto* mb = dynamic_cast<SceneMonster*>(b);
    ASSERT_TRUE(ma && mb);
    EXPECT_NE(&ma->gameObject(), &mb->gameObject());
    engine::GameObject* group = level.Find("Enemies");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->transform().ChildCount(), 2u);
    EXPECT_EQ(ma->transform().Parent(), &group->transform());
    EXPECT_EQ(ma->gameObject().GetScene(), &level);
    EXPECT_TRUE(ma->gameObject().ActiveInHierarchy());
    EXPECT_TRUE(ma->storeSeenInAwake);
    EXPECT_EQ(a->UsedStore(), store);

    // with a parameter: the value reaches the product, which is injected too
    Hero* hero = spawner->heroes->Create(5.0f);
    EXPECT_FLOAT_EQ(hero->HealSpeed(), 5.0f);
    EXPECT_EQ(hero->store, store);
    EXPECT_NE(spawner->heroes->Create(1.0f), hero);
}

TEST(Factories, AnUnboundFactoryOrOneWithAnAbstractProductSaysSo) {
    SpawnableFactory unbound;
    // Built by hand, the factory has no container or binding behind it, so Create() must throw
    // rather than return null.
    EXPECT_THROW(unbound.Create(), engine::InjectionError);
    engine::DiContainer c;
    c.BindFactory<SpawnableFactory>();  // the product is an interface: nothing to make by default
    try {
        c.Resolve<SpawnableFactory>().Create();
        FAIL() << "expected an InjectionError";
    } catch (const engine::InjectionError& e) {
        // The text holds the full type name, so moving or renaming ISpawnable, or a compiler that
        // spells unnamed namespaces differently, changes what must be matched.
        EXPECT_NE(std::string(e.what()).find("factory of 'ctest::(anonymous namespace)::ISpawnable'"),
                  std::string::npos)
            << e.what();
    }
}

}  // namespace
}  // namespace ctest
