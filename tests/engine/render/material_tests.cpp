// Shared materials, per-renderer instances, property blocks, material files and tweens.
#include <filesystem>
#include <fstream>

#include "engine/paths.hpp"
#include "engine/serialize.hpp"
#include "fixture.hpp"

using namespace engine;
using rendertest::RenderTest;

namespace {
// Compares all four channels, alpha included, each within 1e-5. Two colours with the same red,
// green and blue but different opacity are therefore not the same.
bool Same(const Color& a, const Color& b) {
    return std::abs(a.r - b.r) < 1e-5f && std::abs(a.g - b.g) < 1e-5f && std::abs(a.b - b.b) < 1e-5f &&
           std::abs(a.a - b.a) < 1e-5f;
}
// ResolvedColor takes a property id, not a name. The id is worked out once, before any test body
// runs, and shared by the tests below.
const int kColor = PropertyId("_Color");
}  // namespace

// Three renderers start on one asset and then part ways: A takes an instance, B stays on the asset
// throughout, and C gets property blocks. The steps build on each other, so B is the control that
// shows what the asset itself holds at each point.
TEST_F(RenderTest, SharedMaterialInstanceAndPropertyBlock) {
    auto shared = MakeMaterial("Wall", Color::red);
    MeshRenderer& a = MakeRenderer("A", shared);
    MeshRenderer& b = MakeRenderer("B", shared);
    MeshRenderer& c = MakeRenderer("C", shared);

    // changing the shared asset changes every renderer without an instance
    shared->SetMainColor(Color::green);
    for (MeshRenderer* r : {&a, &b, &c})
        EXPECT_TRUE(Same(r->ResolvedColor(kColor), Color::green)) << r->Name();

    // GetMaterial makes an instance once; it changes only its renderer
    Material* inst = a.GetMaterial();
    // An ASSERT, since a null here would crash the lines below that dereference the pointer.
    ASSERT_NE(inst, nullptr);
    EXPECT_NE(inst, shared.get());
    EXPECT_EQ(a.GetMaterial(), inst) << "the same instance on every later ask";
    EXPECT_TRUE(inst->IsInstance());
    EXPECT_EQ(inst->Name(), "Wall (Instance)");
    EXPECT_EQ(a.SharedMaterial().get(), inst) << "the slot now holds the instance";
    // Written through the pointer from the first GetMaterial call. A turns blue, while B and the
    // asset keep the green set earlier.
    inst->SetMainColor(Color::blue);
    EXPECT_TRUE(Same(a.ResolvedColor(kColor), Color::blue));
    EXPECT_TRUE(Same(b.ResolvedColor(kColor), Color::green));
    EXPECT_TRUE(Same(shared->MainColor(), Color::green));

    // the instance no longer follows the asset
    shared->SetMainColor(Color::white);
    // The instance took its values when it was made, so white written to the asset reaches B but
    // leaves A blue.
    EXPECT_TRUE(Same(a.ResolvedColor(kColor), Color::blue));
    EXPECT_TRUE(Same(b.ResolvedColor(kColor), Color::white));

    // a property block overrides its renderer only and leaves the asset alone
    MaterialPropertyBlock block;
    // GetPropertyBlock fills the caller's block. Nothing has been set on C yet, so it comes back
    // empty.
    c.GetPropertyBlock(block);
    EXPECT_TRUE(block.IsEmpty());
    block.SetColor("_Color", Color::yellow);
    block.SetFloat("_Outline", 0.25f);
    // With no slot index the block covers the whole renderer.
    c.SetPropertyBlock(block);
    EXPECT_TRUE(Same(c.ResolvedColor(kColor), Color::yellow));
    // The test never sets _Outline on the material, so the 0.25 comes from the block.
    EXPECT_FLOAT_EQ(c.ResolvedFloat(PropertyId("_Outline")), 0.25f);
    EXPECT_TRUE(Same(b.ResolvedColor(kColor), Color::white));
    EXPECT_TRUE(Same(shared->MainColor(), Color::white));
    // Overriding through a block makes no instance: C still points at the shared asset and would
    // follow later changes to properties the block does not hold.
    EXPECT_FALSE(c.HasInstance());

    // a slot block wins over the renderer-wide block; other properties fall through to the material
    MaterialPropertyBlock slot;
    slot.SetColor("_Color", Color::cyan);
    c.SetPropertyBlock(slot, 0);
    EXPECT_TRUE(Same(c.ResolvedColor(kColor), Color::cyan));
    // The slot block holds only _Color, so _Outline is still found in the renderer-wide block. The
    // lookup goes property by property; setting a slot block does not hide the whole renderer-wide
    // one.
    EXPECT_FLOAT_EQ(c.ResolvedFloat(PropertyId("_Outline")), 0.25f);
}

TEST_F(RenderTest, SecondMaterialSlotIsIndependent) {
    auto body = MakeMaterial("Body", Color::white);
    auto stripe = MakeMaterial("Stripe", Color::black);
    MeshRenderer& r = MakeRenderer("Stage", body);
    // The renderer has one material so far. Setting index 1 grows the list to two slots.
    r.SetSharedMaterial(stripe, 1);
    ASSERT_EQ(r.MaterialCount(), 2u);
    // GetMaterial makes an instance for slot 1 alone: slot 0 reports no instance, and the Stripe
    // asset stays black.
    r.GetMaterial(1)->SetMainColor(Color::magenta);
    EXPECT_TRUE(Same(r.ResolvedColor(kColor, 0), Color::white));
    EXPECT_TRUE(Same(r.ResolvedColor(kColor, 1), Color::magenta));
    EXPECT_FALSE(r.HasInstance(0));
    EXPECT_TRUE(Same(stripe->MainColor(), Color::black));
    // Index 2 is one past the last slot. Asking for it gives null and does not grow the list,
    // unlike SetSharedMaterial above.
    EXPECT_EQ(r.GetMaterial(2), nullptr) << "no such slot";
}

// Points the global assets path at a temporary folder, so tests can write their own material files
// and load them by name through the normal cache.
class MaterialFiles : public RenderTest {
  protected:
    // The old assets path must be saved before it is replaced. The process id in the folder name
    // keeps test processes running at the same time apart; tests within one process reuse the same
    // name, which is why TearDown deletes the folder.
    void SetUp() override {
        RenderTest::SetUp();
        saved_ = Paths::AssetsPath();
        dir_ = std::filesystem::temp_directory_path() / ("wf_render_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_ / "Materials");
        Paths::SetAssetsPath(dir_);
    }
    // Undoes SetUp in reverse: the global path is put back before the folder it pointed to is
    // deleted, and the base class cleans up last.
    void TearDown() override {
        Paths::SetAssetsPath(saved_);
        std::filesystem::remove_all(dir_);
        RenderTest::TearDown();
    }
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file, so a Load on the next line sees the full text. Writing an existing name replaces its
    // content.
    void Write(const std::string& name, const std::string& text) {
        std::ofstream(dir_ / "Materials" / (name + ".json")) << text;
    }
    std::filesystem::path saved_, dir_;
};

TEST_F(MaterialFiles, LoadsOnceAndShares) {
    Write("Ghost",
          R"({"shader": "Transparent", "colors": {"_Color": [1, 1, 1, 0.5], "_OutlineColor": [0, 0, 1]},
                      "floats": {"_Brightness": 1}, "textures": {"_MainTex": "GhostTex"}})");
    auto m = Materials::Load("Ghost");
    // Pointer equality, not value equality: the second Load must hand back the cached object.
    EXPECT_EQ(m, Materials::Load("Ghost"));
    EXPECT_EQ(m->Shader(), ShaderKind::Transparent);
    // The file gives no queue, so 3000 follows from the Transparent shader kind.
    EXPECT_EQ(m->RenderQueue(), 3000);
    EXPECT_TRUE(Same(m->MainColor(), Color(1, 1, 1, 0.5f)));
    EXPECT_TRUE(Same(m->GetColor("_OutlineColor"), Color(0, 0, 1, 1))) << "three channels mean opaque";
    EXPECT_FLOAT_EQ(m->GetFloat("_Brightness"), 1.0f);
    EXPECT_EQ(m->GetTexture("_MainTex"), "GhostTex");
    EXPECT_TRUE(m->HasProperty("_Brightness"));
    EXPECT_FALSE(m->HasProperty("_SkyColor1"));
    // the JSON form reads back to the same material
    auto again = Material::FromJson(m->ToJson(), "Copy", "test");
    // The copy is named "Copy" and the original "Ghost", yet their JSON is equal, so the name is
    // not part of the JSON form.
    EXPECT_EQ(again->ToJson(), m->ToJson());

    // a scene names it by asset name; two renderers share it
    auto& scene = SceneManager::LoadFromJson(nlohmann::json::parse(R"({"objects": [
          {"name": "G1", "components": [{"type": "Engine::MeshFilter", "fields": {"mesh": "Capsule"}},
                                        {"type": "Engine::MeshRenderer", "fields": {"materials": ["Ghost"]}}]},
          {"name": "G2", "components": [{"type": "Engine::SkinnedMeshRenderer", "fields": {"materials": ["Ghost"]}}]}]})"),
                                             "Ghosts");
    auto* r1 = scene.Find("G1")->GetComponent<Renderer>();
    auto* r2 = scene.Find("G2")->GetComponent<Renderer>();
    ASSERT_TRUE(r1 && r2);
    // The scene loader goes through the same cache, so both renderers hold the very object that
    // Load returned above.
    EXPECT_EQ(r1->SharedMaterial(), m);
    EXPECT_EQ(r2->SharedMaterial(), m);
    EXPECT_EQ(r1->DrawnMesh(), PrimitiveType::Capsule);

    // copying an object keeps the shared asset, not an instance
    r1->GetMaterial()->SetFloat("_Brightness", 3.0f);
    GameObject* copy = Instantiate(*scene.Find("G1"));
    ASSERT_NE(copy, nullptr);
    // By now r1's slot holds an instance with brightness 3. The copy must still point at the
    // loaded asset, so the renderer has to remember the asset behind its instance.
    EXPECT_EQ(copy->GetComponent<Renderer>()->SharedMaterial(), m);
}

TEST_F(MaterialFiles, BadFilesNameTheFileAndWhatIsWrong) {
    Write("Good", R"({"colors": {"_Color": [1, 0, 0, 1]}})");
    auto good = Materials::Load("Good");
    struct Case {
        std::string text, expect;
    };
    // Each broken text is paired with a fragment that its error message must contain. The cases go
    // from a syntax error through a bad shader name, a colour with two channels, wrong value types
    // and an unknown member to a top level that is not an object.
    const std::vector<Case> cases = {
        {"{not json", "not valid JSON"},
        {R"({"shader": "Glossy"})", "\"shader\""},
        {R"({"colors": {"_Color": [1, 0]}})", "colour \"_Color\""},
        {R"({"colors": {"_Color": "red"}})", "colour \"_Color\""},
        {R"({"floats": {"_Brightness": "high"}})", "float \"_Brightness\""},
        {R"({"colour": {}})", "unknown member \"colour\""},
        {R"([1, 2])", "expected an object"},
    };
    for (const auto& c : cases) {
        // Every case rewrites the same Bad.json. This also needs a failed load to leave nothing in
        // the cache, or a later case would not see its own text.
        Write("Bad", c.text);
        try {
            Materials::Load("Bad");
            // Reached only if Load returned. It records the failure without ending the loop, so
            // the remaining cases still run.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const MaterialError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find("Bad.json"), std::string::npos) << what;
            EXPECT_NE(what.find(c.expect), std::string::npos) << what;
        }
    }
    EXPECT_THROW(Materials::Load("Missing"), MaterialError);
    // Names with a separator, a step to the parent folder or no characters at all must end in the
    // same error type as a missing file.
    for (const char* name : {"../Good", "a/b", "..", ""})
        EXPECT_THROW(Materials::Load(name), MaterialError) << name;
    // TryLoad turns the error into a null result and does not throw.
    EXPECT_EQ(Materials::TryLoad("Missing"), nullptr);
    // SetUp cleared the console lines, so a match can only come from this test.
    EXPECT_TRUE(Console::Contains("Missing.json"));
    // what was loaded before stays loaded
    EXPECT_EQ(Materials::Load("Good"), good);

    // a scene naming a bad material is refused with the field named
    try {
        // The material's error must reach the caller as a LoadError that names both the scene
        // field and the material file.
        SceneManager::LoadFromJson(nlohmann::json::parse(R"({"objects": [{"name": "X", "components": [
            {"type": "Engine::MeshRenderer", "fields": {"materials": ["Missing"]}}]}]})"),
                                   "BadScene");
        ADD_FAILURE() << "scene accepted";
    } catch (const LoadError& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("materials"), std::string::npos) << what;
        EXPECT_NE(what.find("Missing.json"), std::string::npos) << what;
    }
}

TEST_F(RenderTest, ColourTweensOfMaterialsStopWithTheirTarget) {
    auto shared = MakeMaterial("Gate", Color::black);
    MeshRenderer& r = MakeRenderer("Gate", shared);
    bool done = false;
    Tween tw = DoColor(r, Color::white, 1.0f).SetEase(Ease::Linear).OnComplete([&] { done = true; });
    // The engine steps 60 frames per second, so 30 frames are half of the one-second tween. Linear
    // from black to white gives 0.5, and the 0.02 tolerance covers one frame, about 0.017.
    eng.Run(30);
    ASSERT_TRUE(r.HasInstance()) << "a renderer tween colours the renderer's own material";
    EXPECT_NEAR(r.GetMaterial()->MainColor().r, 0.5f, 0.02f);
    EXPECT_TRUE(Same(shared->MainColor(), Color::black));
    Destroy(&r.gameObject());
    // 30 + 40 frames is past the tween's 60-frame end. If it were still running it would have
    // completed and set done, so a false flag means it was cancelled, not merely unfinished.
    eng.Run(40);
    EXPECT_FALSE(tw.IsActive()) << "the tween went with its renderer";
    EXPECT_FALSE(done);

    // a float tween on a shared material reaches its end and changes every user
    DoFloat(shared, "_Brightness", 3.0f, 0.5f);
    // Half a second is 30 frames; the extra one makes sure the end value is reached despite
    // rounding.
    eng.Run(31);
    EXPECT_FLOAT_EQ(shared->GetFloat("_Brightness"), 3.0f);
    // a material tween stops once the material is gone
    auto temp = std::make_shared<Material>("Temp");
    Tween t2 = DoColor(temp, Color::red, 1.0f, "_OutlineColor");
    eng.Step();
    // Drops the test's only owning pointer. The tween must not keep the material alive itself, or
    // it would go on running. Two steps are far too few to finish a one-second tween, so its end
    // can only come from the lost target.
    temp.reset();
    eng.Step();
    EXPECT_FALSE(t2.IsActive());
}

TEST_F(RenderTest, BeamColourTweenAndShape) {
    GameObject& o = CreateObject("Source");
    auto& beam = o.AddComponent<LightBeam>();
    beam.length = 2.0f;
    beam.radiusStart = 0.0f;
    beam.spotAngle = 90.0f;
    o.transform().SetLocalScale({0.5f, 0.5f, 0.5f});
    // Length 2 times the object's scale of 0.5.
    EXPECT_NEAR(beam.WorldLength(), 1.0f, 1e-5f);
    // spotAngle is the full opening, so half of 90 degrees goes into the tangent.
    EXPECT_NEAR(beam.WorldRadiusEnd(), 1.0f, 1e-5f) << "tan(45) x 2 x 0.5";
    DoColor(beam, Color::yellow, 0.5f);
    eng.Run(31);
    EXPECT_TRUE(Same(beam.GetColor(), Color::yellow));
}

// Runs on the plain fixture, so the assets path is the real one and not the temporary folder of
// MaterialFiles.
TEST_F(RenderTest, ShippedMaterialAssetsLoad) {
    const auto dir = Paths::AssetsPath() / "Materials";
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".json") continue;
        // Load takes the bare asset name, hence the stem. EXPECT lets the loop go on, so one run
        // lists all files that fail.
        EXPECT_NO_THROW(Materials::Load(entry.path().stem().string())) << entry.path();
        ++count;
    }
    // Without this the test would pass on a folder that holds no materials.
    EXPECT_GT(count, 0);
    EXPECT_TRUE(Materials::Load("Sky")->HasProperty("_SkyColor1"));
}
