/*
 * Checks the debug panel's registry and the input that toggles the panel. A container is filled by
 * chained calls and moved into DebugPanel, a static registry whose options are then listed by page
 * or reached by page, category and option name. PanelToggle instead keeps its state per object: it
 * is fed finger downs, moves and ups with their times, and an up reports whether the tap counted.
 */
#include "player/debug_panel.hpp"

#include <gtest/gtest.h>

#include "player/panel_toggle.hpp"

using player::DebugPanel;
using player::OptionsContainer;

class DebugPanelTest : public ::testing::Test {
  protected:
    // The registry outlives a test, while the registered lambdas may capture the test's locals by
    // reference. Without this, a later test would find extra pages holding dangling captures.
    void TearDown() override { DebugPanel::Clear(); }
};

TEST_F(DebugPanelTest, CategoriesByNameOptionsBySortPriorityTiesInAddedOrder) {
    OptionsContainer c{"Debug", {}};
    // The order of adding differs from the expected one on purpose. VersionNumber and BuildNumber
    // tie at priority 0 and must stay as added; sorting ties by name would swap them.
    c.Button("Framework Lite Utils", 1, "RemoveAllSavedData", [] {})
        .Button("Analytics Utils", 2, "SendGameStartEvent", [] {})
        .Value("Framework Lite Utils", 0, "VersionNumber", [] { return std::string("0.1.0"); })
        .Value("Framework Lite Utils", 0, "BuildNumber", [] { return std::string("7"); })
        .Button("Analytics Utils", 2, "SendGameCompletedEvent", [] {});
    DebugPanel::Register(std::move(c));

    const auto pages = DebugPanel::Pages();
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_EQ(pages[0].categories.size(), 2u);
    EXPECT_EQ(pages[0].categories[0].name, "Analytics Utils");
    const auto& fw = pages[0].categories[1];
    ASSERT_EQ(fw.options.size(), 3u);
    EXPECT_EQ(fw.options[0]->name, "VersionNumber");
    EXPECT_EQ(fw.options[1]->name, "BuildNumber");
    EXPECT_EQ(fw.options[2]->name, "RemoveAllSavedData");
    EXPECT_EQ(pages[0].categories[0].options[0]->name, "SendGameStartEvent");
}

TEST_F(DebugPanelTest, ValuesAreReadFreshAndButtonsRunByName) {
    int presses = 0;
    int build = 1;
    OptionsContainer c{"Debug", {}};
    // The captures are by reference, so a press changes what the next Read returns; a value cached
    // at registration would still read "1".
    c.Button("Utils", 0, "Bump", [&] {
         ++presses;
         ++build;
     }).Value("Utils", 0, "Build", [&] { return std::to_string(build); });
    DebugPanel::Register(std::move(c));
    EXPECT_EQ(DebugPanel::Read("Debug", "Utils", "Build"), "1");
    EXPECT_TRUE(DebugPanel::Press("Debug", "Utils", "Bump"));
    EXPECT_EQ(DebugPanel::Read("Debug", "Utils", "Build"), "2");
    EXPECT_FALSE(DebugPanel::Press("Debug", "Utils", "Build"));  // a value is not a button
    EXPECT_FALSE(DebugPanel::Press("Debug", "Other", "Bump"));
    EXPECT_EQ(presses, 1);
}

TEST_F(DebugPanelTest, ButtonMayUnregisterItsOwnPage) {
    // The lambda captures id by reference because Register returns it only after the lambda
    // exists. A copy would still hold 0.
    int id = 0;
    bool ran = false;
    OptionsContainer c{"Once", {}};
    c.Button("Utils", 0, "Close", [&] {
        ran = true;
        // This removes the page that owns the running callback, so Press must keep the callback
        // alive until it returns.
        DebugPanel::Unregister(id);
    });
    id = DebugPanel::Register(std::move(c));
    EXPECT_TRUE(DebugPanel::Press("Once", "Utils", "Close"));
    EXPECT_TRUE(ran);
    EXPECT_TRUE(DebugPanel::Pages().empty());
    EXPECT_FALSE(DebugPanel::Unregister(id));
}

TEST(PanelToggleTest, KeysF1AndBackquote) {
    EXPECT_TRUE(player::PanelToggle::IsToggleKey(engine::Key::F1));
    EXPECT_TRUE(player::PanelToggle::IsToggleKey(engine::Key::Backquote));
    EXPECT_FALSE(player::PanelToggle::IsToggleKey(engine::Key::E));
}

TEST(PanelToggleTest, OnlyAQuickStillThreeFingerTapToggles) {
    struct Case {
        const char* what;
        int fingers;
        double upAt;
        float drag;
        bool toggles;
    };
    // The drag value is finger 0's new x. That finger starts at x = 0, so 0.0 means it stayed
    // still and 0.2 that it moved.
    const Case cases[] = {
        {"three fingers, quick", 3, 0.2, 0.0f, true},   {"two fingers", 2, 0.2, 0.0f, false},
        {"four fingers", 4, 0.2, 0.0f, false},          {"three fingers held too long", 3, 1.0, 0.0f, false},
        {"three fingers dragged", 3, 0.2, 0.2f, false},
    };
    for (const Case& c : cases) {
        player::PanelToggle t;
        bool toggled = false;
        for (int f = 0; f < c.fingers; ++f) t.FingerDown(f, {0.2f * static_cast<float>(f), 0.5f}, 0.01 * f);
        t.FingerMove(0, {c.drag, 0.5f});
        // FingerUp stands first in the || so that it runs for every finger, even after one has
        // already reported a toggle.
        for (int f = 0; f < c.fingers; ++f) toggled = t.FingerUp(f, c.upAt) || toggled;
        EXPECT_EQ(toggled, c.toggles) << c.what;
    }
}

TEST(PanelToggleTest, ASecondTapAfterAFailedOneStillCounts) {
    player::PanelToggle t;
    for (int f = 0; f < 2; ++f) t.FingerDown(f, {0.5f, 0.5f}, 0.0);
    for (int f = 0; f < 2; ++f) EXPECT_FALSE(t.FingerUp(f, 0.1));
    // New finger ids show that the count starts again once all fingers are up. Only the last lift
    // reports the tap, 0.2 seconds after the touch.
    for (int f = 0; f < 3; ++f) t.FingerDown(10 + f, {0.5f, 0.5f}, 1.0);
    EXPECT_FALSE(t.FingerUp(10, 1.1));
    EXPECT_FALSE(t.FingerUp(11, 1.1));
    EXPECT_TRUE(t.FingerUp(12, 1.2));
}
