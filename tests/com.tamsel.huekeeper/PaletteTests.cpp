// Palettes and their setters: the update rules that keep colours through renames, the colour
// lookups and their warnings, shared-material colouring and the one-asset lookup of the setup.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/console.hpp"
#include "engine/engine.hpp"
#include "engine/paths.hpp"
#include "engine/render/render.hpp"
#include "engine/scene.hpp"
#include "engine/ui/ui.hpp"
#include "huekeeper/ColorPalette.hpp"
#include "huekeeper/PaletteSetters.hpp"
#include "huekeeper/ScreenEffects.hpp"

using namespace com::tamsel::huekeeper;
namespace fs = std::filesystem;

namespace {

// Opaque black is also what an entry without a colour and an unknown id resolve to, so the tests
// below use it as the fallback colour.
const engine::Color kBlack{0, 0, 0, 1};
const engine::Color kRed{1, 0, 0, 1};
const engine::Color kGreen{0, 1, 0, 1};
const engine::Color kBlue{0, 0, 1, 1};

// Exact comparison works because the tests use components of 0 and 1 that are copied, never
// calculated.
bool Same(const engine::Color& a, const engine::Color& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

std::shared_ptr<ColorPaletteSettings> Ids(std::vector<std::string> ids) {
    auto s = std::make_shared<ColorPaletteSettings>();
    s->colorIds = std::move(ids);
    return s;
}

// Resets the static state that palettes touch, namely materials, render settings, palette assets,
// console and assets path, before and after each test. The assets folder is a temporary one, empty
// apart from its subfolders, so a test sees just the files it writes.
class PaletteTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Console::SetEcho(false);
        engine::Console::ClearLines();
        engine::RegisterEngineComponents();
        engine::RegisterRenderComponents();
        engine::ui::RegisterUiComponents();
        RegisterHuekeeperComponents();
        engine::Materials::Clear();
        engine::RenderSettings::Reset();
        ClearPaletteAssets();
        // The name depends on the process alone, so tests in one process reuse the same path.
        // Removing the directory first is what keeps files of an earlier test out.
        dir = fs::temp_directory_path() / ("wf-huekeeper-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "Palettes" / "Settings");
        fs::create_directories(dir / "Resources");
        // Read before the path is replaced, as TearDown has to give later tests in this process
        // their original assets folder back.
        oldAssets = engine::Paths::AssetsPath();
        engine::Paths::SetAssetsPath(dir);
        // CreateObject needs a loaded scene to put its objects in.
        engine::SceneManager::LoadFromJson(nlohmann::json{{"objects", nlohmann::json::array()}}, "Empty");
    }
    void TearDown() override {
        // The scenes go first, so no setter or renderer is left when the palettes and materials it
        // refers to are cleared.
        engine::SceneManager::UnloadAll();
        engine::Paths::SetAssetsPath(oldAssets);
        ClearPaletteAssets();
        engine::Materials::Clear();
        engine::RenderSettings::Reset();
        fs::remove_all(dir);
    }
    // Missing folders are not created, so rel has to lie in one of those SetUp makes. The stream
    // closes at the end of the statement, so the file can be loaded right after.
    void Write(const fs::path& rel, const std::string& text) { std::ofstream(dir / rel) << text; }

    /// A setup with an active palette of (Ground red, Wall green), registered as the one loaded.
    std::shared_ptr<ProjectColorSetup> ActiveSetup() {
        auto palette = std::make_shared<ColorPalette>();
        palette->name = "Test";
        palette->colorProperties = {{"Ground", kRed}, {"Wall", kGreen}};
        auto setup = std::make_shared<ProjectColorSetup>();
        setup->activePalette = palette;
        // Registering the setup makes Find return it without any resource file being read.
        ProjectColorSetup::Add(setup);
        return setup;
    }
    // Makes an object with a mesh renderer and a palette setter for the given id. Objects are
    // listed in the order they are created, which decides who colours a shared material last.
    static engine::MeshRenderer& Renderer(const std::string& name, std::shared_ptr<engine::Material> m,
                                          const std::string& id, const std::string& property = "_Color") {
        engine::GameObject& o = engine::CreateObject(name);
        o.AddComponent<engine::MeshFilter>();
        auto& r = o.AddComponent<engine::MeshRenderer>();
        r.SetSharedMaterial(std::move(m));
        auto& s = o.AddComponent<RendererPaletteSetter>();
        s.colorKey.value = id;
        s.shaderProperty = property;
        return r;
    }
    static std::shared_ptr<engine::Material> Mat(const std::string& name) {
        auto m = std::make_shared<engine::Material>(name);
        // Blue is not in the active palette, so a material that is still blue was not coloured.
        m->SetMainColor(kBlue);
        return m;
    }

    // A member, so it is built before SetUp runs and destroyed after TearDown has unloaded the
    // scenes.
    engine::Engine eng;
    fs::path dir, oldAssets;
};

}  // namespace

// The update matches entries by position and never by id. That is why a renamed id keeps its
// colour, and why reordering the ids would move colours to other names.
TEST(PaletteRules, UpdatingFromSettingsRenamesAppendsAndTrimsByPosition) {
    struct Case {
        const char* what;
        std::vector<ColorProperty> before;
        std::vector<std::string> ids;
        std::vector<ColorProperty> after;
    };
    const std::vector<ColorProperty> five = {
        {"A", kRed}, {"B", kGreen}, {"C", kBlue}, {"D", kRed}, {"E", kRed}};
    // For the first case, positions 0 and 1 hold A red and B green and become Ground red and Wall
    // green; C, D and E are beyond the two ids and are cut off. In the second case position 0
    // keeps green, while positions 1 and 2 have no earlier entry and start black.
    const Case cases[] = {
        {"five entries, two ids: the first two colours stay under the new ids",
         five,
         {"Ground", "Wall"},
         {{"Ground", kRed}, {"Wall", kGreen}}},
        {"one entry, three ids: the colour stays, two black entries are appended",
         {{"Old", kGreen}},
         {"Ground", "Wall", "Sky"},
         {{"Ground", kGreen}, {"Wall", kBlack}, {"Sky", kBlack}}},
        {"a renamed id keeps its colour",
         {{"Grnd", kRed}, {"Wall", kGreen}},
         {"Ground", "Wall"},
         {{"Ground", kRed}, {"Wall", kGreen}}},
        {"no ids: nothing is left", {{"A", kRed}}, {}, {}},
    };
    for (const Case& c : cases) {
        ColorPalette p;
        p.colorProperties = c.before;
        p.settings = Ids(c.ids);
        p.UpdatePropertiesIfSettingsChanged();
        // An assert rather than an expect, because the loop below indexes both lists up to the
        // expected size.
        ASSERT_EQ(p.colorProperties.size(), c.after.size()) << c.what;
        for (std::size_t i = 0; i < c.after.size(); ++i) {
            EXPECT_EQ(p.colorProperties[i].colorId, c.after[i].colorId) << c.what;
            EXPECT_TRUE(Same(p.colorProperties[i].color, c.after[i].color)) << c.what << " at " << i;
        }
    }
    ColorPalette unset;  // without settings nothing changes
    unset.colorProperties = five;
    unset.UpdatePropertiesIfSettingsChanged();
    EXPECT_EQ(unset.colorProperties.size(), 5u);

    ColorPalette fresh;
    fresh.colorProperties = five;
    fresh.settings = Ids({"X", "Y"});
    // Init starts over where the update keeps colours: position 0 was red under A, but X comes out
    // black.
    fresh.Init();
    ASSERT_EQ(fresh.colorProperties.size(), 2u);
    EXPECT_TRUE(Same(fresh.colorProperties[0].color, kBlack));
}

// Sets up one object for each outcome and applies the palette once, so the checks also show that a
// bad setter does not stop the others from being coloured.
TEST_F(PaletteTest, ApplyingColoursSharedMaterialsAndWarnsOnUnknownIdsAndProperties) {
    auto setup = ActiveSetup();
    auto shared = Mat("Shared");
    engine::MeshRenderer& first = Renderer("First", shared, "Ground");
    // Ground first turns the shared material red, then Wall turns it green, so both renderers end
    // up green.
    engine::MeshRenderer& second = Renderer("Second", shared, "Wall");  // same material, listed later
    auto lone = Mat("Lone");
    // Lava is not in the active palette. The setter still writes a colour, black, and logs a
    // warning that names the object.
    Renderer("Unknown", lone, "Lava");
    auto untouched = Mat("Untouched");
    // The id is known here but the material has no _Tint, so nothing is written. Adding the
    // property silently would hide a misspelt name.
    Renderer("NoProperty", untouched, "Ground", "_Tint");
    auto hiddenMat = Mat("Hidden");
    // Hidden asks for Ground, which exists, so its colour can stay blue just because the object is
    // inactive.
    Renderer("Hidden", hiddenMat, "Ground").gameObject().SetActive(false);

    setup->UpdateSceneMaterialColors();

    EXPECT_TRUE(Same(first.SharedMaterial()->MainColor(), kGreen))
        << "the last setter on a shared material wins";
    EXPECT_EQ(first.SharedMaterial(), second.SharedMaterial());
    // Colouring through a per-renderer instance would leave the shared asset unchanged and
    // separate the two renderers.
    EXPECT_FALSE(first.HasInstance()) << "palettes colour the shared asset";
    EXPECT_TRUE(Same(lone->MainColor(), kBlack)) << "an unknown id gives opaque black";
    EXPECT_TRUE(engine::Console::Contains(
        "No color property named Lava found. Please check the color id again on gameobject Unknown"));
    EXPECT_TRUE(Same(untouched->MainColor(), kBlue));
    EXPECT_FALSE(untouched->HasProperty("_Tint")) << "a missing property is not added";
    EXPECT_TRUE(
        engine::Console::Contains("No shader property named _Tint found. Please check the shader property "
                                  "again on gameobject NoProperty"));
    EXPECT_TRUE(Same(hiddenMat->MainColor(), kBlue)) << "setters on inactive objects keep their colours";
}

TEST_F(PaletteTest, SkyAndUiSettersColourTheSkyMaterialAndTheGraphic) {
    ActiveSetup();
    auto sky = std::make_shared<engine::Material>("Sky");
    // Both properties exist and start blue before the palette is applied, so red and green below
    // can come from the setters alone.
    sky->SetColor("_SkyColor1", kBlue);
    sky->SetColor("_SkyColor2", kBlue);
    engine::RenderSettings::SetSkybox(sky);
    engine::GameObject& o = engine::CreateObject("SkyAndBanner");
    // No property is set on this one, so it uses its default, which the check on _SkyColor1 below
    // pins down. The second setter on the same object names its own, so the two do not overwrite
    // each other.
    o.AddComponent<SkyboxPaletteSetter>().colorKey.value = "Ground";
    auto& horizon = o.AddComponent<SkyboxPaletteSetter>();
    horizon.colorKey.value = "Wall";
    horizon.shaderProperty = "_SkyColor2";
    engine::GameObject& banner = engine::CreateObject("Banner");
    banner.AddComponent<engine::ui::RectTransform>();
    auto& image = banner.AddComponent<engine::ui::Image>();
    banner.AddComponent<UIColorPaletteSetter>().colorKey.value = "Wall";

    // Find returns the setup that ActiveSetup registered.
    ProjectColorSetup::Find()->UpdateSceneMaterialColors();

    EXPECT_TRUE(Same(sky->GetColor("_SkyColor1"), kRed));
    EXPECT_TRUE(Same(sky->GetColor("_SkyColor2"), kGreen));
    EXPECT_TRUE(Same(image.color, kGreen));
}

// Goes through three states of the Resources folder in turn. The files add up, so the cached
// lookup has to be cleared before each new state; otherwise Instance would answer from the earlier
// search.
TEST_F(PaletteTest, TheSetupIsFoundOnceAmongNoneOneOrManyResourceFiles) {
    const std::string type = R"("type": "com.tamsel.huekeeper.ProjectColorSetup")";
    // none: only a resource of another kind
    Write("Resources/Other.json", R"({"buildNumber": 3})");
    EXPECT_EQ(ProjectColorSetup::Instance(), nullptr);
    EXPECT_TRUE(
        engine::Console::Contains("[SingletonAsset] Something is wrong. Can't find the object - "
                                  "com.tamsel.huekeeper.ProjectColorSetup. "
                                  "Make sure it's on the Resources folder."));

    // one, naming a palette file
    ClearPaletteAssets();
    // Drops the error from the first part, which would make the check for no [SingletonAsset] line
    // fail.
    engine::Console::ClearLines();
    Write("Palettes/Settings/Ids.json", R"({"colorIds": ["Ground"]})");
    // References are bare names: "Ids" stands for Palettes/Settings/Ids.json and "Night" for
    // Palettes/Night.json. A colour of three numbers gets alpha 1, so [0, 1, 0] equals kGreen.
    Write("Palettes/Night.json",
          R"({"settings": "Ids", "colorProperties": [{"colorId": "Ground", "color": [0, 1, 0]}]})");
    Write("Resources/A.json", "{" + type + R"(, "paletteSettings": "Ids", "activePalette": "Night"})");
    auto one = ProjectColorSetup::Instance();
    ASSERT_NE(one, nullptr);
    ASSERT_NE(one->activePalette, nullptr);
    EXPECT_EQ(one->activePalette->name, "Night");
    EXPECT_TRUE(Same(one->activePalette->colorProperties[0].color, kGreen));
    // Compares pointers: the setup and its palette name the same id list and must share one
    // object, or a change to one would not show in the other.
    EXPECT_EQ(one->paletteSettings, one->activePalette->settings) << "one id list, loaded once";
    EXPECT_FALSE(engine::Console::Contains("[SingletonAsset]"));
    EXPECT_EQ(ProjectColorSetup::Instance(), one) << "cached";

    // many: the first (by path) is used and the choice is reported
    ClearPaletteAssets();
    // A.json is still there from the part above, so two files now have the setup type. Other.json
    // has another kind and is not counted.
    Write("Resources/B.json", "{" + type + R"(, "brightness": 2})");
    auto first = ProjectColorSetup::Instance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->name, "A");
    EXPECT_TRUE(
        engine::Console::Contains("[SingletonAsset] You have more than 1 object of type - "
                                  "com.tamsel.huekeeper.ProjectColorSetup. Choosing first."));
}

// Each file breaks one rule: syntax, colour length, required id, settings reference, known
// members. Loading must throw PaletteError with enough text to find the mistake.
TEST_F(PaletteTest, MalformedPaletteFilesAreRefusedNamingTheFile) {
    struct Case {
        const char* file;
        const char* text;
        const char* says;
    };
    const Case cases[] = {
        {"Bad1", "{not json", "not valid JSON"},
        {"Bad2", R"({"colorProperties": [{"colorId": "A", "color": [1, 0]}]})",
         "colorProperties[0]: \"color\""},
        {"Bad3", R"({"colorProperties": [{"color": [1, 0, 0]}]})", "needs \"colorId\""},
        {"Bad4", R"({"settings": "Missing"})", "Missing.json: cannot be read"},
        {"Bad5", R"({"colours": []})", "unknown member \"colours\""},
    };
    for (const Case& c : cases) {
        Write(fs::path("Palettes") / (std::string(c.file) + ".json"), c.text);
        try {
            ColorPalette::Load(c.file);
            // Records the failure without leaving the loop, so the remaining files are still
            // tried. An exception of another type would escape the catch and fail the test.
            ADD_FAILURE() << c.file << " was accepted";
        } catch (const PaletteError& e) {
            const std::string what = e.what();
            // The file that was asked for has to be named even when the trouble is in another one:
            // Bad4 must mention both Bad4.json and the Missing.json it refers to.
            EXPECT_NE(what.find(std::string(c.file) + ".json"), std::string::npos) << what;
            EXPECT_NE(what.find(c.says), std::string::npos) << what;
        }
    }
    EXPECT_THROW(ColorPalette::Load("../Escape"), PaletteError);

    // a broken setup file is reported and skipped; a good one beside it is still found
    Write("Resources/Broken.json",
          R"({"type": "com.tamsel.huekeeper.ProjectColorSetup", "activePalette": 3})");
    // Broken.json comes first by path, so finding Good shows that the search goes on after a file
    // it could not read.
    Write("Resources/Good.json", R"({"type": "com.tamsel.huekeeper.ProjectColorSetup"})");
    auto setup = ProjectColorSetup::Instance();
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(setup->name, "Good");
    EXPECT_TRUE(engine::Console::Contains("Broken.json"));
}

// Covers what scene files may write for a setter: colorKey as an object with index and value, or
// as a plain string that gives just the value.
TEST_F(PaletteTest, SceneFieldsNamePalettesAndColourIds) {
    Write("Palettes/Warm.json", R"({"colorProperties": [{"colorId": "Wall", "color": [1, 0, 0]}]})");
    ActiveSetup();
    const auto doc = nlohmann::json::parse(R"({"objects": [
        {"name": "Wall", "components": [{"type": "Engine::MeshFilter"}, {"type": "Engine::MeshRenderer"},
            {"type": "com.tamsel.huekeeper.RendererPaletteSetter", "fields": {"colorKey": {"index": 1, "value": "Wall"}}}]},
        {"name": "Short", "components": [{"type": "com.tamsel.huekeeper.SkyboxPaletteSetter", "fields": {"colorKey": "Ground"}}]}]})");
    engine::Scene& s = engine::SceneManager::LoadFromJson(doc, "Fields");
    auto* wall = s.Find("Wall")->GetComponent<RendererPaletteSetter>();
    EXPECT_EQ(wall->colorKey.value, "Wall");
    EXPECT_EQ(wall->colorKey.index, 1);
    // The scene does not set this field, so the value is the setter's default.
    EXPECT_EQ(wall->shaderProperty, "_Color");
    EXPECT_EQ(s.Find("Short")->GetComponent<SkyboxPaletteSetter>()->colorKey.value, "Ground");
    EXPECT_TRUE(Same(ColorPalette::Load("Warm")->colorProperties[0].color, kRed));

    RenderBSC bsc;  // the module's own effects make a material on request and draw nothing
    EXPECT_NE(bsc.ScreenMat(), nullptr);
    // Two calls return the same pointer, so the material is made once and then kept.
    EXPECT_EQ(bsc.ScreenMat(), bsc.ScreenMat());
}
