// The game's styling components: screen effects and their shader checks, the configuration's
// switches, toon property blocks, the blinking outline and the palette picker.
#include <gtest/gtest.h>

#include <set>

#include "Tamsel/GameConfig.hpp"
#include "Tamsel/MbpSetters.hpp"
#include "Tamsel/PaletteComponents.hpp"
#include "Tamsel/Styling.hpp"
#include "Tamsel/TcpBlinkOutline.hpp"
#include "engine/console.hpp"
#include "engine/engine.hpp"
#include "engine/random.hpp"
#include "engine/render/render.hpp"
#include "engine/scene.hpp"
#include "engine/ui/ui.hpp"
#include "huekeeper/ColorPalette.hpp"
#include "styling/ScreenEffects.hpp"

using namespace Tamsel;
namespace hk = com::tamsel::huekeeper;

namespace {

// Alpha counts as much as the colour channels, and each difference must be strictly below `eps`.
bool Near(const engine::Color& a, const engine::Color& b, float eps = 1e-4f) {
    return std::abs(a.r - b.r) < eps && std::abs(a.g - b.g) < eps && std::abs(a.b - b.b) < eps &&
           std::abs(a.a - b.a) < eps;
}

// Materials, render settings, screen shaders and palettes live in static registries that outlast a
// test, so the fixture clears them on both sides and gives each test an empty scene of its own.
class StylingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Console::SetEcho(false);
        engine::Console::ClearLines();
        engine::RegisterEngineComponents();
        engine::RegisterRenderComponents();
        engine::ui::RegisterUiComponents();
        RegisterStylingTypes();
        engine::Materials::Clear();
        engine::RenderSettings::Reset();
        engine::ScreenShaders::Reset();
        hk::ClearPaletteAssets();
        // An empty scene is loaded last, so that a test can create objects straight away.
        engine::SceneManager::LoadFromJson(nlohmann::json{{"objects", nlohmann::json::array()}}, "Empty");
    }
    void TearDown() override {
        // The scene goes first, so its components are torn down while the materials, shaders and
        // palettes they may refer to are still registered.
        engine::SceneManager::UnloadAll();
        engine::ScreenShaders::Reset();
        hk::ClearPaletteAssets();
        engine::Materials::Clear();
        engine::RenderSettings::Reset();
    }
    engine::GameObject& Camera() {
        engine::GameObject& o = engine::CreateObject("Main Camera");
        o.SetTag("MainCamera");
        o.AddComponent<engine::Camera>();
        return o;
    }
    // Rebuilds the one shared list on each call. Reading `list` directly afterwards sees the same
    // build, and a reference kept from an earlier call shows the new contents.
    const engine::RenderList& List() {
        list.Build();
        return list;
    }

    engine::Engine eng;
    engine::RenderList list;
};

}  // namespace

TEST_F(StylingTest, ScreenEffectsWithoutAUsableShaderTurnThemselvesOffOnTheFirstFrame) {
    engine::GameObject& cam = Camera();
    auto& missing = cam.AddComponent<RenderBSC>();            // no shader at all
    auto& unsupported = cam.AddComponent<TestRenderImage>();  // a shader this device lacks
    unsupported.curShader = std::string(engine::ScreenShaders::kLuminosity);
    auto& working = cam.AddComponent<RenderDepth>();
    working.curShader = std::string(engine::ScreenShaders::kDepthPower);
    working.depthPower = 2.5f;
    // Support is withdrawn after the components are added but before the first frame, which is
    // when the shader check has to notice it.
    engine::ScreenShaders::SetSupported(engine::ScreenShaders::kLuminosity, false);

    eng.Step();
    EXPECT_FALSE(missing.Enabled());
    EXPECT_FALSE(unsupported.Enabled());
    ASSERT_TRUE(working.Enabled());
    // Three effects sit on the camera, but the two that switched themselves off add no pass.
    ASSERT_EQ(List().ScreenPasses().size(), 1u);
    const engine::ScreenPass& pass = list.ScreenPasses()[0];
    EXPECT_EQ(pass.shader, engine::ScreenShaders::kDepthPower);
    // Comparing addresses ties the pass to this very component, not merely to one that uses the
    // same shader.
    EXPECT_EQ(pass.effect, &working);
    EXPECT_FLOAT_EQ(pass.material->GetFloat("_DepthPower"), 2.5f);

    // enabled again without a shader: the image goes through unchanged
    missing.SetEnabled(true);
    // A second frame shows that the check is not repeated: the effect stays enabled although it
    // still has no shader, and the pass count stays at one.
    eng.Step();
    EXPECT_TRUE(missing.Enabled());
    EXPECT_EQ(List().ScreenPasses().size(), 1u);

    // turning an effect off frees its material; it comes back on next use
    EXPECT_TRUE(working.HasScreenMat());
    // The material is gone as soon as the effect is disabled, with no frame in between.
    working.SetEnabled(false);
    EXPECT_FALSE(working.HasScreenMat());
    // List() rebuilds first, and the index is read only if the list is not empty, so the order of
    // the two operands matters.
    EXPECT_TRUE(List().ScreenPasses().empty() || list.ScreenPasses()[0].effect != &working);
}

TEST_F(StylingTest, TheConfigurationSwitchesTheCameraEffectsAndCopiesTheColourShift) {
    engine::GameObject& cam = Camera();
    auto& volume = cam.AddComponent<engine::PostProcessVolume>();
    auto& depth = cam.AddComponent<RenderDepth>();
    auto& bsc = cam.AddComponent<RenderBSC>();
    // The settings are given no reference to the camera; the three updates find its components in
    // the loaded scene and act at once, without a frame running.
    VisualSettings v;
    v.postProcess = true;
    v.grayScale = false;
    v.colorShifter = true;
    // Three different values, so a mix-up between the fields while copying would show.
    v.brightness = 1.3f;
    v.saturation = 0.2f;
    v.contrast = 1.7f;
    v.PostProcessUpdate();
    v.GreyscaleUpdate();
    v.ColorShifterUpdate();
    EXPECT_TRUE(volume.Enabled());
    EXPECT_FALSE(depth.Enabled());
    EXPECT_TRUE(bsc.Enabled());
    EXPECT_FLOAT_EQ(bsc.brightness, 1.3f);
    EXPECT_FLOAT_EQ(bsc.saturation, 0.2f);
    EXPECT_FLOAT_EQ(bsc.contrast, 1.7f);
    EXPECT_TRUE(List().PostProcessing());

    // The opposite of the first round on the same components, so each effect is seen both switched
    // on and switched off.
    v.postProcess = false;
    v.grayScale = true;
    v.colorShifter = false;
    v.PostProcessUpdate();
    v.GreyscaleUpdate();
    v.ColorShifterUpdate();
    EXPECT_FALSE(volume.Enabled());
    EXPECT_TRUE(depth.Enabled());
    EXPECT_FALSE(bsc.Enabled());
}

TEST_F(StylingTest, PropertyBlocksGiveSharedMaterialObjectsTheirOwnToonColours) {
    // The shared look differs from what the blue setter asks for in each property checked below,
    // so a value that failed to arrive would be noticed.
    auto toon = std::make_shared<engine::Material>("Toon");
    toon->SetMainColor({1, 1, 1, 1});
    toon->SetColor("_HColor", {1, 1, 1, 1});
    toon->SetColor("_SColor", {0.5f, 0.5f, 0.5f, 1});
    toon->SetColor("_OutlineColor", {0, 0, 0, 1});
    toon->SetFloat("_Outline", 0.01f);
    toon->SetTexture("_MainTex", "Stripes");
    engine::Materials::Add(toon);
    // Builds a renderer that points at the one `toon` material. The objects can differ in look
    // only through their property blocks.
    auto make = [&](const std::string& name) -> engine::MeshRenderer& {
        engine::GameObject& o = engine::CreateObject(name);
        o.AddComponent<engine::MeshFilter>();
        auto& r = o.AddComponent<engine::MeshRenderer>();
        r.SetSharedMaterial(toon);
        return r;
    };
    engine::MeshRenderer& red = make("Red");
    // Only the colour is set here; the texture name stays unset to test the fallback to the
    // material further down.
    auto& redSetter = red.gameObject().AddComponent<TCP_Mobile_MbpSetter>();
    redSetter.color = {1, 0, 0, 1};
    engine::MeshRenderer& blue = make("Blue");
    auto& blueSetter = blue.gameObject().AddComponent<TCP_MobileOutline_MbpSetter>();
    blueSetter.color = {0, 0, 1, 1};
    blueSetter.shadowColor = {0.1f, 0.1f, 0.3f, 1};
    blueSetter.outlineColor = {1, 1, 0, 1};
    blueSetter.outlineWidth = 0.05f;
    blueSetter.mainTexture = "Dots";
    // The setters' fields are filled in after AddComponent, so a frame runs before the results are
    // read.
    eng.Step();

    const int color = engine::PropertyId("_Color");
    // The resolved value is the block's entry where there is one and the material's own otherwise.
    EXPECT_TRUE(Near(red.ResolvedColor(color), {1, 0, 0, 1}));
    EXPECT_TRUE(Near(blue.ResolvedColor(color), {0, 0, 1, 1}));
    EXPECT_TRUE(Near(blue.ResolvedColor(engine::PropertyId("_SColor")), {0.1f, 0.1f, 0.3f, 1}));
    EXPECT_TRUE(Near(blue.ResolvedColor(engine::PropertyId("_OutlineColor")), {1, 1, 0, 1}));
    EXPECT_FLOAT_EQ(blue.ResolvedFloat(engine::PropertyId("_Outline")), 0.05f);
    EXPECT_TRUE(Near(toon->MainColor(), {1, 1, 1, 1})) << "the shared material keeps its own colour";
    // A block must not clone the material: neither renderer owns an instance, and both still point
    // at the same object.
    EXPECT_FALSE(red.HasInstance());
    EXPECT_EQ(red.SharedMaterial(), blue.SharedMaterial());

    // the render list draws what the blocks say; a setter without a texture leaves the material's
    for (const engine::DrawItem& d : List().Items()) {
        ASSERT_NE(d.material.mainTexture, nullptr);
        EXPECT_EQ(*d.material.mainTexture, d.renderer == &red ? "Stripes" : "Dots");
        EXPECT_TRUE(Near(d.material.color,
                         d.renderer == &red ? engine::Color{1, 0, 0, 1} : engine::Color{0, 0, 1, 1}));
    }

    // reading back from the shader copies the shared look into the fields
    blueSetter.GetPropertiesFromShader();
    EXPECT_TRUE(Near(blueSetter.color, {1, 1, 1, 1}));
    EXPECT_FLOAT_EQ(blueSetter.outlineWidth, 0.01f);
    EXPECT_EQ(blueSetter.mainTexture, "Stripes");
}

TEST_F(StylingTest, TheOutlineBlinksOncePerDelayAndStopsAtItsFullColour) {
    auto mat = std::make_shared<engine::Material>("Outlined");
    mat->SetColor("_OutlineColor", {1, 0.5f, 0, 1});
    engine::Materials::Add(mat);
    // loaded from a scene so the fields are set before the component wakes
    const auto doc = nlohmann::json::parse(R"({"objects": [
        {"name": "Blinker", "components": [{"type": "Engine::MeshFilter"},
            {"type": "Engine::MeshRenderer", "fields": {"materials": ["Outlined"]}},
            {"type": "Tamsel::TcpBlinkOutline", "fields": {"meshRenderer": {"ref": "Blinker"}, "delay": 0.5,
                                                           "dummySprite": {"ref": "Dummy"}}}]},
        {"name": "Dummy", "components": [{"type": "Engine::SpriteRenderer"}]},
        {"name": "Early", "components": [{"type": "Engine::MeshFilter"},
            {"type": "Engine::MeshRenderer", "fields": {"materials": ["Outlined"]}},
            {"type": "Tamsel::TcpBlinkOutline", "fields": {"meshRenderer": {"ref": "Early"}, "dummySprite": {"ref": "Dummy2"}}}]},
        {"name": "Dummy2", "components": [{"type": "Engine::SpriteRenderer"}]}]})");
    engine::Scene& s = engine::SceneManager::LoadFromJson(doc, "Blink");
    auto* blink = s.Find("Blinker")->GetComponent<TcpBlinkOutline>();
    auto* renderer = s.Find("Blinker")->GetComponent<engine::MeshRenderer>();
    const int outline = engine::PropertyId("_OutlineColor");
    // Asks the renderer anew on each call, so it follows the tween from frame to frame.
    auto alpha = [&] { return renderer->ResolvedColor(outline).a; };

    EXPECT_FLOAT_EQ(alpha(), 0.0f) << "hidden after creation";
    EXPECT_TRUE(renderer->HasInstance()) << "blinks on the renderer's own copy";
    EXPECT_TRUE(Near(mat->GetColor(outline), {1, 0.5f, 0, 1})) << "the shared material is untouched";

    blink->StartBlinking();
    // Full colour is set by the call itself; no frame has run yet.
    EXPECT_FLOAT_EQ(alpha(), 1.0f);
    // 60 frames a second, a 0.5 s cycle: the alpha falls linearly and starts over every 30 frames
    std::vector<float> seen;
    // 75 frames at 1/60 s make 1.25 s, which is two and a half cycles.
    for (int f = 1; f <= 75; ++f) {
        eng.Step(1.0f / 60.0f);
        seen.push_back(alpha());
    }
    // Frames are counted from 1 and the vector from 0, so at(16) reads seen[15].
    auto at = [&](int frame) { return seen[static_cast<std::size_t>(frame - 1)]; };
    // After 16 frames 0.267 s have passed, and 1 - 0.267 / 0.5 gives about 0.47. The tolerance
    // also accepts a tween that is a frame early or late.
    EXPECT_NEAR(at(16), 0.5f, 0.08f);
    int restarts = 0;
    // A frame lowers the alpha by about 0.033, so a rise of more than 0.5 can only be a new cycle.
    // They come near frames 30 and 60; the next would be due at 90, after the loop has ended.
    for (std::size_t i = 1; i < seen.size(); ++i)
        if (seen[i] > seen[i - 1] + 0.5f) ++restarts;
    EXPECT_EQ(restarts, 2) << "one step back up per 0.5 s over 1.25 s";

    blink->StartBlinking();  // restarted: from full colour, still one tween on the sprite
    EXPECT_FLOAT_EQ(alpha(), 1.0f);
    // Kill returns how many tweens it ended, so 1 proves that restarting replaced the old tween
    // instead of adding a second. It also ends the blink, which is why it is started again on the
    // next line.
    EXPECT_EQ(engine::Tweens::Kill(s.Find("Dummy")->GetComponent<engine::SpriteRenderer>()), 1);
    blink->StartBlinking();

    blink->StopBlinking();
    // Had the tween survived, ten frames (0.167 s) would have brought the alpha down to about
    // 0.67.
    for (int f = 0; f < 10; ++f) eng.Step(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(alpha(), 1.0f) << "steady at full colour";
    EXPECT_FALSE(blink->IsBlinking());

    auto* early = s.Find("Early")->GetComponent<TcpBlinkOutline>();
    // Stopping also works from the hidden state: the alpha goes from 0 to full without a tween
    // ever having run.
    early->StopBlinking();  // never started
    EXPECT_FLOAT_EQ(s.Find("Early")->GetComponent<engine::MeshRenderer>()->ResolvedColor(outline).a, 1.0f);
}

TEST_F(StylingTest, ThePickerAppliesOneOfItsPalettesAsTheSeedDecides) {
    // One setup serves all the picks below, and its active palette is how a pick reports its
    // result.
    auto setup = std::make_shared<hk::ProjectColorSetup>();
    hk::ProjectColorSetup::Add(setup);
    // A palette with the single entry "Sky", the key the skybox setter looks up.
    auto palette = [](const std::string& name, engine::Color c) {
        auto p = std::make_shared<hk::ColorPalette>();
        p->name = name;
        p->colorProperties = {{"Sky", c}};
        return p;
    };
    auto sky = std::make_shared<engine::Material>("Sky");
    sky->SetColor("_SkyColor1", {0, 0, 0, 1});
    // Plays one pick from scratch and returns the name of the palette that became active. Loading
    // an empty scene first removes the picker of the previous call.
    auto pick = [&](std::vector<std::shared_ptr<hk::ColorPalette>> palettes, std::uint32_t seed) {
        engine::SceneManager::LoadFromJson(nlohmann::json{{"objects", nlohmann::json::array()}}, "Pick");
        // Seeded after the load and before the picker exists, so anything the load might draw
        // cannot shift the picker's own draw.
        engine::Random::InitState(seed);
        engine::GameObject& o = engine::CreateObject("Picker");
        auto& setter = o.AddComponent<SkyboxSetter>();
        setter.skyboxMat = sky;
        setter.SetSkybox();
        // The key has to match the name of a palette entry, or the colour would not reach the sky
        // material.
        o.AddComponent<SkyboxPaletteSetter>().colorKey.value = "Sky";
        o.AddComponent<RandomPalettePicker>().palettes = std::move(palettes);
        // The choice is made by the end of the first frame, so one step is enough.
        eng.Step();
        return setup->activePalette->name;
    };
    const auto a = palette("A", {1, 0, 0, 1}), b = palette("B", {0, 1, 0, 1});
    for (std::uint32_t seed : {1u, 2u, 3u, 99u})
        EXPECT_EQ(pick({b}, seed), "B") << "one palette is always applied";
    EXPECT_EQ(engine::RenderSettings::Skybox(), sky);
    // The material began black, so green shows that B's colour travelled from the picker through
    // the palette setter into the sky.
    EXPECT_TRUE(Near(sky->GetColor("_SkyColor1"), {0, 1, 0, 1}));
    std::set<std::string> seen;
    // The seeds are fixed, so the outcome is the same on each run; sixteen of them give both
    // palettes ample chance to come up.
    for (std::uint32_t seed = 1; seed <= 16; ++seed) {
        const std::string first = pick({a, b}, seed);
        EXPECT_EQ(pick({a, b}, seed), first) << "the same seed picks the same palette";
        seen.insert(first);
    }
    EXPECT_EQ(seen.size(), 2u) << "both palettes come up across seeds";
}
