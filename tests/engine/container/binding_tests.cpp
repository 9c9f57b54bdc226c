// Each binding kind resolves the right object for each receiver; identifiers, receiver
// conditions, singles and missing bindings.
#include "fixture.hpp"

namespace ctest {
namespace {
using nlohmann::json;

/// Keys taken from an inactive ancestor.
class KeyUser : public engine::Component, public engine::Injectable {
  public:
    // The name given here is the one the scene JSON uses as "type", and it has to match the name
    // registered in SetUp, or the User object could not be built from the document.
    WF_COMPONENT("CT::KeyUser")
    Keys* keys = nullptr;
    // Resolve hands back a reference and reports a failed search as an error, so a null keys
    // pointer after loading means that Inject did not run to its end.
    void Inject(engine::DiContainer& c) override { keys = &c.Resolve<Keys>(); }
};

// The double braces matter: nlohmann::json turns a list of pairs that each start with a string
// into an object, so Comp("CT::Mesh") gives {"type": "CT::Mesh"} and not an array.
json Comp(const char* type) {
    return {{"type", type}};
}

// Two ghosts under a key holder, keys on an inactive ancestor, a star row with an inactive star.
json LevelScene() {
    // Several tests depend on details of this layout. Hidden stands before Body, so a search that
    // accepted inactive children would stop at the wrong Mesh. Ghost2 carries its own Keys while
    // Ghost1 has to climb to Holder. S3 hangs under S2, so collecting the stars has to go deeper
    // than direct children. Moving or reordering these objects changes what the expectations
    // prove.
    return json::parse(R"({
      "installers": ["CT::LevelInstaller"],
      "objects": [
        {"name": "Hero", "components": [{"type": "CT::Player"}]},
        {"name": "Holder", "components": [{"type": "CT::Keys"}], "children": [
          {"name": "Ghost1", "components": [{"type": "CT::Ghost"}, {"type": "CT::Rotate"}, {"type": "CT::Vision"}],
           "children": [{"name": "Hidden", "active": false, "components": [{"type": "CT::Mesh"}]},
                        {"name": "Body", "components": [{"type": "CT::Mesh"}]}]},
          {"name": "Ghost2",
           "components": [{"type": "CT::Ghost"}, {"type": "CT::Rotate"}, {"type": "CT::Vision"}, {"type": "CT::Keys"}],
           "children": [{"name": "Hidden", "active": false, "components": [{"type": "CT::Mesh"}]},
                        {"name": "Body", "components": [{"type": "CT::Mesh"}]}]}]},
        {"name": "Crypt", "active": false, "components": [{"type": "CT::Keys"}], "children": [
          {"name": "Inner", "children": [{"name": "User", "components": [{"type": "CT::KeyUser"}]}]}]},
        {"name": "Stars", "components": [{"type": "CT::StarRow"}], "children": [
          {"name": "S0", "components": [{"type": "CT::Star", "fields": {"index": 0}}]},
          {"name": "S1", "active": false, "components": [{"type": "CT::Star", "fields": {"index": 1}}]},
          {"name": "S2", "components": [{"type": "CT::Star", "fields": {"index": 2}}], "children": [
            {"name": "S3", "components": [{"type": "CT::Star", "fields": {"index": 3}}]}]}]}
      ]})");
}

class Bindings : public ContainerTest {
  protected:
    // The base SetUp fills the shared registries and creates the engine. KeyUser exists only in
    // this file, so it is added here, before a test loads LevelScene, which refers to it by name.
    void SetUp() override {
        ContainerTest::SetUp();
        engine::ComponentRegistry::Register<KeyUser>("CT::KeyUser");
    }
};

TEST_F(Bindings, EachKindResolvesForItsReceiver) {
    Start();
    engine::Scene& level = Load(LevelScene(), "Level");
    Ghost* g1 = On<Ghost>(level, "Holder/Ghost1");
    Ghost* g2 = On<Ghost>(level, "Holder/Ghost2");
    ASSERT_TRUE(g1 && g2);
    // A failed injection does not make Load throw; it is written to the console as an error.
    // Checking the console first shows the cause before the pointer comparisons fail. The empty()
    // test guards the [0] access, which would be undefined on an empty list.
    EXPECT_FALSE(ErrorContains("Injection failed"))
        << (engine::Console::Lines().empty() ? "" : engine::Console::Lines()[0].text);

    // found in the scene, shared: both ghosts get the scene's one player
    EXPECT_EQ(g1->player, On<Player>(level, "Hero"));
    // Comparing the two ghosts with each other shows that one binding gives both receivers the
    // same object.
    EXPECT_EQ(g2->player, g1->player);
    // on the same object: each ghost gets its own
    EXPECT_EQ(g1->rotate, On<Rotate>(level, "Holder/Ghost1"));
    EXPECT_EQ(g2->rotate, On<Rotate>(level, "Holder/Ghost2"));
    // vision is an engine::Ref, so Get() supplies the raw pointer needed for the comparison.
    EXPECT_EQ(g1->vision.Get(), On<Vision>(level, "Holder/Ghost1"));
    EXPECT_EQ(g2->vision.Get(), On<Vision>(level, "Holder/Ghost2"));
    // in children: the first active one, skipping the inactive child before it
    EXPECT_EQ(g1->mesh, On<Mesh>(level, "Holder/Ghost1/Body"));
    EXPECT_EQ(g2->mesh, On<Mesh>(level, "Holder/Ghost2/Body"));
    // in parents: nearest first (the receiver's own object counts), inactive ones included
    EXPECT_EQ(g1->keys, On<Keys>(level, "Holder"));
    // Holder has Keys too, so this fails if the search starts at the parent instead of at the
    // ghost itself.
    EXPECT_EQ(g2->keys, On<Keys>(level, "Holder/Ghost2"));
    // Neither User nor Inner has Keys, so the search climbs two levels, User to Inner to Crypt,
    // and has to accept an inactive object at the end.
    EXPECT_EQ(On<KeyUser>(level, "Crypt/Inner/User")->keys, On<Keys>(level, "Crypt"));
    // all in children: every implementer, inactive included, in hierarchy order
    std::vector<int> order;
    // Index() returns the number written in the scene for each star, so the list records the order
    // of visiting. Leaving out the inactive S1 would give {0, 2, 3}, and looking only at direct
    // children would give {0, 1, 2}.
    for (IStar* s : On<StarRow>(level, "Stars")->stars) order.push_back(s->Index());
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

// Looking at the player pointer after loading could not tell which step came first. Ghost
// therefore notes inside Awake whether the pointer was already set, and the test reads that note.
TEST_F(Bindings, InjectionHappensBeforeAwake) {
    Start();
    engine::Scene& level = Load(LevelScene(), "Level");
    EXPECT_TRUE(On<Ghost>(level, "Holder/Ghost1")->playerSeenInAwake);
    EXPECT_TRUE(On<Ghost>(level, "Holder/Ghost2")->playerSeenInAwake);
}

TEST_F(Bindings, CopiesMadeAtRunTimeAreInjectedWithTheirOwnSiblings) {
    Start();
    engine::Scene& level = Load(LevelScene(), "Level");
    engine::GameObject* original = level.Find("Holder/Ghost1");
    // The copy is placed under Holder, next to its original, so a sibling or child search that
    // strayed outside the copy would have the original's components within reach.
    engine::GameObject* copy = engine::Instantiate(*original, &level.Find("Holder")->transform());
    ASSERT_NE(copy, nullptr);
    Ghost* g = copy->GetComponent<Ghost>();
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(g->playerSeenInAwake);
    EXPECT_EQ(g->player, On<Player>(level, "Hero"));
    // Pointers merely carried over from the original would still lead to Ghost1's Rotate;
    // comparing with the copy's own component rules that out.
    EXPECT_EQ(g->rotate, copy->GetComponent<Rotate>());
    EXPECT_EQ(g->vision.Get(), copy->GetComponent<Vision>());
    // The lookup starts at the copy's transform, so the Body found is the copy's child and not the
    // one under Ghost1.
    EXPECT_EQ(g->mesh, copy->transform().Find("Body")->gameObject().GetComponent<Mesh>());
}

TEST_F(Bindings, SharedComponentFoundAgainOnceTheOldOneIsGone) {
    // The project context binds a scene component (like the level loader): after a reload
    // it must hand out the new scene's component, not the destroyed one.
    class ProjectFinds : public engine::Installer {
      public:
        void InstallBindings() override { Container().Bind<Player>().FromComponentInHierarchy(); }
    };
    // Registration has to come before Start, because a project installer with an unknown name
    // makes Start throw a LoadError.
    engine::InstallerRegistry::Register<ProjectFinds>("CT::ProjectFinds");
    auto& runtime = Start({{"installers", {"CT::ProjectFinds"}}});
    json scene = {{"objects", {{{"name", "Hero"}, {"components", {Comp("CT::Player")}}}}}};
    engine::Scene& first = Load(scene, "First");
    EXPECT_EQ(&runtime.Project().Container().Resolve<Player>(), On<Player>(first, "Hero"));
    // Load uses single mode by default, so Second replaces First. The reference named first should
    // not be used from here on.
    engine::Scene& second = Load(scene, "Second");
    EXPECT_EQ(&runtime.Project().Container().Resolve<Player>(), On<Player>(second, "Hero"));
}

TEST_F(Bindings, MissingBindingsNameReceiverAndTypeAndTheRestIsStillInjected) {
    Start();
    json doc = LevelScene();
    // The incomplete objects are appended after the complete ones, and Ui comes last, so its
    // injection shows that the earlier failures did not end the pass.
    doc["objects"].push_back({{"name", "N"}, {"components", {Comp("CT::Needy")}}});
    doc["objects"].push_back({{"name", "Lonely"}, {"components", {Comp("CT::Ghost")}}});
    doc["objects"].push_back({{"name", "Ui"}, {"components", {Comp("CT::Hud")}}});
    engine::Scene& level = Load(doc, "Level");
    EXPECT_TRUE(
        ErrorContains("Injection failed: 'CT::Needy' on object 'N' needs 'ctest::Unbound' in context "
                      "'Level': no binding"));
    // Rotate does have a binding here, made by LevelInstaller, but Lonely carries nothing except a
    // Ghost. The error is therefore about an empty search on the object and not about an absent
    // binding, as it is for Needy.
    EXPECT_TRUE(ErrorContains("'CT::Ghost' on object 'Lonely' needs 'ctest::Rotate'"));
    EXPECT_TRUE(ErrorContains("none found on the same object (object 'Lonely')"));
    // the others were injected all the same
    EXPECT_NE(On<Ghost>(level, "Holder/Ghost1")->player, nullptr);
    EXPECT_NE(On<Hud>(level, "Ui")->store, nullptr);
    // outside injection a missing binding throws
    EXPECT_THROW(runtime_->Project().Container().Resolve<Unbound>(), engine::InjectionError);
}

// ---- plain containers --------------------------------------------------------------------------

struct TapInput : engine::Injectable {
    engine::LayerMask selection, object;
    void Inject(engine::DiContainer& c) override {
        // Both fields have the same type, so only the identifier tells the two requests apart.
        selection = c.Resolve<engine::LayerMask>("Selection");
        object = c.Resolve<engine::LayerMask>("Object");
    }
};
struct OtherInput : engine::Injectable {
    engine::LayerMask mask;
    void Inject(engine::DiContainer& c) override { mask = c.Resolve<engine::LayerMask>(); }
};
struct Pull : engine::Injectable {
    float minDistance = 0;
    Store* store = nullptr;
    void Construct(float d, Store* s) {
        minDistance = d;
        store = s;
    }
    // Call works out what to resolve from the parameter types of Construct: a float by value and a
    // Store as a pointer to the bound object.
    void Inject(engine::DiContainer& c) override { c.Call(this, &Pull::Construct); }
};
struct AsksSibling : engine::Injectable {
    // This type is not a component, so there is no scene object on which a sibling could be looked
    // for.
    void Inject(engine::DiContainer& c) override { c.Resolve<Rotate>(); }
};

TEST(PlainContainer, IdentifiersAndReceiverConditions) {
    engine::DiContainer c;
    c.Bind<engine::LayerMask>().WithId("Selection").FromValue({1}).WhenInjectedInto<TapInput>();
    c.Bind<engine::LayerMask>().WithId("Object").FromValue({2}).WhenInjectedInto<TapInput>();
    c.Bind<engine::LayerMask>().FromValue({4});
    TapInput tap;
    OtherInput other;
    c.InjectObject(tap);
    c.InjectObject(other);
    EXPECT_EQ(tap.selection.value, 1u);
    EXPECT_EQ(tap.object.value, 2u);
    // OtherInput asks without an identifier and gets 4. The masks 1 and 2 need both their
    // identifier and a TapInput as receiver, so they do not compete for this request.
    EXPECT_EQ(other.mask.value, 4u);
    // the identified masks are only for TapInput
    EXPECT_FALSE(c.HasBinding<engine::LayerMask>("Selection"));
    // A direct Resolve has no receiver, so the condition on TapInput is not met and the matching
    // identifier alone is not enough.
    EXPECT_THROW(c.Resolve<engine::LayerMask>("Object"), engine::InjectionError);
}

TEST(PlainContainer, ChildOverridesParentAndCallResolvesValuesAndPointers) {
    engine::DiContainer parent;
    parent.Bind<float>().FromValue(1.0f);
    parent.Bind<Store>().AsSingle();
    // The child refers to its parent, so the parent must outlive it; declaring the parent first
    // ensures this, as locals are destroyed in reverse order.
    engine::DiContainer child(&parent);
    child.Bind<float>().FromValue(2.5f);
    Pull fromChild, fromParent;
    child.InjectObject(fromChild);
    parent.InjectObject(fromParent);
    // The child's own float, 2.5, wins over the parent's 1.0. Store is bound only in the parent,
    // so that request passes on to it.
    EXPECT_FLOAT_EQ(fromChild.minDistance, 2.5f);
    EXPECT_FLOAT_EQ(fromParent.minDistance, 1.0f);
    EXPECT_EQ(fromChild.store, fromParent.store);  // one single, made once
    EXPECT_EQ(fromChild.store, &parent.Resolve<Store>());
}

TEST(PlainContainer, ComponentKindsNeedAReceivingComponent) {
    engine::Console::SetEcho(false);
    engine::DiContainer c;
    c.Bind<Rotate>().FromComponentSibling();
    AsksSibling plain;
    try {
        c.InjectObject(plain);
        // FAIL records the failure and returns from the test without throwing, so the catch below
        // does not swallow it.
        FAIL() << "expected an InjectionError";
    } catch (const engine::InjectionError& e) {
        // A plain object is named by its full C++ type, whereas a component appears under its
        // registered name, such as 'CT::Needy'.
        EXPECT_NE(
            std::string(e.what()).find("'ctest::(anonymous namespace)::AsksSibling' needs 'ctest::Rotate'"),
            std::string::npos)
            << e.what();
        EXPECT_NE(std::string(e.what()).find("needs a receiving scene component"), std::string::npos)
            << e.what();
    }
}

struct Left;
struct Right;
struct Left : engine::Injectable {
    Right* right = nullptr;
    void Inject(engine::DiContainer& c) override;
};
struct Right : engine::Injectable {
    Left* left = nullptr;
    void Inject(engine::DiContainer& c) override { left = &c.Resolve<Left>(); }
};
// Defined after Right because it resolves that type, which is only forward declared where Left is
// defined.
void Left::Inject(engine::DiContainer& c) {
    right = &c.Resolve<Right>();
}

struct IGreeter {
    // The virtual destructor also makes the interface polymorphic, which the dynamic_cast to
    // Greeter in the test requires.
    virtual ~IGreeter() = default;
};
struct Greeter : IGreeter, engine::Injectable {
    int injected = 0;
    void Inject(engine::DiContainer&) override { ++injected; }
};

TEST(PlainContainer, SinglesAreMadeOnceInjectedOnceAndCyclesEnd) {
    engine::DiContainer c;
    c.Bind<Left>().AsSingle();
    c.Bind<Right>().AsSingle();
    c.Bind<IGreeter>().AsSingle<Greeter>();
    // Making Left asks for Right, whose Inject asks for Left again. That inner request has to be
    // answered with the Left already made; creating another would repeat the cycle without end.
    Left& left = c.Resolve<Left>();
    ASSERT_NE(left.right, nullptr);
    EXPECT_EQ(left.right->left, &left);
    IGreeter& g = c.Resolve<IGreeter>();
    EXPECT_EQ(&c.Resolve<IGreeter>(), &g);
    // Two requests through the interface have been made by now, so a count of 1 shows that the
    // second neither created nor injected the object again.
    EXPECT_EQ(dynamic_cast<Greeter&>(g).injected, 1);
}

}  // namespace
}  // namespace ctest
