// Message channel, swipe recognition, UI tween targets and animated labels.
#include "engine/ui/ui_tweens.hpp"
#include "fixture.hpp"

using namespace engine;
using namespace engine::ui;

// Checks messages, swipes, tweens and animated text against results worked out by hand. Messages
// go from a Send call to listener components and plain subscribers, while gestures start as
// simulated pointer input and end in listener components. Their callbacks write to a local list
// that is compared as a whole, so the order of calls and the absence of unwanted ones count too.
// Tweens and text are read part way and at the end, after a set number of frames. The direction
// table needs no scene and runs without the fixture.
class WidgetTest : public uitest::UiTest {};

TEST_F(WidgetTest, MessageListenersFilterByEventName) {
    GameObject& o = CreateObject("Listeners");
    auto& praise = o.AddComponent<UIMessageListener>();
    praise.eventName = "Praise";
    auto& all = o.AddComponent<UIMessageListener>();
    all.listenForAllMessages = true;
    std::vector<std::string> got;
    praise.onMessage.AddListener([&](const UIMessage& m) { got.push_back("praise:" + m.eventName); });
    all.onMessage.AddListener([&](const UIMessage& m) { got.push_back("all:" + m.eventName); });

    GameObject& source = CreateObject("Ghost");
    MessageChannel::Send("Praise", &source, std::string("Great!"));
    MessageChannel::Send("Coins");
    // For one message the listeners are called in the order they were added. "Coins" reaches just
    // the one that listens for all messages.
    EXPECT_EQ(got, (std::vector<std::string>{"praise:Praise", "all:Praise", "all:Coins"}));

    UIMessage last;
    // The callback holds a reference to the local last, so the subscription must end before the
    // test does; the Unsubscribe near the end does that.
    MessageChannel::Id id = MessageChannel::Subscribe([&](const UIMessage& m) { last = m; });
    MessageChannel::Send("Praise", &source, std::string("Nice"));
    EXPECT_EQ(last.source.Get(), &source);
    EXPECT_EQ(std::any_cast<std::string>(last.custom), "Nice");

    // A listener that unsubscribes itself while called does not break the others.
    MessageChannel::Id self = 0;
    int selfCalls = 0;
    // The id is known only once Subscribe returns, so self is declared first and captured by
    // reference; by the time a message arrives it holds the real id.
    self = MessageChannel::Subscribe([&](const UIMessage&) {
        ++selfCalls;
        MessageChannel::Unsubscribe(self);
    });
    got.clear();
    praise.SetEnabled(false);  // disabled listeners hear nothing
    MessageChannel::Send("Praise");
    MessageChannel::Send("Praise");
    // The first of the two sends runs the callback, which removes itself; the second no longer
    // finds it.
    EXPECT_EQ(selfCalls, 1);
    EXPECT_EQ(got, (std::vector<std::string>{"all:Praise", "all:Praise"}));
    EXPECT_TRUE(MessageChannel::Unsubscribe(id));
    // A second removal of the same id finds nothing and reports false.
    EXPECT_FALSE(MessageChannel::Unsubscribe(id));
}

TEST(SwipeDirections, NineDirectionsFromThePointerMovement) {
    const float t = 100.0f;
    // Each move is expected to give one direction among eight and one among four. Eight sectors
    // are 45 degrees wide, so Right ends at 22.5 degrees; with four they are 90 wide and the
    // border lies at 45. So (110, 120), at about 47.5 degrees, is UpRight or Up, and (120, -110),
    // at about -42.5, is DownRight or Right.
    struct Case {
        Vec2 move;
        SwipeDirection eight;
        SwipeDirection four;
    } cases[] = {
        {{0, 0}, SwipeDirection::None, SwipeDirection::None},
        {{60, 70}, SwipeDirection::None, SwipeDirection::None},  // 92 px: below the threshold
        {{0, 150}, SwipeDirection::Up, SwipeDirection::Up},
        {{0, -150}, SwipeDirection::Down, SwipeDirection::Down},
        {{-150, 0}, SwipeDirection::Left, SwipeDirection::Left},
        {{150, 0}, SwipeDirection::Right, SwipeDirection::Right},
        {{-120, 120},
         SwipeDirection::UpLeft,
         SwipeDirection::Left},  // 135 degrees: on the up/left border of four
        {{110, 120}, SwipeDirection::UpRight, SwipeDirection::Up},
        {{-120, -110}, SwipeDirection::DownLeft, SwipeDirection::Left},
        {{120, -110}, SwipeDirection::DownRight, SwipeDirection::Right},
        {{150, 60}, SwipeDirection::Right, SwipeDirection::Right},    // 21.8 degrees: still right
        {{150, 63}, SwipeDirection::UpRight, SwipeDirection::Right},  // 22.8 degrees
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SwipeDirectionOf(c.move, t), c.eight) << c.move.x << "," << c.move.y;
        EXPECT_EQ(SwipeDirectionOf(c.move, t, true), c.four) << c.move.x << "," << c.move.y;
    }
    Input::SetScreenSize(1080, 1920);
    // 0.08 of the 1080 px width. After the screen is turned, 0.1 still gives 108, because 1080 is
    // then the height and still the shorter side.
    EXPECT_FLOAT_EQ(SwipeThresholdPixels(0.08f), 86.4f);
    Input::SetScreenSize(1920, 1080);
    EXPECT_FLOAT_EQ(SwipeThresholdPixels(0.1f), 108.0f) << "of the shorter side";
    // The size is set through a static call and outlasts this test, so the portrait size is put
    // back for those that follow.
    Input::SetScreenSize(1080, 1920);
}

TEST_F(WidgetTest, GestureListenersReportTheirSwipes) {
    GameObject& o = CreateObject("Swipes");
    auto& up = o.AddComponent<GestureListener>();
    up.swipeDirection = SwipeDirection::Up;
    auto& any = o.AddComponent<GestureListener>();
    any.listenForAllSwipes = true;
    auto& tap = o.AddComponent<GestureListener>();
    tap.swipeDirection = SwipeDirection::None;
    std::vector<std::string> got;
    up.onGesture.AddListener([&](const TouchInfo&) { got.push_back("up"); });
    any.onGesture.AddListener(
        [&](const TouchInfo& t) { got.push_back("any" + std::to_string(static_cast<int>(t.direction))); });
    tap.onGesture.AddListener([&](const TouchInfo&) { got.push_back("tap"); });

    Down({500, 500});
    MoveTo({500, 560});
    // The swipe runs from press to release, 200 px straight up; the move on the way reports
    // nothing by itself.
    Up({500, 700});
    Down({500, 500});
    Up({300, 300});
    Tap({10, 10});
    Down({500, 500});
    eng.Run(90);  // 1.5 s: too slow for a swipe, and not a tap either
    Up({500, 800});
    // The numbers are the enum values of Up and DownLeft. The listener for all swipes leaves out
    // the tap, and the slow 300 px movement reaches none of the three.
    EXPECT_EQ(got, (std::vector<std::string>{"up", "any2", "any6", "tap"}));
    // The last swipe this listener reported was DownLeft, so None shows that LastGesture also
    // follows gestures that raise no event here.
    EXPECT_EQ(any.LastGesture().direction, SwipeDirection::None);
}

TEST_F(WidgetTest, TweensOfUiTargets) {
    Canvas& canvas = MakeCanvas();
    Image& img = MakeImage("Star", canvas.transform(), {100, 100});
    RectTransform& rect = *img.Rect();
    auto& label = MakeRect("Label", canvas.transform(), {100, 100}).gameObject().AddComponent<Text>();
    auto& group = img.gameObject().AddComponent<CanvasGroup>();
    // Starts empty so that the tween to 1 reads 0.5 at half time.
    img.fillAmount = 0.0f;

    DoAnchorPos(rect, {100, 200}, 0.5f).SetEase(Ease::Linear);
    DoAnchorPosY(*label.Rect(), -300.0f, 0.5f).SetEase(Ease::Linear);
    DoFade(group, 0.0f, 0.5f).SetEase(Ease::Linear);
    DoFillAmount(img, 1.0f, 0.5f).SetEase(Ease::Linear);
    DoColor(img, Color(1, 0, 0, 1), 0.5f).SetEase(Ease::Linear);
    DoColor(label, Color(0, 0, 1, 1), 0.5f).SetEase(Ease::Linear);
    DoScale(rect, 2.0f, 0.5f).SetEase(Ease::Linear);
    // 15 frames are 0.25 s, half of each linear tween, so each value checked next is midway
    // between its start and its target.
    eng.Run(15);
    EXPECT_NEAR(rect.AnchoredPosition().x, 50.0f, 0.5f);
    EXPECT_NEAR(label.Rect()->AnchoredPosition().y, -150.0f, 1.0f);
    EXPECT_NEAR(group.alpha, 0.5f, 0.01f);
    EXPECT_NEAR(img.fillAmount, 0.5f, 0.01f);
    EXPECT_NEAR(img.color.g, 0.5f, 0.01f);
    EXPECT_NEAR(label.color.r, 0.5f, 0.01f);
    eng.Run(15);
    EXPECT_FLOAT_EQ(rect.AnchoredPosition().y, 200.0f);
    // The canvas centre is at 540 on the 1080 px screen and the anchored x is 100. Doubling the
    // scale leaves the centre where it is.
    EXPECT_NEAR(rect.ScreenRect().Center().x, 640.0f, 1e-3f);
    EXPECT_FLOAT_EQ(group.alpha, 0.0f);
    EXPECT_FLOAT_EQ(img.fillAmount, 1.0f);
    EXPECT_FLOAT_EQ(label.color.b, 1.0f);
    EXPECT_FLOAT_EQ(rect.transform().LocalScale().x, 2.0f);

    // Overshooting eases do not push the fill past full; a destroyed target stops its tween.
    img.fillAmount = 0.5f;
    // OutBack runs past its target before settling. With the usual constant it is at about 1.09
    // after 20 of 30 frames, which would put the fill at 0.5 + 0.5 * 1.09, about 1.04, if nothing
    // held it at 1.
    DoFillAmount(img, 1.0f, 0.5f).SetEase(Ease::OutBack);
    eng.Run(20);
    EXPECT_LE(img.fillAmount, 1.0f);
    // Lasts 1 s, so two frames after the destroy it cannot have ended by running out.
    Tween fade = DoFade(group, 1.0f, 1.0f);
    Destroy(&img.gameObject());
    eng.Run(2);
    EXPECT_FALSE(fade.IsActive());
}

TEST_F(WidgetTest, AnimatedTextPlaysFromItsFirstStep) {
    Canvas& canvas = MakeCanvas();
    auto& label = MakeRect("Title", canvas.transform(), {400, 100}).gameObject().AddComponent<AnimatedText>();
    label.text = "LEVEL 4";
    // The first number of a step is its duration and the second the scale it ends at. The steps
    // take 0 + 0.5 + 0.25 s, 45 frames in all.
    label.steps = {{0.0f, 0.0f, 0.0f, 0.0f, Ease::Linear},  // start: nothing shown
                   {0.5f, 1.5f, 1.0f, 1.0f, Ease::Linear},
                   {0.25f, 1.0f, 1.0f, 1.0f, Ease::Linear}};
    EXPECT_EQ(label.DrawnText(), "LEVEL 4") << "not played: drawn as it is";
    label.Play();
    EXPECT_EQ(label.DrawnText(), "");
    eng.Run(15);  // 0.25 s: half way through the reveal
    // Half of the seven characters is 3.5, and only whole ones are shown. The scale is half way
    // from 0 to 1.5, so 0.75.
    EXPECT_EQ(label.DrawnText(), "LEV");
    EXPECT_NEAR(label.DrawScale(), 0.75f, 0.02f);
    // 46 frames in total, one more than the steps need.
    eng.Run(31);
    EXPECT_FALSE(label.IsPlaying());
    EXPECT_FLOAT_EQ(label.DrawScale(), 1.0f);
    EXPECT_EQ(label.DrawnText(), "LEVEL 4");
    label.Play();  // restarts
    EXPECT_EQ(label.DrawnText(), "");
    EXPECT_TRUE(label.IsPlaying());

    // The two escaped bytes are one UTF-8 character, so four bytes count as three. The literal is
    // split because a hex escape would otherwise take in the digit 2 after it.
    EXPECT_EQ(CharacterCount("x\xC3\x97"
                             "2"),
              3u);
    // Two characters are three bytes here; counting bytes instead would stop after \xC3 and leave
    // a broken sequence.
    EXPECT_EQ(FirstCharacters("x\xC3\x97"
                              "2",
                              2),
              "x\xC3\x97")
        << "never cuts a character in half";
}
