// Particle systems: emission counts over time, determinism by seed, stopping, stop actions.
#include "engine/random.hpp"
#include "engine/time.hpp"
#include "fixture.hpp"

using namespace engine;
using rendertest::RenderTest;

namespace {
// A system that keeps every particle it emits (long life) so counts read as emitted totals.
// Built inactive so the settings are in place before it wakes, as when loaded from a file.
ParticleSystem& MakeSystem(const std::string& name, Transform* parent = nullptr) {
    GameObject& o = CreateObject(name, parent);
    o.SetActive(false);
    auto& ps = o.AddComponent<ParticleSystem>();
    // Far longer than the three seconds of the longest run that keeps this value, so no particle
    // dies while it is being counted.
    ps.startLifetime = 100.0f;
    // No emission by default: a test gets only the rate, bursts or Emit calls it asks for itself.
    ps.rateOverTime = 0.0f;
    ps.duration = 1.0f;
    // Activating the object below wakes the system but does not start it, so each test can finish
    // its settings and then call Play.
    ps.playOnAwake = false;
    o.SetActive(true);
    return ps;
}
}  // namespace

TEST_F(RenderTest, EmissionCountsFollowRateAndBursts) {
    struct Case {
        const char* what;
        float rate;
        std::vector<ParticleBurst> bursts;
        bool looping;
        int frames;
        std::size_t expected;
    };
    // Burst fields are time, count, cycles and interval. At 60 frames per second, rate 30 over 180
    // frames gives 30 x 3 = 90. In 156 frames (2.6 s) a burst of 3 at 0.5 s fires at 0.5, 1.5 and
    // 2.5, giving 9. Four cycles of 2 from 0.2 s fire at 0.2, 0.3, 0.4 and 0.5, giving 8. The
    // burst at 0.9 s lies beyond the 0.5 s that its case runs. Rate 5000 stops at the default pool
    // size of 1000.
    const std::vector<Case> cases = {
        {"rate 10 for one second", 10, {}, true, 60, 10},
        {"rate 10 for half a second", 10, {}, true, 30, 5},
        {"rate 30 for three looping cycles", 30, {}, true, 180, 90},
        {"burst at the start", 0, {{0.0f, 5, 1, 0.01f}}, false, 10, 5},
        {"burst repeats each cycle", 0, {{0.5f, 3, 1, 0.01f}}, true, 156, 9},
        {"burst of 4 cycles 0.1 s apart", 0, {{0.2f, 2, 4, 0.1f}}, false, 60, 8},
        {"burst after the end is never reached", 0, {{0.9f, 7, 1, 0.01f}}, false, 30, 0},
        {"rate and burst together", 10, {{0.0f, 5, 1, 0.01f}}, true, 60, 15},
        {"pool caps the count", 5000, {}, true, 60, 1000},
    };
    for (const auto& c : cases) {
        ParticleSystem& ps = MakeSystem(c.what);
        ps.rateOverTime = c.rate;
        ps.bursts = c.bursts;
        ps.looping = c.looping;
        ps.Play();
        eng.Run(c.frames);
        EXPECT_EQ(ps.ParticleCount(), c.expected) << c.what;
        Destroy(&ps.gameObject());
        eng.Step();
    }
}

TEST_F(RenderTest, ParticleLayoutIsFixedBySeed) {
    // Seeds the game's random stream, plays one burst of 20 from a sphere and returns the
    // positions. They are copied out before the system is destroyed, so two layouts can be
    // compared afterwards.
    auto layout = [&](std::uint32_t seed, std::uint32_t gameSeed) {
        Random::InitState(gameSeed);
        ParticleSystem& ps = MakeSystem("S");
        ps.randomSeed = seed;
        ps.shape = ParticleShape::Sphere;
        ps.bursts = {{0.0f, 20, 1, 0.01f}};
        ps.Play();
        eng.Run(3);
        std::vector<glm::vec3> out;
        for (const auto& p : ps.Particles()) out.push_back(p.position);
        Destroy(&ps.gameObject());
        eng.Step();
        return out;
    };
    // Positions are compared exactly, with no tolerance, so the same seed must repeat every float
    // of the layout.
    EXPECT_EQ(layout(7, 1), layout(7, 2)) << "a fixed seed ignores the game's stream";
    EXPECT_NE(layout(7, 1), layout(8, 1));
    // Seed 0 means automatic. The system then draws on the game's stream, which the lambda resets
    // on each call, so equal game seeds repeat the layout.
    EXPECT_EQ(layout(0, 42), layout(0, 42)) << "an automatic seed follows the game's seed";
    EXPECT_NE(layout(0, 42), layout(0, 43));
}

TEST_F(RenderTest, StartValuesGravityAndWorldSpace) {
    ParticleSystem& ps = MakeSystem("S");
    // With no start speed and a point shape, gravity alone moves the particle.
    ps.startSpeed = 0.0f;
    ps.startSize = 0.3f;
    ps.gravityModifier = 1.0f;
    ps.simulationSpace = SimulationSpace::World;
    ps.shape = ParticleShape::Point;
    ps.gameObject().transform().SetPosition({2, 10, 0});
    ps.SetStartColor(Color::red);
    ps.Play();
    // Emit adds particles directly; the rate is still zero, so the test ends up with exactly the
    // two it asks for.
    ps.Emit(1);
    ps.SetStartColor(Color::blue);
    eng.Run(60);
    ps.Emit(1);
    // Must hold before the list is indexed. Index 0 is the older, red particle and index 1 the new
    // blue one.
    ASSERT_EQ(ps.ParticleCount(), 2u);
    const Particle& first = ps.Particles()[0];
    EXPECT_EQ(first.color.r, 1.0f) << "live particles keep the colour they were born with";
    EXPECT_EQ(ps.Particles()[1].color.b, 1.0f);
    EXPECT_FLOAT_EQ(first.size, 0.3f);
    EXPECT_NEAR(first.position.x, 2.0f, 1e-5f);
    // The expected height is 10 - 4.905 = 5.095. Simple stepping at 1/60 s may differ from the
    // exact curve by about g x t x dt / 2 = 0.082, which the tolerance of 0.1 allows.
    EXPECT_NEAR(first.position.y, 10.0f - 0.5f * 9.81f, 0.1f) << "about half g t^2 after one second";
    // The emitter jumps to x = 50. A world-space particle stores its own world position, so it
    // must still read 2.
    ps.gameObject().transform().SetPosition({50, 0, 0});
    eng.Step();
    EXPECT_NEAR(ps.Particles()[0].position.x, 2.0f, 1e-5f)
        << "world particles stay behind when the emitter moves";
}

TEST_F(RenderTest, StopWithChildrenKeepsOrClearsParticles) {
    ParticleSystem& parent = MakeSystem("Confetti");
    ParticleSystem& child = MakeSystem("Sparks", &parent.transform());
    // A life of 0.5 s is 30 frames, which the waiting times further down rely on.
    parent.startLifetime = child.startLifetime = 0.5f;
    parent.rateOverTime = child.rateOverTime = 20.0f;
    // Only the parent is told to play; the child starts with it.
    parent.Play();
    eng.Run(30);
    EXPECT_TRUE(parent.IsPlaying());
    EXPECT_TRUE(child.IsPlaying());

    parent.Stop(false);
    EXPECT_FALSE(parent.IsPlaying());
    EXPECT_TRUE(child.IsPlaying()) << "without children only the parent stops";
    // Starts the parent again so that the next Stop acts on both systems.
    parent.Play();

    parent.Stop();  // with children, stop emitting: live particles finish their lives
    EXPECT_FALSE(parent.IsPlaying());
    EXPECT_FALSE(child.IsPlaying());
    EXPECT_GT(child.ParticleCount(), 0u);
    const std::size_t before = child.ParticleCount();
    eng.Run(5);
    // Less or equal, because some particles may already have died in these 5 frames; a larger
    // count would mean emission went on.
    EXPECT_LE(child.ParticleCount(), before) << "no new particles after stop";
    // 5 + 40 frames exceed the 30-frame life, so even a particle born just before the stop is
    // gone.
    eng.Run(40);
    EXPECT_EQ(child.ParticleCount(), 0u);
    EXPECT_TRUE(child.IsStopped());

    parent.Play();
    // At 20 per second, 10 frames emit about three particles, so the clear has something to
    // remove.
    eng.Run(10);
    parent.Stop(true, ParticleStopBehavior::StopEmittingAndClear);
    EXPECT_EQ(parent.ParticleCount(), 0u);
    EXPECT_EQ(child.ParticleCount(), 0u);
    EXPECT_FALSE(parent.IsAlive());
}

TEST_F(RenderTest, OneShotCopiesEndThemselves) {
    ParticleSystem& ps = MakeSystem("CaptureBurst");
    ps.looping = false;
    ps.duration = 0.5f;
    ps.startLifetime = 1.0f;
    ps.bursts = {{0.0f, 10, 1, 0.01f}};
    ps.stopAction = ParticleStopAction::Destroy;
    // Set after the original woke up, so the original stays idle. A copy wakes with the flag
    // already on and starts by itself.
    ps.playOnAwake = true;
    // copies made at run time play on their own and go once their particles died
    GameObject* copy = Instantiate(ps.gameObject(), glm::vec3(1, 2, 3), glm::quat(1, 0, 0, 0));
    ASSERT_NE(copy, nullptr);
    // The Ref turns false once the object is destroyed. The raw pointers cannot tell, so after the
    // last run only the Ref may be used.
    Ref<GameObject> copyRef(copy);
    ParticleSystem* cps = copy->GetComponent<ParticleSystem>();
    ASSERT_TRUE(cps->IsPlaying());
    eng.Run(5);
    EXPECT_EQ(cps->ParticleCount(), 10u);
    // 45 frames in total are 0.75 s: the 0.5 s duration is over, but the particles live for 1 s
    // and hold off the destroy action.
    eng.Run(40);
    EXPECT_TRUE(copyRef) << "alive while its duration runs and particles live";
    // 75 frames in total are 1.25 s, past the end of the particles' lives.
    eng.Run(30);
    EXPECT_FALSE(copyRef) << "destroyed once finished";

    // the disable action deactivates instead
    ParticleSystem& other = MakeSystem("Hint");
    other.looping = false;
    other.duration = 0.2f;
    other.startLifetime = 0.1f;
    other.rateOverTime = 50.0f;
    other.stopAction = ParticleStopAction::Disable;
    other.Play();
    // Emission ends at 0.2 s and the last particle dies by about 0.3 s, so the action is due well
    // before these 0.5 s are over.
    eng.Run(30);
    EXPECT_FALSE(other.gameObject().ActiveSelf());
}

TEST_F(RenderTest, ParticlesRunInGameTime) {
    ParticleSystem& ps = MakeSystem("S");
    ps.rateOverTime = 10.0f;
    ps.Play();
    // Frames still run at scale 0, but no game time passes, so nothing is emitted.
    Time::SetTimeScale(0.0f);
    eng.Run(60);
    EXPECT_EQ(ps.ParticleCount(), 0u);
    Time::SetTimeScale(1.0f);
    eng.Run(60);
    // 10 and not 20: the 60 paused frames are not made up for once time runs again.
    EXPECT_EQ(ps.ParticleCount(), 10u);
    ps.gameObject().SetActive(false);
    // Checked without a step in between, so the clearing happens within SetActive itself.
    EXPECT_EQ(ps.ParticleCount(), 0u) << "deactivating clears the system";
    EXPECT_FALSE(ps.IsPlaying());
}

TEST_F(RenderTest, ParticleCountsOutOfRangeInFilesAreLoadErrors) {
    // Each would wrap to a small count, or allocate and emit for minutes.
    const std::vector<nlohmann::json> fields = {
        {{"maxParticles", 4294967297LL}},          {{"maxParticles", 2147483647}},
        {{"bursts", {{{"count", 4294967297LL}}}}}, {{"bursts", {{{"count", 2000000000}}}}},
        {{"bursts", {{{"cycles", 2000000000}}}}},  {{"bursts", {{{"time", 1e300}}}}},
    };
    // 4294967297 is 2^32 + 1 and would become 1 in 32 bits. 2147483647 fits a signed 32-bit
    // integer, so a check for wrapping alone would let it through; a range limit is needed. 1e300
    // does not fit a float.
    for (const auto& f : fields) {
        // Adds the field under test to any failure message in this pass, since all cases share the
        // same assertions.
        SCOPED_TRACE(f.dump());
        // In nlohmann::json a brace list of string-and-value pairs becomes an object. The extra
        // brace level around the object and around the component makes each of them a one-element
        // array.
        const nlohmann::json doc = {
            {"objects",
             {{{"name", "Fx"}, {"components", {{{"type", "Engine::ParticleSystem"}, {"fields", f}}}}}}}};
        try {
            SceneManager::LoadFromJson(doc, "fx.json");
            ADD_FAILURE() << "loaded";
        } catch (const LoadError& e) {
            // The message must start from the file name given to the loader and name the object
            // that holds the bad field.
            EXPECT_NE(std::string(e.what()).find("fx.json: object 'Fx'"), std::string::npos) << e.what();
        }
    }
}
