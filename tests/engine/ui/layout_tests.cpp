// Rectangle maths: scaler, anchors and pivots, screen and canvas rectangles, world points.
#include "engine/camera.hpp"
#include "engine/serialize.hpp"
#include "fixture.hpp"

using namespace engine;
using namespace engine::ui;

namespace {
// x and y are the corner with the smallest coordinates, not the centre or the pivot.
void ExpectRect(const Rect& r, float x, float y, float w, float h) {
    EXPECT_NEAR(r.x, x, 1e-3f);
    EXPECT_NEAR(r.y, y, 1e-3f);
    EXPECT_NEAR(r.width, w, 1e-3f);
    EXPECT_NEAR(r.height, h, 1e-3f);
}
}  // namespace

// Match 0 follows the width ratio, 1 the height ratio, and 0.5 their geometric mean: for 1080 x
// 2400 the ratios are 1 and 1.25, which gives sqrt(1.25).
TEST(CanvasScalerTest, ScaleFactorForScreenSizes) {
    struct Case {
        ScaleMode mode;
        float match;
        float w, h;
        float expected;
    } cases[] = {
        {ScaleMode::ScaleWithScreenSize, 0.0f, 1080, 1920, 1.0f},
        {ScaleMode::ScaleWithScreenSize, 0.0f, 540, 960, 0.5f},
        {ScaleMode::ScaleWithScreenSize, 0.0f, 1440, 2560, 1440.0f / 1080.0f},
        {ScaleMode::ScaleWithScreenSize, 0.0f, 1080, 2400, 1.0f},            // taller phone, width kept
        {ScaleMode::ScaleWithScreenSize, 1.0f, 1080, 2400, 2400.0f / 1920},  // height kept
        {ScaleMode::ScaleWithScreenSize, 0.5f, 1080, 2400, std::sqrt(1.25f)},
        {ScaleMode::ScaleWithScreenSize, 0.0f, 0, 0, 1.0f},  // no screen: no scaling
        {ScaleMode::ConstantPixelSize, 0.0f, 540, 960, 2.0f},
    };
    for (const auto& c : cases) {
        // No canvas or scene is needed. The reference size is left at its default, which the
        // expected values take to be 1080 x 1920.
        CanvasScaler s;
        s.uiScaleMode = c.mode;
        s.matchWidthOrHeight = c.match;
        // Set for every case, but only the ConstantPixelSize row may return it; the others must
        // ignore it.
        s.scaleFactor = 2.0f;
        EXPECT_NEAR(s.ScaleFactorFor(c.w, c.h), c.expected, 1e-4f)
            << c.w << "x" << c.h << " match " << c.match;
    }
}

class LayoutTest : public uitest::UiTest {};

TEST_F(LayoutTest, AnchorsAndPivotPlaceRectanglesOnScreen) {
    Canvas& canvas = MakeCanvas();
    Transform& root = canvas.transform();
    // The anchor is the screen centre, 540, 960. Adding the offset 100, 50 and taking off half the
    // size gives 540, 960 again.
    RectTransform& centred = MakeRect("Centred", root, {200, 100}, {100, 50});
    // Once the anchors span the parent, a negative size is an inset: 1080 - 100 = 980 wide and
    // 1920 - 100 = 1820 tall, with 50 left free on each side.
    RectTransform& stretched = MakeRect("Stretched", root, {-100, -100});
    stretched.SetAnchorMin({0, 0});
    stretched.SetAnchorMax({1, 1});
    // With anchor and pivot both at 1, 1, the rectangle's far corner sits at 1060, 1900, so its
    // near corner is at 960, 1800.
    RectTransform& corner = MakeRect("Corner", root, {100, 100}, {-20, -20});
    corner.SetAnchorMin({1, 1});
    corner.SetAnchorMax({1, 1});
    corner.SetPivot({1, 1});
    // Hangs on its parent's near corner, so it must follow the inset and start at 50, 50 and not
    // at 0, 0.
    RectTransform& child = MakeRect("Child", stretched.transform(), {10, 10});
    child.SetAnchorMin({0, 0});
    child.SetAnchorMax({0, 0});
    child.SetPivot({0, 0});

    ExpectRect(centred.ScreenRect(), 540, 960, 200, 100);
    ExpectRect(stretched.ScreenRect(), 50, 50, 980, 1820);
    ExpectRect(corner.ScreenRect(), 960, 1800, 100, 100);
    ExpectRect(child.ScreenRect(), 50, 50, 10, 10);
    EXPECT_NEAR(stretched.Size().x, 980.0f, 1e-3f);

    // A smaller screen halves pixels; canvas units and anchored positions stay.
    Input::SetScreenSize(540, 960);
    // Lays out at once without running a frame; the taller screen below goes through a normal
    // frame instead.
    Canvas::RefreshAll();
    EXPECT_NEAR(canvas.ScaleFactor(), 0.5f, 1e-5f);
    ExpectRect(centred.ScreenRect(), 270, 480, 100, 50);
    // Canvas units are pixels divided by the scale of 0.5, so they match the values of the
    // full-size screen.
    ExpectRect(centred.CanvasRect(), 540, 960, 200, 100);
    ExpectRect(corner.ScreenRect(), 480, 900, 50, 50);

    // A taller screen (width matched): the canvas grows in height, the corner stays in its corner.
    Input::SetScreenSize(1080, 2400);
    eng.Step();
    // The far corner is now at 2400 - 20, and the height of 100 below it gives 2280.
    ExpectRect(corner.ScreenRect(), 960, 2280, 100, 100);
    EXPECT_NEAR(corner.AnchoredPosition().x, -20.0f, 1e-3f);
    // Both anchors follow the canvas, so the inset stays and the height becomes 2400 - 100.
    ExpectRect(stretched.ScreenRect(), 50, 50, 980, 2300);
}

TEST_F(LayoutTest, PivotScaleAndMovingTheTransform) {
    Canvas& canvas = MakeCanvas();
    RectTransform& r = MakeRect("Panel", canvas.transform(), {200, 100});
    r.SetPivot({0, 0});  // keeps its anchored position: the rectangle moves
    // With the pivot in the middle the near corner was at 440, 910; now it lies on the anchor
    // point itself.
    ExpectRect(r.ScreenRect(), 540, 960, 200, 100);
    r.transform().SetLocalScale({2, 2, 1});  // scales about the pivot
    ExpectRect(r.ScreenRect(), 540, 960, 400, 200);

    // Moving the transform in screen pixels (what popups and coins do) is read back as anchored position.
    r.transform().SetPosition({600, 1000, 0});
    // Measured from the anchor at the screen centre: 600 - 540 = 60 and 1000 - 960 = 40.
    EXPECT_NEAR(r.AnchoredPosition().x, 60.0f, 1e-3f);
    EXPECT_NEAR(r.AnchoredPosition().y, 40.0f, 1e-3f);
    // If the move had not been taken over as the anchored position, this layout would put the
    // panel back.
    eng.Step();  // a layout pass keeps it there
    EXPECT_NEAR(r.transform().Position().x, 600.0f, 1e-3f);
    // The doubled panel covers 600 to 1000 by 1000 to 1200. The point lies inside only because of
    // the scale, since unscaled it would end at 800 by 1100.
    EXPECT_TRUE(r.ContainsScreenPoint({900, 1150}));
    EXPECT_FALSE(r.ContainsScreenPoint({599, 1000}));
}

TEST_F(LayoutTest, WorldPointsToAnchoredPositions) {
    GameObject& camObject = CreateObject("Camera");
    camObject.SetTag("MainCamera");
    camObject.AddComponent<Camera>();
    // From here the camera looks towards greater z: the origin is in front of it and lands in the
    // middle of the screen, while z = -20 is behind it.
    camObject.transform().SetPosition({0, 0, -10});
    Input::SetScreenSize(540, 960);  // canvas scale 0.5: anchored units are twice the pixels
    Canvas& canvas = MakeCanvas();
    RectTransform& marker = MakeRect("Marker", canvas.transform(), {10, 10});

    // Starts away from 0, so an output that was never written can't pass the checks below.
    Vec2 anchored{-1.0f};
    ASSERT_TRUE(RectTransformUtility::WorldToAnchoredPosition(marker, {0, 0, 0}, anchored));
    EXPECT_NEAR(anchored.x, 0.0f, 1e-3f);
    EXPECT_NEAR(anchored.y, 0.0f, 1e-3f);

    const Vec3 world{1.5f, -2.0f, 4.0f};
    const Vec2 screen = RectTransformUtility::WorldToScreenPoint(Camera::Main(), world);
    ASSERT_TRUE(RectTransformUtility::WorldToAnchoredPosition(marker, world, anchored));
    // The screen centre is at 270, 480, and dividing by the canvas scale of 0.5 doubles the
    // distance from it.
    EXPECT_NEAR(anchored.x, (screen.x - 270.0f) * 2.0f, 1e-2f);
    EXPECT_NEAR(anchored.y, (screen.y - 480.0f) * 2.0f, 1e-2f);
    marker.SetAnchoredPosition(anchored);
    EXPECT_NEAR(marker.ScreenRect().Center().x, screen.x, 1e-2f) << "the marker sits over the world point";
    EXPECT_NEAR(marker.ScreenRect().Center().y, screen.y, 1e-2f);

    // A point behind the camera has no place on the screen, so callers must check the result
    // before using the output.
    EXPECT_FALSE(RectTransformUtility::WorldToAnchoredPosition(marker, {0, 0, -20}, anchored))
        << "behind the camera";
}

TEST_F(LayoutTest, ScreensLaidOutFromSceneFiles) {
    // The scene names its components by type strings, so the UI types are registered before
    // anything is loaded.
    RegisterUiComponents();
    const auto doc = nlohmann::json::parse(R"({"objects": [
      {"name": "Canvas", "components": [{"type": "Engine::UI::Canvas"}, {"type": "Engine::UI::CanvasScaler"}],
       "children": [
         {"name": "Hud", "components": [
            {"type": "Engine::UI::RectTransform", "fields": {"anchorMin": [0, 1], "anchorMax": [1, 1],
               "pivot": [0.5, 1], "sizeDelta": [0, 200], "anchoredPosition": [0, -10]}},
            {"type": "Engine::UI::UIView", "fields": {"showAnimation": {"fade": {"enabled": true, "duration": 0.5}}}}],
          "children": [
            {"name": "Score", "components": [
               {"type": "Engine::UI::RectTransform", "fields": {"sizeDelta": [300, 80]}},
               {"type": "Engine::UI::Text", "fields": {"text": "0", "fontSize": 48, "alignment": "UpperRight",
                                                       "color": [1, 1, 0, 1]}}]}]}]}]})");
    SceneManager::LoadFromJson(doc, "UI");
    Scene* ui = SceneManager::GetSceneByName("UI");
    ASSERT_NE(ui, nullptr);
    auto* score = ui->Find("Canvas/Hud/Score")->GetComponent<Text>();
    ASSERT_NE(score, nullptr);
    EXPECT_EQ(score->alignment, TextAlignment::UpperRight);
    // The bar hangs 10 below the top and is 200 tall, so its middle is 1810. Half the score's 80
    // comes off that, and x is 540 - 150 = 390.
    ExpectRect(score->Rect()->ScreenRect(), 390, 1810 - 40, 300, 80);  // centred in the 1710..1910 bar
    EXPECT_TRUE(ui->Find("Canvas/Hud")->GetComponent<UIView>()->showAnimation.fade.enabled);
    // The JSON lists no CanvasGroup for Hud.
    EXPECT_NE(ui->Find("Canvas/Hud")->GetComponent<CanvasGroup>(), nullptr) << "a fading view gets its group";

    // A bad nested member names the file, the object and the whole member path.
    const auto bad = nlohmann::json::parse(R"({"objects": [{"name": "V", "components": [
        {"type": "Engine::UI::UIView", "fields": {"hideAnimation": {"fade": {"alpha": "none"}}}}]}]})");
    // Only LoadError is caught, so an exception of another type would fail the test by itself.
    try {
        SceneManager::LoadFromJson(bad, "Bad");
        FAIL() << "loaded a bad view";
    } catch (const LoadError& e) {
        EXPECT_NE(std::string(e.what()).find("hideAnimation.fade.alpha"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("V"), std::string::npos) << e.what();
    }
    const auto unknown = nlohmann::json::parse(R"({"objects": [{"name": "V", "components": [
        {"type": "Engine::UI::UIView", "fields": {"showAnimation": {"spin": {}}}}]}]})");
    // An unknown member inside a nested structure is an error and is not skipped.
    EXPECT_THROW(SceneManager::LoadFromJson(unknown, "Bad2"), LoadError);
    // A load that fails must leave no half-built scene behind under its name.
    EXPECT_EQ(SceneManager::GetSceneByName("Bad"), nullptr);
}
