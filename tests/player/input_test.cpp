/*
 * Checks the path from window events to the engine's input for one frame. Mapping helpers convert
 * positions and SDL keys, while InputCollector gathers events between frames and Fill writes them
 * out. Down and up edges last for one Fill and held state lasts until release, so the results
 * depend on where the Fill calls fall between the events.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include "player/input_collector.hpp"
#include "player/player.hpp"

using player::InputCollector;

TEST(InputMappingTest, WindowAndTouchPointsBecomeBottomLeftDrawablePixels) {
    // a high-DPI window: 540x960 units, 1080x1920 pixels
    EXPECT_EQ(player::WindowToScreen({0, 0}, {540, 960}, {1080, 1920}), glm::vec2(0, 1920));
    // The scale is 2 and y is flipped: 270 x 2 = 540, and the window's bottom edge, 960, becomes
    // 0.
    EXPECT_EQ(player::WindowToScreen({270, 960}, {540, 960}, {1080, 1920}), glm::vec2(540, 0));
    EXPECT_EQ(player::WindowToScreen({100, 100}, {540, 960}, {540, 960}), glm::vec2(100, 860));
    // Touch positions are fractions from the top: (1 - 0.25) x 1920 = 1440.
    EXPECT_EQ(player::TouchToScreen({0.5f, 0.25f}, {1080, 1920}), glm::vec2(540, 1440));
}

TEST(InputCollectorTest, ClickInsideOneFrameIsHeldThatFrameAndReleasedTheNext) {
    InputCollector c;
    engine::InputFrame f;
    c.PointerDown({10, 20});
    // The release arrives before any Fill, so it is put off to the second one; otherwise a quick
    // click would never be seen as held.
    c.PointerUp({12, 22});
    c.Fill(f);
    EXPECT_TRUE(f.pointerDown);
    EXPECT_TRUE(f.pointerHeld);
    EXPECT_FALSE(f.pointerUp);
    c.Fill(f);
    EXPECT_FALSE(f.pointerDown);
    EXPECT_FALSE(f.pointerHeld);
    EXPECT_TRUE(f.pointerUp);
    EXPECT_EQ(f.pointerPosition, glm::vec2(12, 22));
    c.Fill(f);
    EXPECT_FALSE(f.pointerUp);
}

TEST(InputCollectorTest, FirstFingerIsThePrimaryPointer) {
    InputCollector c;
    engine::InputFrame f;
    c.TouchDown(7, {100, 100});
    c.TouchDown(8, {500, 500});
    c.TouchMove(8, {600, 600});  // second finger does not move the pointer
    c.Fill(f);
    EXPECT_EQ(f.touchCount, 2);
    EXPECT_EQ(f.pointerPosition, glm::vec2(100, 100));
    // Lifting the second finger must not release the pointer, which stays with finger 7.
    c.TouchUp(8, {600, 600});
    c.Fill(f);
    EXPECT_TRUE(f.pointerHeld);
    c.TouchUp(7, {110, 100});
    c.Fill(f);
    EXPECT_TRUE(f.pointerUp);
    EXPECT_EQ(f.touchCount, 0);
}

TEST(InputCollectorTest, KeysDownOncePerPressAndWindowEventsLastOneFrame) {
    InputCollector c;
    engine::InputFrame f;
    c.KeyDown(engine::Key::E);
    c.KeyDown(engine::Key::E);  // a repeat while held
    c.Focus(false);
    c.Pause(true);
    c.Quit();
    c.Fill(f);
    EXPECT_TRUE(f.keysDown.test('E'));
    EXPECT_TRUE(f.keysHeld.test('E'));
    EXPECT_EQ(f.focus, false);
    EXPECT_EQ(f.pause, true);
    EXPECT_TRUE(f.quit);
    // Clearing the frame ensures that what is read next came from this Fill. Focus is optional
    // because false, focus lost, differs from no event.
    f = {};
    c.Fill(f);
    EXPECT_FALSE(f.keysDown.test('E'));
    EXPECT_TRUE(f.keysHeld.test('E'));
    EXPECT_FALSE(f.focus.has_value());
    EXPECT_FALSE(f.quit);
    // The request stays readable here after the frame's quit flag has gone.
    EXPECT_TRUE(c.QuitAsked());
    c.KeyUp(engine::Key::E);
    c.Fill(f);
    EXPECT_FALSE(f.keysHeld.test('E'));
}

TEST(InputMappingTest, SdlKeysToEngineKeys) {
    // Keypad Enter shares Return with the main key, and a key without a mapping, such as left
    // shift, gives None.
    const std::pair<int, engine::Key> cases[] = {
        {SDLK_e, engine::Key::E},         {SDLK_r, engine::Key::R},
        {SDLK_7, engine::Key::Digit7},    {SDLK_F1, engine::Key::F1},
        {SDLK_F12, engine::Key::F12},     {SDLK_BACKQUOTE, engine::Key::Backquote},
        {SDLK_SPACE, engine::Key::Space}, {SDLK_KP_ENTER, engine::Key::Return},
        {SDLK_LSHIFT, engine::Key::None},
    };
    for (const auto& [sdl, key] : cases) EXPECT_EQ(player::KeyFromSdl(sdl), key) << sdl;
}
