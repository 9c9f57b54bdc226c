// World sprites: designer fields and the tint tween, which stops with its sprite.
#include "engine/render/sprite.hpp"
#include "fixture.hpp"

namespace rendertest {

class SpriteTest : public RenderTest {
  protected:
    engine::Engine engine_;
};

TEST_F(SpriteTest, TintTweensRunAndStopWithTheSprite) {
    engine::SceneManager::LoadFromJson(nlohmann::json::parse(R"({"objects": [
        {"name": "Coin", "components": [{"type": "Engine::SpriteRenderer",
          "fields": {"sprite": "coin", "color": [1, 0.8, 0], "size": [0.5, 0.5]}}]}]})"),
                                       "Sprites");
    auto* sprite = engine::SceneManager::FindObjectOfType<engine::SpriteRenderer>();
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->sprite, "coin");
    // The JSON colour gives only three numbers, so the missing alpha has to come out as 1.
    EXPECT_FLOAT_EQ(sprite->color.a, 1.0f);
    engine::DoFade(*sprite, 0.0f, 0.5f).SetEase(engine::Ease::Linear);
    // Fifteen frames are 0.25 s at 60 frames a second, half of the linear 0.5 s fade, so alpha is
    // near 0.5.
    engine_.Run(15);
    EXPECT_NEAR(sprite->color.a, 0.5f, 0.02f);
    engine::Tween t = engine::DoColor(*sprite, engine::Color(1, 0, 0, 1), 1.0f);
    // The colour tween would last 1 s, so two frames later it can't have ended by running out.
    engine::Destroy(&sprite->gameObject());
    engine_.Run(2);
    EXPECT_FALSE(t.IsActive());
}

}  // namespace rendertest
