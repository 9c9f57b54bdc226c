// Views shown and hidden, animated and instantly, with automatic hiding; the progress indicator.
#include "fixture.hpp"

using namespace engine;
using namespace engine::ui;

// Runs views and a progressor through simulated frames and compares their state, alpha, scale,
// position and events with values worked out by hand. MakeView builds a clickable panel whose
// listeners append to the shared events list and click count, so a test can read what happened and
// in which order. No frame passes between a Show, Hide or SetValue call and the checks directly
// after it, so those checks see what the call itself did; later checks follow a fixed number of
// frames.
class ViewTest : public uitest::UiTest {
  protected:
    /// A view that fades in over 0.5 s and scales from 0 over 0.3 s after 0.2 s; hides by fading out in 0.25
    /// s.
    UIView& MakeView(bool startHidden) {
        Canvas& canvas = MakeCanvas();
        Image& panel = MakeImage("Panel", canvas.transform(), {400, 400});
        panel.gameObject().AddComponent<Button>().onClick.AddListener([this] { ++clicks; });
        GameObject& o = panel.gameObject();
        auto& v = o.AddComponent<UIView>();
        v.showAnimation.fade = {true, 0.0f, 0.5f, 0.0f, Ease::Linear};
        // Delay plus duration is 0.2 + 0.3 = 0.5 s, the same end as the fade, so the whole show is
        // expected to finish after 30 frames.
        v.showAnimation.scale = {true, {0, 0, 1}, 0.3f, 0.2f, Ease::Linear};
        v.hideAnimation.fade = {true, 0.0f, 0.25f, 0.0f, Ease::Linear};
        o.AddComponent<CanvasGroup>();
        // Hidden before the listeners are attached, so this first hide leaves nothing in events
        // and a test can compare the list from empty.
        if (startHidden) v.Hide(true);
        v.onShowStarted.AddListener([this] { events.push_back("showStarted"); });
        v.onShowFinished.AddListener([this] { events.push_back("showFinished"); });
        v.onHideStarted.AddListener([this] { events.push_back("hideStarted"); });
        v.onHideFinished.AddListener([this] { events.push_back("hideFinished"); });
        return v;
    }
    // Turns seconds into frames at 60 a second. Rounding keeps a product that lands just under a
    // whole number from losing a frame: 0.25 s gives 15 frames, 0.1 s gives 6.
    void RunSeconds(float s) { eng.Run(static_cast<long long>(std::lround(s * 60.0f))); }
    std::vector<std::string> events;
    int clicks = 0;
};

TEST_F(ViewTest, AnimatedShowAndHideTakeTheirDesignerTime) {
    UIView& v = MakeView(true);
    auto& group = *v.GetComponent<CanvasGroup>();
    ASSERT_TRUE(v.IsHidden());
    EXPECT_TRUE(BuildDrawList().empty()) << "a hidden view is not drawn";
    Tap({540, 960});
    EXPECT_EQ(clicks, 0) << "nor hit";

    v.Show();
    EXPECT_TRUE(v.IsShowing());
    EXPECT_EQ(events, (std::vector<std::string>{"showStarted"}));
    EXPECT_FLOAT_EQ(group.alpha, 0.0f);
    RunSeconds(0.25f);
    // Half of the 0.5 s fade has passed. The scale has had only 0.25 - 0.2 = 0.05 s of its 0.3 s,
    // hence one sixth below.
    EXPECT_NEAR(group.alpha, 0.5f, 0.02f);
    EXPECT_NEAR(v.transform().LocalScale().x, 1.0f / 6.0f, 0.02f) << "scale started after its 0.2 s delay";
    v.Show();  // showing already: nothing
    RunSeconds(0.25f);
    EXPECT_TRUE(v.IsVisible());
    EXPECT_EQ(events, (std::vector<std::string>{"showStarted", "showFinished"}));
    EXPECT_FLOAT_EQ(group.alpha, 1.0f);
    EXPECT_FLOAT_EQ(v.transform().LocalScale().x, 1.0f);

    v.Hide();
    EXPECT_TRUE(v.IsHiding());
    // 6 frames here and 9 below add up to the 15 frames of the 0.25 s hide.
    RunSeconds(0.1f);
    EXPECT_FALSE(v.IsHidden());
    RunSeconds(0.15f);
    EXPECT_TRUE(v.IsHidden());
    EXPECT_FLOAT_EQ(group.alpha, 0.0f);
    EXPECT_EQ(events.back(), "hideFinished");

    // Showing again starts from the show animation's first values, the hide's fade undone.
    v.Show();
    EXPECT_FLOAT_EQ(v.transform().LocalScale().x, 0.0f);
    RunSeconds(0.5f);
    EXPECT_TRUE(v.IsVisible());
}

TEST_F(ViewTest, InstantChangesAndTurningRound) {
    UIView& v = MakeView(false);
    auto& group = *v.GetComponent<CanvasGroup>();
    v.Hide(true);
    EXPECT_TRUE(v.IsHidden());
    // The view started visible with its listeners attached, so an instant hide is seen to raise
    // both events without a frame in between.
    EXPECT_EQ(events, (std::vector<std::string>{"hideStarted", "hideFinished"}));
    v.Show(true);
    EXPECT_TRUE(v.IsVisible());
    EXPECT_FLOAT_EQ(group.alpha, 1.0f);
    EXPECT_EQ(BuildDrawList().size(), 1u);

    // Hide instantly then show animated restarts the show animation (the status-banner pattern).
    v.Hide(true);
    v.Show();
    EXPECT_FLOAT_EQ(group.alpha, 0.0f);

    // Hiding mid-show turns round from where it is.
    RunSeconds(0.25f);
    // About 0.5, half way through the fade. One step later alpha must lie between 0 and this
    // value: the hide neither jumps to full alpha first nor drops straight to 0.
    const float mid = group.alpha;
    v.Hide();
    eng.Step();
    EXPECT_LT(group.alpha, mid);
    EXPECT_GT(group.alpha, 0.0f);
    RunSeconds(0.25f);
    EXPECT_TRUE(v.IsHidden());
    // The single entry comes from the instant Show(true) above; the animated show that was turned
    // round adds none.
    EXPECT_EQ(std::count(events.begin(), events.end(), "showFinished"), 1)
        << "the cut-short show never finished";
}

TEST_F(ViewTest, HidesAutomaticallyAfterShowing) {
    UIView& v = MakeView(true);
    v.autoHideAfterShow = true;
    v.autoHideAfterShowDelay = 1.0f;
    v.Show();
    // The delay counts from the end of the show: 0.5 s of animation, then 0.9 s of the 1 s wait.
    // The next 0.2 s passes the 1.5 s mark, leaving the view 0.1 s into its 0.25 s hide.
    RunSeconds(0.5f + 0.9f);
    EXPECT_TRUE(v.IsVisible());
    RunSeconds(0.2f);
    EXPECT_TRUE(v.IsHiding());
    RunSeconds(0.3f);
    EXPECT_TRUE(v.IsHidden());

    // Switched off while waiting: the view stays up.
    v.Show();
    RunSeconds(0.6f);
    // Cleared 0.1 s into the wait. The 2 s that follow go well past the remaining 0.9 s, so the
    // flag has to count during the wait and not just when the show ends.
    v.autoHideAfterShow = false;
    RunSeconds(2.0f);
    EXPECT_TRUE(v.IsVisible());

    // Shown instantly also counts; a hide in between cancels the pending one.
    v.autoHideAfterShow = true;
    v.Hide(true);
    v.Show(true);
    RunSeconds(0.5f);
    v.Hide(true);
    v.Show(true);
    // Now 1.2 s after the first instant show but 0.7 s after the second, so a leftover first timer
    // would have fired. Another 0.4 s makes 1.1 s since the second show, and its own hide is under
    // way.
    RunSeconds(0.7f);
    EXPECT_TRUE(v.IsVisible()) << "the first pending hide was dropped";
    RunSeconds(0.4f);
    EXPECT_TRUE(v.IsHiding());
}

TEST_F(ViewTest, MoveAnimationComesFromItsOffset) {
    Canvas& canvas = MakeCanvas();
    RectTransform& r = MakeRect("Banner", canvas.transform(), {1080, 200}, {0, 700});
    auto& v = r.gameObject().AddComponent<UIView>();
    v.showAnimation.move = {true, {0, 600}, 0.4f, 0.0f, Ease::Linear};
    v.Hide(true);
    v.Show();
    // The offset is added to the resting place: 700 + 600 = 1300. Half way through the 0.4 s move
    // 300 of it is left, giving 1000, and the end is the resting 700 again.
    EXPECT_NEAR(r.AnchoredPosition().y, 1300.0f, 1e-3f);
    RunSeconds(0.2f);
    EXPECT_NEAR(r.AnchoredPosition().y, 1000.0f, 1.0f);
    RunSeconds(0.2f);
    EXPECT_TRUE(v.IsVisible());
    EXPECT_FLOAT_EQ(r.AnchoredPosition().y, 700.0f);
}

TEST_F(ViewTest, ProgressorAnimatesToItsValue) {
    Canvas& canvas = MakeCanvas();
    Image& bar = MakeImage("Bar", canvas.transform(), {600, 40});
    bar.type = ImageType::Filled;
    auto& label = MakeRect("Pct", canvas.transform(), {100, 40}).gameObject().AddComponent<Text>();
    auto& p = CreateObject("Progress", &canvas.transform()).AddComponent<UIProgressor>();
    p.fillImages.push_back(Ref<Image>(&bar));
    p.percentText.Reset(&label);
    p.duration = 0.5f;
    p.ease = Ease::Linear;
    // Set before the listener is attached, so seen records just the changes that come after this
    // starting value.
    p.SetValueInstant(0.0f);
    EXPECT_FLOAT_EQ(bar.fillAmount, 0.0f);
    std::vector<float> seen;
    p.onValueChanged.AddListener([&](float v) { seen.push_back(v); });

    p.SetValue(0.8f);
    EXPECT_FLOAT_EQ(p.TargetValue(), 0.8f);
    EXPECT_FLOAT_EQ(p.Value(), 0.0f);
    RunSeconds(0.25f);
    // Half of the 0.5 s duration gives half of the way from 0 to 0.8.
    EXPECT_NEAR(p.Value(), 0.4f, 0.02f);
    EXPECT_NEAR(bar.fillAmount, p.Progress(), 1e-6f);
    RunSeconds(0.3f);
    EXPECT_FLOAT_EQ(p.Value(), 0.8f);
    EXPECT_EQ(label.text, "80%");
    EXPECT_FALSE(p.IsAnimating());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));

    p.SetValue(5.0f);  // clamped
    RunSeconds(0.6f);
    EXPECT_FLOAT_EQ(p.Value(), 1.0f);
    p.animateValue = false;
    p.SetValue(0.25f);
    EXPECT_FLOAT_EQ(p.Value(), 0.25f) << "without animation the value jumps";
    // a range other than 0..1 shows as a fraction
    p.maxValue = 200.0f;
    // 50 out of 200 is 0.25: the bar is filled by the fraction of the range, not by the raw value.
    p.SetValueInstant(50.0f);
    EXPECT_FLOAT_EQ(p.Progress(), 0.25f);
    EXPECT_FLOAT_EQ(bar.fillAmount, 0.25f);
}
