// Pointer events: button clicks, what blocks them, and the order of drag events.
#include "fixture.hpp"

using namespace engine;
using namespace engine::ui;

namespace {

/// Writes every pointer event it gets to a shared log.
class Recorder : public Component,
                 public IPointerDownHandler,
                 public IPointerUpHandler,
                 public IBeginDragHandler,
                 public IDragHandler,
                 public IEndDragHandler {
  public:
    std::vector<std::string>* log = nullptr;
    void OnPointerDown(const PointerEventData&) override { log->push_back("down"); }
    void OnPointerUp(const PointerEventData&) override { log->push_back("up"); }
    void OnBeginDrag(const PointerEventData& e) override {
        log->push_back("begin@" + std::to_string(static_cast<int>(e.position.x)));
    }
    void OnDrag(const PointerEventData& e) override {
        log->push_back("drag+" + std::to_string(static_cast<int>(e.delta.x)));
    }
    void OnEndDrag(const PointerEventData&) override { log->push_back("end"); }
};

/// The draggable element of the widget kit, reduced to its moves: it follows the finger in
/// canvas units and lets the pointer through while dragged.
class Follower : public Component, public IBeginDragHandler, public IDragHandler, public IEndDragHandler {
  public:
    void OnBeginDrag(const PointerEventData&) override {
        GetComponent<CanvasGroup>()->blocksRaycasts = false;
    }
    void OnDrag(const PointerEventData& e) override {
        auto* r = GetComponent<RectTransform>();
        Canvas* c = r->RootCanvas();
        r->SetAnchoredPosition(r->AnchoredPosition() + e.delta / c->ScaleFactor());
    }
    void OnEndDrag(const PointerEventData&) override { GetComponent<CanvasGroup>()->blocksRaycasts = true; }
};

}  // namespace

class PointerTest : public uitest::UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        CreateObject("EventSystem").AddComponent<EventSystem>();
    }
    Button& MakeButton(const std::string& name, Transform& parent, glm::vec2 anchored, int& clicks) {
        Image& img = MakeImage(name, parent, {200, 200}, anchored);
        Button& b = img.gameObject().AddComponent<Button>();
        b.onClick.AddListener([&clicks] { ++clicks; });
        return b;
    }
};

TEST_F(PointerTest, ButtonClicksNeedPressAndReleaseOnIt) {
    Canvas& canvas = MakeCanvas();
    int clicks = 0;
    Button& button = MakeButton("Play", canvas.transform(), {0, 0}, clicks);  // 440..640 x 860..1060
    const glm::vec2 inside{500, 900}, alsoInside{630, 1050}, outside{100, 100};

    Tap(inside);
    EXPECT_EQ(clicks, 1);
    Down(inside);
    EXPECT_TRUE(button.IsPressed());
    MoveTo(alsoInside);
    Up(alsoInside);
    EXPECT_EQ(clicks, 2) << "a small move within the button still clicks";
    Down(inside);
    Up(outside);
    EXPECT_EQ(clicks, 2) << "released elsewhere";
    Down(outside);
    MoveTo(inside);
    Up(inside);
    EXPECT_EQ(clicks, 2) << "pressed elsewhere";
    // down and up within one frame
    pointer->position = inside;
    pointer->down = pointer->up = true;
    pointer->held = false;
    eng.Step();
    EXPECT_EQ(clicks, 3);
}

TEST_F(PointerTest, TopmostElementTakesThePointer) {
    Canvas& back = MakeCanvas("Back", 0);
    Canvas& front = MakeCanvas("Front", 5);
    int lower = 0, upper = 0, overlay = 0;
    Button& lowerButton = MakeButton("Lower", back.transform(), {0, 0}, lower);
    Button& upperButton = MakeButton("Upper", back.transform(), {50, 0}, upper);  // later sibling: on top
    const glm::vec2 overlap{600, 960}, lowerOnly{460, 960};

    Tap(overlap);
    Tap(lowerOnly);
    EXPECT_EQ(upper, 1);
    EXPECT_EQ(lower, 1);

    // A label over the button passes its hit up to the button it belongs to.
    MakeRect("Label", upperButton.transform(), {100, 100}).gameObject().AddComponent<Text>().text = "GO";
    Tap(overlap);
    EXPECT_EQ(upper, 2);

    // A later canvas with a higher sorting order is on top, whatever the hierarchy.
    Button& modal = MakeButton("Modal", front.transform(), {0, 0}, overlay);
    Tap(overlap);
    EXPECT_EQ(overlay, 1);
    EXPECT_EQ(upper, 2);

    // A group that lets the pointer through: what lies beneath gets it.
    auto& group = modal.gameObject().AddComponent<CanvasGroup>();
    group.blocksRaycasts = false;
    Tap(overlap);
    EXPECT_EQ(upper, 3);
    // A group that blocks but is not interactable: nothing clicks, nothing beneath either.
    group.blocksRaycasts = true;
    group.interactable = false;
    Tap(overlap);
    EXPECT_EQ(overlay, 1);
    EXPECT_EQ(upper, 3);

    // An inactive or disabled button is ignored; a non-interactable one swallows the press.
    modal.gameObject().SetActive(false);
    upperButton.gameObject().SetActive(false);
    Tap(overlap);
    EXPECT_EQ(lower, 2);
    lowerButton.interactable = false;
    Tap(overlap);
    EXPECT_EQ(lower, 2);
    lowerButton.interactable = true;
    lowerButton.SetEnabled(false);
    Tap(overlap);
    EXPECT_EQ(lower, 2);
    lowerButton.SetEnabled(true);
    Tap(overlap);
    EXPECT_EQ(lower, 3);
}

TEST_F(PointerTest, DragEventsComeInOrderAndCancelTheClick) {
    Canvas& canvas = MakeCanvas();
    int clicks = 0;
    Button& button = MakeButton("Card", canvas.transform(), {0, 0}, clicks);
    std::vector<std::string> log;
    // a recorder on a child graphic covering the button takes the press and the drag
    Image& grip = MakeImage("Grip", button.transform(), {200, 200});
    grip.gameObject().AddComponent<Recorder>().log = &log;

    Down({500, 900});
    MoveTo({505, 900});  // below the 10 px threshold: no drag yet
    MoveTo({520, 900});
    MoveTo({540, 900});
    MoveTo({540, 900});  // no movement: no drag event
    Up({560, 900});
    // the release frame delivers its last movement as a drag before letting go
    EXPECT_EQ(log,
              (std::vector<std::string>{"down", "begin@520", "drag+15", "drag+20", "drag+20", "up", "end"}));
    EXPECT_EQ(clicks, 0) << "the press went to the recorder, which handles pointer-down itself";

    // A drag over a button that only the parent can drag: the button lets go and does not click.
    log.clear();
    grip.gameObject().SetActive(false);
    auto& parentDrag = button.transform().Parent()->gameObject().AddComponent<Recorder>();
    parentDrag.log = &log;
    Down({500, 900});
    MoveTo({560, 900});
    Up({560, 900});
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"begin@560", "drag+60", "end"}));
    EXPECT_FALSE(button.IsPressed());
    Tap({500, 900});
    EXPECT_EQ(clicks, 1) << "a tap without movement still clicks";
}

TEST_F(PointerTest, DraggedElementFollowsTheFingerOnAScaledCanvas) {
    Input::SetScreenSize(2160, 3840);  // scale factor 2
    Canvas& canvas = MakeCanvas();
    int beneath = 0;
    MakeButton("Beneath", canvas.transform(), {300, 0}, beneath);
    Image& card = MakeImage("Card", canvas.transform(), {200, 200});
    card.gameObject().AddComponent<CanvasGroup>();
    card.gameObject().AddComponent<Follower>();
    const Vec2 centre = card.Rect()->ScreenRect().Center();
    ASSERT_NEAR(centre.x, 1080.0f, 1e-3f);

    Down(centre);
    MoveTo(centre + Vec2(200, 0));
    MoveTo(centre + Vec2(600, 100));
    EXPECT_NEAR(card.Rect()->AnchoredPosition().x, 300.0f, 1e-3f)
        << "half the pixel movement in canvas units";
    EXPECT_NEAR(card.Rect()->AnchoredPosition().y, 50.0f, 1e-3f);
    EXPECT_NEAR(card.Rect()->ScreenRect().Center().x, centre.x + 600.0f, 1e-3f) << "still under the finger";
    Up(centre + Vec2(600, 100));
    EXPECT_EQ(beneath, 0) << "pressed on the card, released over the button: no click";
    Tap(centre + Vec2(600, 100));
    EXPECT_EQ(beneath, 0) << "the card blocks again after the drag";
}
