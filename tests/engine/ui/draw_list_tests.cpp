// The draw list: order across canvases and the hierarchy, effective opacity, what is left out.
#include <functional>
#include <string>
#include <vector>

#include "fixture.hpp"

using namespace engine;
using namespace engine::ui;

class DrawListTest : public uitest::UiTest {};

TEST_F(DrawListTest, OrderAndEffectiveOpacity) {
    Canvas& top = MakeCanvas("Top", 10);  // enabled first, but sorted above the HUD
    Canvas& hud = MakeCanvas("Hud", 0);
    // Order within a canvas is parent before child and siblings as created: background, panel,
    // then the panel's star and label.
    Image& bg = MakeImage("Background", hud.transform(), {1080, 1920});
    bg.sprite = "bg";
    Image& panel = MakeImage("Panel", hud.transform(), {400, 300});
    panel.sprite = "panel";
    panel.color = Color(1, 1, 1, 0.8f);
    panel.gameObject().AddComponent<CanvasGroup>().alpha = 0.5f;
    Image& star = MakeImage("Star", panel.transform(), {50, 50}, {100, 0});
    star.sprite = "star";
    star.type = ImageType::Filled;
    star.fillMethod = FillMethod::Radial360;
    // Above the full range on purpose; the draw item must carry it cut to 1.
    star.fillAmount = 1.7f;
    star.gameObject().AddComponent<CanvasGroup>().alpha = 0.5f;
    auto& label = MakeRect("Label", panel.transform(), {200, 60}).gameObject().AddComponent<Text>();
    label.text = "x4";
    label.font = "Bold";
    label.fontSize = 40;
    MakeImage("Modal", top.transform(), {200, 200}).sprite = "modal";

    const std::vector<DrawItem> list = BuildDrawList();
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0].sprite, "bg");
    EXPECT_EQ(list[1].sprite, "panel");
    EXPECT_EQ(list[2].sprite, "star");
    EXPECT_EQ(list[3].text, "x4");
    EXPECT_EQ(list[4].sprite, "modal") << "the higher sorting order draws last, on top";
    // The panel's own alpha 0.8 times its group's 0.5.
    EXPECT_FLOAT_EQ(list[1].color.a, 0.4f);
    // The star's colour is opaque, so only the two groups count: 0.5 * 0.5. The panel's colour
    // alpha of 0.8 is not passed on to children.
    EXPECT_FLOAT_EQ(list[2].color.a, 0.25f) << "groups multiply down the hierarchy";
    EXPECT_FLOAT_EQ(list[2].fillAmount, 1.0f);
    EXPECT_EQ(list[2].fillMethod, FillMethod::Radial360);
    EXPECT_EQ(list[3].kind, DrawItem::Kind::Text);
    EXPECT_EQ(list[3].font, "Bold");
    EXPECT_FLOAT_EQ(list[3].fontSizePixels, 40.0f);
    EXPECT_EQ(list[4].canvasOrder, 10);
    // The star's centre is 100 right of the screen centre at 540, and half its width of 50 comes
    // off, so its left edge is at 615.
    EXPECT_NEAR(list[2].rect.x, 540 + 100 - 25, 1e-3f);
    EXPECT_NEAR(list[0].rect.width, 1080, 1e-3f);

    // On a half-size screen pixels halve, fonts too.
    Input::SetScreenSize(540, 960);
    std::vector<DrawItem> reused;
    reused.reserve(8);
    // No frame runs after the size change, so building the list must itself bring the layout up to
    // date. This form fills the caller's vector.
    BuildDrawList(reused);
    EXPECT_NEAR(reused[2].rect.width, 25.0f, 1e-3f);
    EXPECT_FLOAT_EQ(reused[3].fontSizePixels, 20.0f);
}

TEST_F(DrawListTest, LeavesOutWhatIsNotSeen) {
    Canvas& canvas = MakeCanvas();
    Image& a = MakeImage("A", canvas.transform(), {10, 10});
    a.sprite = "a";
    Image& faded = MakeImage("Faded", canvas.transform(), {10, 10});
    // Zero opacity is enough to leave an element out, although its object and component are both
    // active.
    faded.gameObject().AddComponent<CanvasGroup>().alpha = 0.0f;
    Image& off = MakeImage("Off", canvas.transform(), {10, 10});
    // Off disables just the component while Inactive below switches off the whole object; either
    // must remove the image.
    off.SetEnabled(false);
    Image& inactive = MakeImage("Inactive", canvas.transform(), {10, 10});
    inactive.gameObject().SetActive(false);
    Image& inView = MakeImage("InView", canvas.transform(), {10, 10});
    auto& view = inView.gameObject().AddComponent<UIView>();
    MakeImage("ViewChild", inView.transform(), {10, 10});
    // Hiding the view has to take its child along, and at once, since no frame runs before the
    // list is built.
    view.Hide(true);
    // A text with nothing to show gives no item.
    MakeRect("Empty", canvas.transform(), {10, 10}).gameObject().AddComponent<Text>();
    Image& later = MakeImage("Later", canvas.transform(), {10, 10});
    later.sprite = "later";

    std::vector<DrawItem> list = BuildDrawList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].sprite, "a");
    EXPECT_EQ(list[1].sprite, "later");
    view.Show(true);
    // The two extra items are InView and ViewChild. Neither has a sprite, so an empty sprite name
    // alone doesn't leave an image out.
    EXPECT_EQ(BuildDrawList().size(), 4u);
    canvas.SetEnabled(false);
    EXPECT_TRUE(BuildDrawList().empty());
}

TEST_F(DrawListTest, RotatedAndAnimatedElements) {
    Canvas& canvas = MakeCanvas();
    Image& img = MakeImage("Turned", canvas.transform(), {200, 100});
    img.transform().SetLocalEulerAngles({0, 0, 90});
    auto& title = MakeRect("Title", canvas.transform(), {100, 100}).gameObject().AddComponent<AnimatedText>();
    title.text = "WIN";
    title.steps = {{0.0f, 2.0f, 0.5f, 1.0f, Ease::Linear}};
    // No frame runs after this call, so the step's starting values must apply at once: the width
    // becomes 100 * 2 and the alpha 0.5.
    title.Play();
    const auto list = BuildDrawList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_NEAR(list[0].rect.width, 100.0f, 1e-2f) << "a quarter turn swaps the bounds";
    EXPECT_NEAR(list[0].rect.height, 200.0f, 1e-2f);
    EXPECT_NEAR(list[1].rect.width, 200.0f, 1e-3f) << "the label's animation scales about its pivot";
    // The pivot is in the middle, so the doubled label stays centred on 540.
    EXPECT_NEAR(list[1].rect.Center().x, 540.0f, 1e-3f);
    EXPECT_FLOAT_EQ(list[1].color.a, 0.5f);
}

// Canvases lay out again only when something the layout depends on changed. After a layout,
// each public change below must still show in the next frame's draw list exactly as a full
// layout from scratch would draw it.
namespace {
// A snapshot of one draw item with its own copy of the text, so a later change to the component
// can't alter it.
struct DrawnItem {
    std::string what;  // sprite or text
    Rect rect;
    Color color;
    float fillAmount;
    float fontSizePixels;
};
std::vector<DrawnItem> Drawn() {
    std::vector<DrawnItem> out;
    for (const DrawItem& d : BuildDrawList())
        out.push_back({std::string(d.kind == DrawItem::Kind::Text ? d.text : d.sprite), d.rect, d.color,
                       d.fillAmount, d.fontSizePixels});
    return out;
}
// Compares item by item in draw order, with a small tolerance for positions and none for colours.
// The ASSERT on the sizes guards the indexing and leaves only this helper, so the caller goes on
// to the next change.
void ExpectSameDrawing(const std::vector<DrawnItem>& got, const std::vector<DrawnItem>& want,
                       const std::string& change) {
    ASSERT_EQ(got.size(), want.size()) << change;
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].what, want[i].what) << change;
        EXPECT_NEAR(got[i].rect.x, want[i].rect.x, 1e-3f) << change << ": " << want[i].what;
        EXPECT_NEAR(got[i].rect.y, want[i].rect.y, 1e-3f) << change << ": " << want[i].what;
        EXPECT_NEAR(got[i].rect.width, want[i].rect.width, 1e-3f) << change << ": " << want[i].what;
        EXPECT_NEAR(got[i].rect.height, want[i].rect.height, 1e-3f) << change << ": " << want[i].what;
        EXPECT_EQ(got[i].color, want[i].color) << change << ": " << want[i].what;
        EXPECT_FLOAT_EQ(got[i].fillAmount, want[i].fillAmount) << change;
        EXPECT_FLOAT_EQ(got[i].fontSizePixels, want[i].fontSizePixels) << change;
    }
}
}  // namespace

TEST_F(DrawListTest, EveryChangeAfterALayoutIsDrawn) {
    Canvas& canvas = MakeCanvas();
    Image& panel = MakeImage("Panel", canvas.transform(), {400, 300});
    panel.sprite = "panel";
    // Its size of 0 is added to the anchor span, so after the anchors are set below it is as wide
    // as the panel, 400.
    Image& bar = MakeImage("Bar", panel.transform(), {0, 20});  // stretched across the panel
    bar.sprite = "bar";
    bar.Rect()->SetAnchorMin({0, 0});
    bar.Rect()->SetAnchorMax({1, 0});
    Image& other = MakeImage("Other", canvas.transform(), {100, 100}, {-300, 500});
    other.sprite = "other";
    auto& label = MakeRect("Label", panel.transform(), {200, 60}).gameObject().AddComponent<Text>();
    label.text = "12";
    RectTransform& viewRect = MakeRect("View", canvas.transform(), {50, 50}, {300, -500});
    UIView& view = viewRect.gameObject().AddComponent<UIView>();
    viewRect.gameObject().AddComponent<Image>().sprite = "view";

    struct Change {
        const char* name;
        std::function<void()> apply;
    };
    // The changes build on one another and run in this order: "activated" needs "deactivated"
    // before it, and the view must be hidden before it can be shown. A new entry has to alter the
    // picture left by those above it.
    const std::vector<Change> changes = {
        {"panel size",
         [&] {
             // Reaches the bar too: its anchors make it grow from 400 to 600, so a layout that
             // redid only the panel would fail.
             panel.Rect()->SetSizeDelta({600, 200});
         }},
        {"panel pivot",
         [&] {
             panel.Rect()->SetPivot({0, 1});
         }},
        {"bar anchors",
         [&] {
             // The bar becomes half of 600 wide, 300, and 200 + 20 = 220 tall.
             bar.Rect()->SetAnchorMax({0.5f, 1});
         }},
        {"bar anchor min",
         [&] {
             // Now the span is a quarter of the width and half of the height, giving 150 by 120.
             bar.Rect()->SetAnchorMin({0.25f, 0.5f});
         }},
        {"panel moved",
         [&] {
             panel.Rect()->SetAnchoredPosition({120, -80});
         }},
        {"panel transform moved",
         [&] {
             panel.transform().SetLocalPosition({10, 20, 0});
         }},
        {"bar reparented", [&] { bar.transform().SetParent(&other.transform(), false); }},
        {"text", [&] { label.text = "345"; }},
        {"font size", [&] { label.fontSize = 60; }},
        {"sprite", [&] { other.sprite = "other2"; }},
        {"colour", [&] { other.color = Color(1, 0, 0, 0.5f); }},
        {"fill",
         [&] {
             other.type = ImageType::Filled;
             other.fillAmount = 0.3f;
         }},
        {"deactivated", [&] { panel.gameObject().SetActive(false); }},
        {"activated", [&] { panel.gameObject().SetActive(true); }},
        {"disabled", [&] { other.SetEnabled(false); }},
        {"enabled", [&] { other.SetEnabled(true); }},
        {"view hidden", [&] { view.Hide(true); }},
        {"view shown", [&] { view.Show(true); }},
        {"screen size", [&] { Input::SetScreenSize(720, 1280); }},
        {"new element",
         [&] {
             MakeImage("Late", panel.transform(), {30, 30}, {0, 40}).sprite = "late";
         }},
    };
    // Starts from a finished layout, so that the first change is seen as a change and not as part
    // of the first pass.
    eng.Step();
    for (const Change& c : changes) {
        // Taken anew for each change, as the previous one stays in force.
        const std::vector<DrawnItem> before = Drawn();
        c.apply();
        eng.Step();  // the canvas's own late update decides whether to lay out again
        const std::vector<DrawnItem> lazy = Drawn();
        canvas.Refresh();  // a full layout, whatever changed
        const std::vector<DrawnItem> full = Drawn();
        // The lazy result is judged against the full one, so a change that the canvas fails to
        // notice shows up here under its name.
        ExpectSameDrawing(lazy, full, c.name);
        // Guards the comparison above: a change that drew nothing new would make both lists equal
        // and prove nothing.
        bool differs = lazy.size() != before.size();
        for (std::size_t i = 0; !differs && i < lazy.size(); ++i)
            differs = lazy[i].what != before[i].what || lazy[i].rect != before[i].rect ||
                      lazy[i].color != before[i].color || lazy[i].fillAmount != before[i].fillAmount ||
                      lazy[i].fontSizePixels != before[i].fontSizePixels;
        EXPECT_TRUE(differs) << c.name << " should change what is drawn";
    }
}
