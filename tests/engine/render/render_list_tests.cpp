// The render list: what is drawn, with which resolved values, in which order.
#include "fixture.hpp"

using namespace engine;
using rendertest::RenderTest;

namespace {
// The camera is left unrotated and looks along +z, so in these tests an object's view depth is its
// z minus the camera's z.
Camera& MakeCamera(glm::vec3 position) {
    GameObject& o = CreateObject("Main Camera");
    o.SetTag("MainCamera");
    o.transform().SetPosition(position);
    return o.AddComponent<Camera>();
}
}  // namespace

TEST_F(RenderTest, RenderListOrdersOpaqueThenBlendedBackToFront) {
    MakeCamera({0, 0, -10});
    auto wall = MakeMaterial("Wall", Color::gray);
    auto glass = MakeMaterial("Glass", Color(1, 1, 1, 0.5f), ShaderKind::Transparent);
    auto glow = MakeMaterial("Glow", Color::yellow, ShaderKind::Additive);
    MeshRenderer& nearGlass = MakeRenderer("NearGlass", glass, {0, 0, 1});
    MakeRenderer("WallA", wall, {0, 0, 5});
    MeshRenderer& farGlow = MakeRenderer("FarGlow", glow, {0, 0, 20});
    MakeRenderer("WallB", wall, {0, 0, -5});
    MakeRenderer("MidGlass", glass, {3, 0, 8});
    // This and the next two renderers must not show up in the list: one sits on an inactive
    // object, one is itself disabled, and one has no mesh filter.
    MakeRenderer("Hidden", wall).gameObject().SetActive(false);
    MakeRenderer("Disabled", wall).SetEnabled(false);
    GameObject& noFilter = CreateObject("NoMesh");
    noFilter.AddComponent<MeshRenderer>().SetSharedMaterial(wall);

    RenderList list;
    list.Build();
    std::vector<std::string> order;
    for (const auto& d : list.Items()) order.push_back(d.renderer->Name());
    // Seen from z = -10, the blended depths are FarGlow 30, MidGlass 18 and NearGlass 11, so they
    // draw in that order. WallB is nearer than WallA but comes second, because opaque items are
    // not sorted by depth here.
    EXPECT_EQ(order, (std::vector<std::string>{"WallA", "WallB", "FarGlow", "MidGlass", "NearGlass"}))
        << "opaque in scene order, then blended from the farthest";
    ASSERT_EQ(list.Opaque().size(), 2u);
    ASSERT_EQ(list.Blended().size(), 3u);
    EXPECT_EQ(list.Blended()[0].material.shader, ShaderKind::Additive);
    // z 20 seen from z -10.
    EXPECT_NEAR(list.Blended()[0].viewDepth, 30.0f, 1e-4f);
    EXPECT_EQ(list.Items()[0].mesh, PrimitiveType::Box);
    // glm matrices are indexed by column first: column 3 is the translation, and its element 2 is
    // z.
    EXPECT_NEAR(list.Items()[0].world[3][2], 5.0f, 1e-5f);
    EXPECT_NE(list.ViewCamera(), nullptr) << "the main camera is found in the walk";

    // moving the camera past the glass reverses the blended order; a block's colour shows
    Camera::Main()->transform().SetPosition({0, 0, 40});
    // Half a turn around y makes the camera look along -z from z = 40. The depths become NearGlass
    // 39, MidGlass 32 and FarGlow 20.
    Camera::Main()->transform().SetRotation(glm::angleAxis(glm::radians(180.0f), glm::vec3(0, 1, 0)));
    MaterialPropertyBlock block;
    block.SetColor("_Color", Color::red);
    block.SetFloat("_Brightness", 3.0f);
    nearGlass.SetPropertyBlock(block);
    // The same list is built again; each Build replaces the earlier contents.
    list.Build();
    order.clear();
    for (const auto& d : list.Blended()) order.push_back(d.renderer->Name());
    EXPECT_EQ(order, (std::vector<std::string>{"NearGlass", "MidGlass", "FarGlow"}));
    const ResolvedMaterial& resolved = list.Blended()[0].material;
    EXPECT_EQ(resolved.color.r, 1.0f);
    EXPECT_EQ(resolved.color.g, 0.0f);
    EXPECT_FLOAT_EQ(resolved.GetFloat(PropertyId("_Brightness")), 3.0f);
    // Index 1 is MidGlass, which shares the glass asset with NearGlass. The block set on NearGlass
    // must not leak into it.
    EXPECT_EQ(list.Blended()[1].material.color.a, 0.5f) << "the other glass keeps the asset's values";

    // a material set to an explicit queue moves within its pass
    farGlow.GetMaterial()->SetShader(ShaderKind::Unlit);
    // The switch to Unlit above moves the object from the blended to the opaque pass, and queue
    // 1000 then puts it ahead of both walls. GetMaterial gives this renderer its own instance, so
    // the Glow asset is not changed.
    farGlow.GetMaterial()->SetRenderQueue(1000);
    list.Build();
    EXPECT_EQ(list.Items()[0].renderer, &farGlow);
    EXPECT_EQ(list.Opaque().size(), 3u);
}

// This scene has no camera, so Build must also work without one.
TEST_F(RenderTest, RenderListCarriesParticlesBeamsLightsAndSky) {
    GameObject& source = CreateObject("Source");
    source.transform().SetPosition({1, 0, 0});
    source.transform().SetLocalScale({2, 2, 2});
    auto& beam = source.AddComponent<LightBeam>();
    beam.SetColor(Color::cyan);
    beam.length = 3.0f;
    auto& ps = source.AddComponent<ParticleSystem>();
    ps.rateOverTime = 0.0f;
    // Emits without a call to Play. With the rate at zero the count stays at exactly 4.
    ps.Emit(4);
    GameObject& sun = CreateObject("Sun");
    auto& light = sun.AddComponent<Light>();
    light.intensity = 0.8f;

    // Only _SkyColor1 is set; the checks below expect it for the top of the sky and for the
    // horizon.
    auto sky = std::make_shared<Material>("Sky", ShaderKind::Unlit);
    sky->SetColor("_SkyColor1", Color::blue);
    RenderSettings::SetSkybox(sky);

    RenderList list;
    list.Build();
    // ASSERT on the size first, as the next lines index element 0.
    ASSERT_EQ(list.Particles().size(), 1u);
    EXPECT_EQ(list.Particles()[0].particles.size(), 4u);
    // The system was given no material, so Additive is what the list falls back to.
    EXPECT_EQ(list.Particles()[0].material.shader, ShaderKind::Additive);
    EXPECT_NEAR(list.Particles()[0].toWorld[3][0], 1.0f, 1e-5f)
        << "local particles carry their emitter's matrix";
    ASSERT_EQ(list.Beams().size(), 1u);
    // Length 3 times the object's scale of 2.
    EXPECT_NEAR(list.Beams()[0].length, 6.0f, 1e-5f) << "the beam's length follows its object's scale";
    EXPECT_EQ(list.Beams()[0].color.g, 1.0f);
    ASSERT_EQ(list.Lights().size(), 1u);
    EXPECT_FLOAT_EQ(list.Lights()[0].intensity, 0.8f);
    EXPECT_EQ(list.SkyTop().b, 1.0f);
    EXPECT_EQ(list.SkyHorizon().b, 1.0f) << "one sky colour serves both";
    EXPECT_FALSE(RenderSettings::Fog());

    // the sky is the shared asset: a palette writing it shows in the next list
    sky->SetColor("_SkyColor1", Color::red);
    // With the skybox removed, the list takes its sky from the plain sky colour, here green.
    RenderSettings::SetSkybox(nullptr);
    RenderSettings::SetSkyColor(Color::green);
    list.Build();
    EXPECT_EQ(list.SkyTop().g, 1.0f);
    // The system still exists and is active; having no live particles is enough to drop it from
    // the list.
    ps.Clear();
    list.Build();
    EXPECT_TRUE(list.Particles().empty()) << "systems without live particles are left out";
}

TEST_F(RenderTest, AFanDrawsOneTriangleInstancePerSectorAndSpritesAreListedScaled) {
    MakeCamera({0, 5, -10});
    auto cone = MakeMaterial("Cone", Color(1, 0, 0, 0.4f), ShaderKind::Transparent);
    GameObject& fanObject = CreateObject("Fan");
    fanObject.transform().SetPosition({1, 0, 2});
    fanObject.transform().SetLocalEulerAngles({0, 90, 0});
    auto& fan = fanObject.AddComponent<FanRenderer>();
    fan.SetSharedMaterial(cone);
    // Rim points are in the fan's own space, with the apex at its origin. Sector i spans rim[i] to
    // rim[i + 1], so three points make two sectors.
    fan.rim = {{-1, 0, 1}, {0, 0, 3}, {1, 0, 1}};
    GameObject& marker = CreateObject("Marker");
    marker.transform().SetPosition({0, 4, 0});
    marker.transform().SetLocalScale({2, 3, 1});
    auto& sprite = marker.AddComponent<SpriteRenderer>();
    sprite.sprite = "Exclaim";
    sprite.size = {0.5f, 0.5f};
    // Above the valid range on purpose, to show the clamp in the list.
    sprite.fillAmount = 1.5f;

    RenderList list;
    list.Build();
    ASSERT_EQ(list.Items().size(), 2u) << "three rim points, two sectors";
    // The object is moved and turned by 90 degrees, so a missing or wrongly ordered matrix would
    // put the corners in the wrong place.
    const glm::mat4 world = fanObject.transform().LocalToWorldMatrix();
    for (std::size_t i = 0; i < 2; ++i) {
        const DrawItem& d = list.Items()[i];
        EXPECT_EQ(d.mesh, PrimitiveType::Triangle);
        EXPECT_EQ(d.material.color, Color(1, 0, 0, 0.4f));
        // the unit triangle's corners land on the apex and the sector's two rim points
        const Mesh& tri = PrimitiveMesh(PrimitiveType::Triangle);
        std::vector<glm::vec3> corners;
        // w = 1 makes the translation apply to the corner.
        for (const glm::vec3& v : tri.vertices) corners.push_back(glm::vec3(d.world * glm::vec4(v, 1.0f)));
        // Looks for the point among all three corners within 1e-4, so the test does not depend on
        // which corner of the unit triangle maps to the apex.
        auto has = [&](glm::vec3 want) {
            for (const glm::vec3& c : corners)
                if (glm::distance(c, want) < 1e-4f) return true;
            return false;
        };
        // Blended items are sorted, so list order need not be sector order. The sector is
        // recognised by its matrix, compared exactly with the same product of world and sector
        // matrix.
        const std::size_t sector = d.world == world * fan.SectorMatrix(0) ? 0 : 1;
        // The fan's local origin taken to world space is the apex that both sectors share.
        EXPECT_TRUE(has(glm::vec3(world * glm::vec4(0, 0, 0, 1))));
        EXPECT_TRUE(has(glm::vec3(world * glm::vec4(fan.rim[sector], 1))));
        EXPECT_TRUE(has(glm::vec3(world * glm::vec4(fan.rim[sector + 1], 1))));
    }
    ASSERT_EQ(list.Sprites().size(), 1u);
    const SpriteDrawItem& s = list.Sprites()[0];
    EXPECT_EQ(s.position, glm::vec3(0, 4, 0));
    // 0.5 x 2 = 1 and 0.5 x 3 = 1.5.
    EXPECT_EQ(s.size, glm::vec2(1.0f, 1.5f)) << "the sprite's size times its object's scale";
    EXPECT_EQ(s.fill, 1.0f) << "fill is clamped to 0..1";
}
