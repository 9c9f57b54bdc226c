/*
 * Runs a game's window frame by frame. Open creates the window and then everything that needs its
 * GL context, and MakeInput returns the source that turns window events, or a script, into input.
 * For each frame, BeginFrame reads the clock, Render collects the scene, draws it and lays
 * sprites, UI and overlay on top, and Present takes a screenshot when one is due, swaps and waits.
 * The engine's render list feeds both the 3D scene and the world sprites, so the scene has to be
 * collected before the sprites are placed.
 */
#include "player/player.hpp"

#ifdef __EMSCRIPTEN__
#include "web_events.hpp"
#else
#include <SDL.h>
#endif
#include <algorithm>
#include <cstdio>
#include <thread>

#include "engine/console.hpp"
#include "engine/render/render_list.hpp"
#include "engine/time.hpp"
#include "engine/ui/draw_list.hpp"
#include "gl_api.hpp"
#include "player/debug_overlay.hpp"
#include "player/debug_panel.hpp"
#include "player/input_collector.hpp"
#include "player/panel_toggle.hpp"
#include "player/scene_collector.hpp"
#include "player/scene_renderer.hpp"

namespace player {

namespace {
// The screen size input scripts are written for (the headless screen).
constexpr glm::vec2 kScriptScreen{1080.0f, 1920.0f};
}  // namespace

// Reads the window's events at the start of each frame.
class WindowInput final : public engine::InputSource {
  public:
    // A null script lets the window's events drive the game. The player is held by reference, so
    // it must outlive this object.
    WindowInput(Player& p, std::unique_ptr<engine::InputSource> script)
        : player_(p), script_(std::move(script)) {}

    void Poll(engine::InputFrame& frame, long long frameIndex, double time) override {
        Window& w = *player_.window_;
#ifdef __EMSCRIPTEN__
        web::Drain(events_);
        for (const web::Event& e : events_) Handle(e, w);
#else
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (player_.overlay_ && player_.overlay_->Event(e)) continue;  // the panel keeps it
            Handle(e, w);
        }
#endif
        // Read after the events are handled, so a resize among them already counts for this frame.
        const glm::ivec2 d = w.DrawableSize();
        engine::Input::SetScreenSize(d.x, d.y);
        if (!script_) {
            collector_.Fill(frame);
            return;
        }
        // The script drives the game; the window only closes it.
        engine::InputFrame ignored;
        // Filling a throwaway frame still matters: it clears the collector's one-frame state and
        // picks up a request to quit. The rest of the collected input is dropped while a script
        // runs.
        collector_.Fill(ignored);
        script_->Poll(frame, frameIndex, time);
        // Script positions are scaled from 1080x1920 to the real drawable: (540, 960) becomes
        // (360, 640) at 720x1280.
        frame.pointerPosition *= glm::vec2(d) / kScriptScreen;
        // Set on top of the script's own value, so either of the two can end the run.
        if (ignored.quit) frame.quit = true;
    }
    // False without a script, however long the window stays open.
    bool Finished() const override {
        return script_ && script_->Finished();
    }

  private:
#ifdef __EMSCRIPTEN__
    // Mouse positions arrive in window units and are scaled to drawable pixels; touches arrive as
    // fractions of the window and are scaled by the drawable size alone. The toggle gets the raw
    // fractions, so its slop distance does not depend on the resolution.
    void Handle(const web::Event& e, Window& w) {
        const glm::ivec2 d = w.DrawableSize();
        const glm::vec2 at(e.x, e.y);
        switch (e.kind) {
            case web::EventKind::MouseDown:
                collector_.PointerDown(WindowToScreen(at, w.WindowSize(), d));
                break;
            case web::EventKind::MouseUp:
                collector_.PointerUp(WindowToScreen(at, w.WindowSize(), d));
                break;
            case web::EventKind::MouseMove:
                collector_.PointerMove(WindowToScreen(at, w.WindowSize(), d));
                break;
            case web::EventKind::TouchDown:
                collector_.TouchDown(e.finger, TouchToScreen(at, d));
                toggle_.FingerDown(e.finger, at, Seconds());
                break;
            case web::EventKind::TouchMove:
                collector_.TouchMove(e.finger, TouchToScreen(at, d));
                toggle_.FingerMove(e.finger, at);
                break;
            case web::EventKind::TouchUp:
                collector_.TouchUp(e.finger, TouchToScreen(at, d));
                // The collector has already had this touch, so the game sees a panel tap as
                // ordinary pointer input too.
                if (toggle_.FingerUp(e.finger, Seconds())) DebugPanel::SetVisible(!DebugPanel::Visible());
                break;
            case web::EventKind::KeyDown:
                // The toggle key is passed on as well, so the game can also react to it.
                if (PanelToggle::IsToggleKey(e.key)) DebugPanel::SetVisible(!DebugPanel::Visible());
                collector_.KeyDown(e.key);
                break;
            case web::EventKind::KeyUp:
                collector_.KeyUp(e.key);
                break;
            case web::EventKind::Focus:
                collector_.Focus(e.on);
                break;
            case web::EventKind::Pause:
                collector_.Pause(e.on);
                break;
        }
    }
    static double Seconds() {
        return web::Seconds();
    }
    std::vector<web::Event> events_;
#else
    // Follows the same rules as the web version, with SDL's events sorted out first: fingers come
    // as fractions from 0 to 1, mouse positions in window units.
    void Handle(const SDL_Event& e, Window& w) {
        const glm::ivec2 d = w.DrawableSize();
        switch (e.type) {
            case SDL_QUIT:
                collector_.Quit();
                break;
            case SDL_WINDOWEVENT:
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_CLOSE:
                        collector_.Quit();
                        break;
                    case SDL_WINDOWEVENT_FOCUS_GAINED:
                        collector_.Focus(true);
                        break;
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        collector_.Focus(false);
                        break;
                    case SDL_WINDOWEVENT_MINIMIZED:
                        // Remembered because SDL also reports a window as shown when it was never
                        // minimised; the pause is lifted just after a real minimise.
                        minimised_ = true;
                        collector_.Pause(true);
                        break;
                    case SDL_WINDOWEVENT_RESTORED:
                    case SDL_WINDOWEVENT_SHOWN:
                        if (minimised_) collector_.Pause(false);
                        minimised_ = false;
                        break;
                    default:
                        break;
                }
                break;
            case SDL_MOUSEBUTTONDOWN:
                // SDL also makes mouse events out of touches. They are skipped here, as the finger
                // events below already deliver the same touch.
                if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID)
                    collector_.PointerDown(WindowToScreen({e.button.x, e.button.y}, w.WindowSize(), d));
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID)
                    collector_.PointerUp(WindowToScreen({e.button.x, e.button.y}, w.WindowSize(), d));
                break;
            case SDL_MOUSEMOTION:
                if (e.motion.which != SDL_TOUCH_MOUSEID)
                    collector_.PointerMove(WindowToScreen({e.motion.x, e.motion.y}, w.WindowSize(), d));
                break;
            case SDL_FINGERDOWN:
                collector_.TouchDown(e.tfinger.fingerId, TouchToScreen({e.tfinger.x, e.tfinger.y}, d));
                toggle_.FingerDown(e.tfinger.fingerId, {e.tfinger.x, e.tfinger.y}, Seconds());
                break;
            case SDL_FINGERMOTION:
                collector_.TouchMove(e.tfinger.fingerId, TouchToScreen({e.tfinger.x, e.tfinger.y}, d));
                toggle_.FingerMove(e.tfinger.fingerId, {e.tfinger.x, e.tfinger.y});
                break;
            case SDL_FINGERUP:
                collector_.TouchUp(e.tfinger.fingerId, TouchToScreen({e.tfinger.x, e.tfinger.y}, d));
                if (toggle_.FingerUp(e.tfinger.fingerId, Seconds()))
                    DebugPanel::SetVisible(!DebugPanel::Visible());
                break;
            case SDL_KEYDOWN: {
                // Repeats from a held key would otherwise flip the panel on and off again and
                // again.
                if (e.key.repeat) break;
                const engine::Key k = KeyFromSdl(e.key.keysym.sym);
                if (PanelToggle::IsToggleKey(k)) DebugPanel::SetVisible(!DebugPanel::Visible());
                collector_.KeyDown(k);
                break;
            }
            case SDL_KEYUP:
                collector_.KeyUp(KeyFromSdl(e.key.keysym.sym));
                break;
            default:
                break;
        }
    }
    static double Seconds() {
        // Milliseconds to seconds: 1500 ticks give 1.5.
        return static_cast<double>(SDL_GetTicks64()) / 1000.0;
    }
#endif

    Player& player_;
    std::unique_ptr<engine::InputSource> script_;
    InputCollector collector_;
    PanelToggle toggle_;
#ifndef __EMSCRIPTEN__
    bool minimised_ = false;
#endif
};

// The render and UI modules' per-frame lists, kept so their storage is reused.
struct Player::EngineLists {
    engine::RenderList render;
    std::vector<engine::ui::DrawItem> ui;
};

namespace {
glm::vec4 ToVec(const engine::Color& c) {
    return {c.r, c.g, c.b, c.a};
}
// Any other kind, lit ones included, is drawn opaque.
Pass PassOf(engine::ShaderKind k) {
    if (k == engine::ShaderKind::Additive) return Pass::Additive;
    if (k == engine::ShaderKind::Transparent) return Pass::Transparent;
    return Pass::Opaque;
}
// Builds the per-instance data the mesh shader reads. The property ids are static, so each name is
// looked up once.
MeshInstance InstanceOf(const glm::mat4& world, const engine::ResolvedMaterial& m) {
    static const int brightness = engine::PropertyId("_Brightness");
    static const int outline = engine::PropertyId("_OutlineColor");
    MeshInstance i;
    i.model = world;
    i.color = ToVec(m.color);
    // "_Brightness" is a glow: the colour added on top of the lit surface
    const float glow = m.GetFloat(brightness, 0.0f);
    // A glow of 0.5 on the colour (0.4, 0.2, 0) adds (0.2, 0.1, 0).
    i.emission = glm::vec4(glm::vec3(i.color) * glow, 0.0f);
    // The default has zero alpha, which turns off both the outline shell and the rim in the mesh
    // shader.
    i.outline = ToVec(m.GetColor(outline, engine::Color(0, 0, 0, 0)));
    i.lit = m.shader == engine::ShaderKind::Lit ? 1.0f : 0.0f;
    static const int width = engine::PropertyId("_Outline");
    static const int hColor = engine::PropertyId("_HColor");
    static const int sColor = engine::PropertyId("_SColor");
    // A width of 0 is what makes the mesh shader draw the outline colour as a rim instead of a
    // shell.
    i.outlineWidth = std::max(0.0f, m.GetFloat(width, 0.0f));
    // toon materials carry highlight and shadow tints; others keep the plain lighting
    bool toon = false;
    // GetColor falls back to a default, so it cannot tell whether a tint is present; the list is
    // searched instead. One tint is enough.
    for (std::uint8_t c = 0; c < m.colorCount; ++c)
        toon = toon || m.colors[c].id == hColor || m.colors[c].id == sColor;
    // The alpha of 1 in the shadow is the shader's switch for toon shading, so it must not be
    // taken from the material. A missing highlight becomes white, a missing shadow mid-grey.
    if (toon && i.lit > 0.5f) {
        i.highlight = glm::vec4(glm::vec3(ToVec(m.GetColor(hColor, engine::Color::white))), 1.0f);
        i.shadow =
            glm::vec4(glm::vec3(ToVec(m.GetColor(sColor, engine::Color(0.5f, 0.5f, 0.5f, 1.0f)))), 1.0f);
    }
    return i;
}
}  // namespace

// Copies the engine's render list into the frame. It returns false before touching the frame when
// there are no items, particles or beams, and the collector then draws placeholders. Sprites do
// not count here; FromWorldSprites reads them from the same list.
bool Player::FromRenderList(SceneFrame& f) {
    engine::RenderList& list = lists_->render;
    list.Build();
    if (list.Items().empty() && list.Particles().empty() && list.Beams().empty()) return false;
    f.view = list.View();
    f.projection = list.Projection();
    // The last column of the inverse view is the camera's position in the world.
    f.cameraPosition = glm::vec3(glm::inverse(list.View())[3]);
    f.clearColor = ToVec(list.SkyTop());
    f.skyTop = ToVec(list.SkyTop());
    f.skyHorizon = ToVec(list.SkyHorizon());
    static const int kBrightness = engine::PropertyId("_Brightness");
    static const int kSaturation = engine::PropertyId("_Saturation");
    static const int kContrast = engine::PropertyId("_Contrast");
    static const int kLuminosity = engine::PropertyId("_Luminosity");
    static const int kDepthPower = engine::PropertyId("_DepthPower");
    for (const engine::ScreenPass& p : list.ScreenPasses()) {
        // a pass the device cannot draw lets the image through unchanged
        if (!p.material || !engine::ScreenShaders::IsSupported(p.shader)) continue;
        ScreenPassDraw d;
        if (p.shader == engine::ScreenShaders::kBrightnessSaturationContrast) {
            d.shader = ScreenShader::BrightnessSaturationContrast;
            // The order is the one the shader reads: x scales, y saturates, z sets the contrast.
            d.params = {p.material->GetFloat(kBrightness), p.material->GetFloat(kSaturation),
                        p.material->GetFloat(kContrast), 0.0f};
        } else if (p.shader == engine::ScreenShaders::kLuminosity) {
            d.shader = ScreenShader::Luminosity;
            d.params = {p.material->GetFloat(kLuminosity), 0.0f, 0.0f, 0.0f};
        } else {
            // Any other supported shader ends up here, so a new one needs its own branch above.
            d.shader = ScreenShader::DepthPower;
            d.params = {p.material->GetFloat(kDepthPower), 0.0f, 0.0f, 0.0f};
        }
        f.screenPasses.push_back(d);
    }
    f.ambient = glm::vec3(ToVec(list.Ambient()));
    // The first directional light wins; with none, the frame keeps the light it already had.
    for (const auto& l : list.Lights()) {
        if (l.type != engine::LightType::Directional) continue;
        f.lightDirection = l.direction;
        f.lightColor = glm::vec3(ToVec(l.color)) * l.intensity;
        break;
    }
    // Uploads a primitive when it is first used and remembers its mesh id. -1 marks one not
    // uploaded yet: asking for index 3 of an empty table makes four slots and fills the last.
    auto meshId = [this](engine::PrimitiveType t) {
        const auto i = static_cast<std::size_t>(t);
        if (primitiveMeshes_.size() <= i) primitiveMeshes_.resize(i + 1, -1);
        if (primitiveMeshes_[i] < 0) {
            const engine::Mesh& m = engine::PrimitiveMesh(t);
            primitiveMeshes_[i] = scene_->AddMesh({m.vertices, m.normals, m.indices});
        }
        return primitiveMeshes_[i];
    };
    for (const engine::DrawItem& it : list.Items()) {
        if (it.mesh == engine::PrimitiveType::None) continue;
        MeshDraw d;
        d.mesh = meshId(it.mesh);
        d.pass = PassOf(it.material.shader);
        d.queue = it.material.renderQueue;
        d.depth = it.viewDepth;
        d.instance = InstanceOf(it.world, it.material);
        f.meshes.push_back(d);
    }
    for (const engine::BeamDrawItem& b : list.Beams()) {
        // a cone with its apex at the source, opening to radiusEnd at the beam's length
        MeshDraw d;
        d.mesh = meshId(engine::PrimitiveType::Cone);
        d.pass = Pass::Additive;
        d.queue = 3000;
        d.depth = b.viewDepth;
        const glm::vec3 tip = b.origin + b.direction * b.length;
        // Local +z points back at the source and the local origin lands on the far end, so the
        // cone is stretched from there by the beam's length. Doubling radiusEnd suits a mesh of
        // diameter 1: 1.5 gives a scale of 3 and a radius of 1.5.
        const glm::quat q = engine::Mathf::LookRotation(-b.direction, glm::vec3(0, 1, 0));
        d.instance.model =
            glm::translate(glm::mat4(1.0f), tip) * glm::mat4_cast(q) *
            glm::scale(glm::mat4(1.0f), glm::vec3(2.0f * b.radiusEnd, 2.0f * b.radiusEnd, b.length));
        // The additive branch of the mesh shader multiplies colour by alpha, so an intensity of 2
        // with alpha 1 comes to 2 * 0.6 = 1.2 times the colour before the edge fade.
        d.instance.color = ToVec(b.color) * glm::vec4(glm::vec3(b.intensity), 0.6f);
        d.instance.lit = 0.0f;
        f.meshes.push_back(d);
    }
    for (const engine::ParticleDrawItem& p : list.Particles()) {
        // Particles without a material glow additively and keep their own colour.
        const bool additive = !p.material.material || p.material.shader == engine::ShaderKind::Additive;
        auto& out = additive ? f.additiveParticles : f.blendedParticles;
        const glm::vec4 tint = p.material.material ? ToVec(p.material.color) : glm::vec4(1.0f);
        for (const engine::Particle& q : p.particles) {
            // particles fade and shrink a little as they age, so a burst dissolves
            const float life = q.lifetime > 0.0f ? std::clamp(q.age / q.lifetime, 0.0f, 1.0f) : 0.0f;
            glm::vec4 c = ToVec(q.color) * tint;
            // Halfway through its life a particle has 0.75 of its alpha and 0.8 of its size; at
            // the end 0 and 0.6. Without a lifetime it stays at full strength.
            c.a *= 1.0f - life * life;
            out.push_back(
                {glm::vec3(p.toWorld * glm::vec4(q.position, 1.0f)), q.size * (1.0f - 0.4f * life), c});
        }
    }
    return true;
}

// Turns world sprites into pixel quads that face the camera and shrink with distance.
void Player::FromWorldSprites(std::vector<UiQuad>& quads, glm::ivec2 drawable) {
    const engine::RenderList& list = lists_->render;
    if (list.Sprites().empty()) return;
    const glm::mat4 viewProj = list.Projection() * list.View();
    const glm::mat4& view = list.View();
    // The rows of the view's rotation are the camera's axes in world space.
    const glm::vec3 right(view[0][0], view[1][0], view[2][0]);
    const glm::vec3 up(view[0][1], view[1][1], view[2][1]);
    const glm::vec2 size(drawable);
    auto toScreen = [&](const glm::vec3& p, glm::vec2& out) {
        const glm::vec4 c = viewProj * glm::vec4(p, 1.0f);
        if (c.w <= 1e-4f) return false;  // behind the camera
        // From -1..1 to pixels: x = 0.5 on a width of 1080 gives 810.
        out = (glm::vec2(c) / c.w * 0.5f + 0.5f) * size;
        return true;
    };
    for (const engine::SpriteDrawItem& s : list.Sprites()) {
        glm::vec2 centre, edgeX, edgeY;
        // billboards: the half extents are measured along the camera's own right and up axes
        if (!toScreen(s.position, centre) || !toScreen(s.position + right * (s.size.x * 0.5f), edgeX) ||
            !toScreen(s.position + up * (s.size.y * 0.5f), edgeY))
            continue;
        const glm::vec2 half(glm::length(edgeX - centre), glm::length(edgeY - centre));
        UiQuad q;
        q.min = centre - half;
        q.max = centre + half;
        // A flipped quad has min above max, so code reading the quads cannot count on their order.
        if (s.sprite->flipX) std::swap(q.min.x, q.max.x);
        if (s.sprite->flipY) std::swap(q.min.y, q.max.y);
        q.color = ToVec(s.color);
        q.kind = SpriteFromName(s.sprite->sprite);
        if (s.fill < 1.0f) {
            q.fill = s.fill;
            q.fillMethod = FillMethod::Radial;
        }
        quads.push_back(q);
    }
}

void Player::FromUiList(std::vector<UiQuad>& quads) {
    engine::ui::BuildDrawList(lists_->ui);
    for (const engine::ui::DrawItem& it : lists_->ui) {
        const glm::vec2 mn(it.rect.XMin(), it.rect.YMin()), mx(it.rect.XMax(), it.rect.YMax());
        if (it.kind == engine::ui::DrawItem::Kind::Text) {
            // The alignments run row by row in threes, so 5 % 3 = 2 is a right column.
            const int a = static_cast<int>(it.alignment) % 3;  // left, centre, right columns
            // a label scaled down to nothing (a panel growing from 0) draws nothing: drawing it
            // at some default size would pile every collapsed label on the panel's centre
            if (it.fontSizePixels < 0.5f) continue;
            TextStyle s;
            s.size = it.fontSizePixels;
            s.color = ToVec(it.color);
            s.bold = it.font.find("Bold") != std::string_view::npos;
            s.align = a == 0 ? TextAlign::Left : a == 1 ? TextAlign::Center : TextAlign::Right;
            fonts_->Layout(it.text, s, mn, mx, quads);
            continue;
        }
        UiQuad q;
        q.min = mn;
        q.max = mx;
        q.color = ToVec(it.color);
        q.kind = SpriteFromName(it.sprite);
        if (it.imageType == engine::ui::ImageType::Filled) {
            q.fill = it.fillAmount;
            // Fill methods other than vertical and full radial are drawn as horizontal.
            q.fillMethod = it.fillMethod == engine::ui::FillMethod::Vertical    ? FillMethod::Vertical
                           : it.fillMethod == engine::ui::FillMethod::Radial360 ? FillMethod::Radial
                                                                                : FillMethod::Horizontal;
        }
        quads.push_back(q);
    }
}

// Returns null when the window or one of the renderers cannot be made; the half-built player is
// then cleaned up by its destructor.
std::unique_ptr<Player> Player::Open(const PlayerOptions& o, std::string& error) {
    std::unique_ptr<Player> p(new Player());
    p->options_ = o;
    // First, because the renderers below need the window's GL context.
    p->window_ = Window::Open(o.window, error);
    if (!p->window_) return nullptr;
    try {
        p->fonts_ = std::make_unique<FontAtlas>(o.font, o.fontBold);
        p->scene_ = std::make_unique<SceneRenderer>();
        p->uiRenderer_ = std::make_unique<UiRenderer>(*p->fonts_);
    } catch (const std::exception& e) {
        error = e.what();
        return nullptr;
    }
    p->collector_ = std::make_unique<SceneCollector>(p->scene_->BoxId(), p->scene_->SphereId());
    p->collector_->SetDebugDraw(o.debugDraw);
    p->lists_ = std::make_unique<EngineLists>();
    // The lambda lives in the collector that this player owns, and the player stays put on the
    // heap when its pointer moves, so raw remains valid.
    Player* raw = p.get();
    p->collector_->SetSceneSource([raw](SceneFrame& f) { return raw->FromRenderList(f); });
    p->overlay_ = std::make_unique<DebugOverlay>(p->window_->Handle(), p->window_->Context());
    const glm::ivec2 d = p->window_->DrawableSize();
    engine::Input::SetScreenSize(d.x, d.y);
    engine::Console::Log("Player: window " + std::to_string(d.x) + "x" + std::to_string(d.y) + " on " +
                         p->window_->RendererName());
    return p;
}

Player::~Player() {
    // GL objects go while the context still exists
    overlay_.reset();
    uiRenderer_.reset();
    scene_.reset();
    // Last, as it holds the GL context.
    window_.reset();
}

std::unique_ptr<engine::InputSource> Player::MakeInput(std::unique_ptr<engine::InputSource> script) {
    return std::make_unique<WindowInput>(*this, std::move(script));
}

// Replaces the source set in Open, so FromRenderList no longer runs.
void Player::SetSceneSource(std::function<bool(SceneFrame&)> source) {
    collector_->SetSceneSource(std::move(source));
}
void Player::SetPhysicsDebug(const engine::physics::DebugDraw* debug) {
    collector_->SetPhysicsDebug(debug);
}

double Player::BeginFrame(double firstStep) {
    // A steady clock, so changes to the system time cannot make a frame jump.
    const double now =
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    return clock_.Start(now, firstStep);
}

void Player::Render() {
    const auto t0 = std::chrono::steady_clock::now();
    const glm::ivec2 d = window_->DrawableSize();
    collector_->Collect(frame_);
    scene_->Draw(frame_, d);
    quads_.clear();
    FromWorldSprites(quads_, d);
    FromUiList(quads_);
    if (ui_) ui_(quads_, *fonts_);
    // Draw count and render time here are from the previous frame, since both are stored further
    // down.
    if (options_.stats) {
        char line[160];
        std::snprintf(line, sizeof line, "update %.2f ms  render %.2f ms  draws %d", pacer_.UpdateMs(),
                      pacer_.RenderMs(), drawCalls_);
        TextStyle s;
        // At a height of 1920 the text is about 56 pixels and the bar behind it 79; y grows
        // upwards, so it sits along the top edge.
        s.size = static_cast<float>(d.y) / 34.0f;
        s.align = TextAlign::Left;
        quads_.push_back(
            {{0.0f, static_cast<float>(d.y) - s.size * 1.4f}, glm::vec2(d), {}, {0, 0, 0, 0.5f}});
        fonts_->Layout(line, s, {s.size * 0.3f, static_cast<float>(d.y) - s.size * 1.4f}, glm::vec2(d),
                       quads_);
    }
    uiRenderer_->Draw(quads_, d);
    // Set before the overlay draws, which shows this count without its own draws.
    drawCalls_ = scene_->DrawCalls() + uiRenderer_->DrawCalls();
    batches_ = static_cast<int>(scene_->Batches().size());
    anyDrawn_ = true;
    overlay_->Draw(
        {pacer_.UpdateMs(), pacer_.RenderMs(), drawCalls_, batches_, engine::Time::TargetFrameRate()});
    glFinish();  // so the render time measures the GPU work too (software GL: the real cost)
    pacer_.RecordRender(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
}

// Reads the back buffer, so it has to run between drawing and Swap.
bool Player::Capture(const std::string& file, std::string& error) {
    const glm::ivec2 d = window_->DrawableSize();
    pixels_.resize(static_cast<std::size_t>(d.x) * static_cast<std::size_t>(d.y) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, d.x, d.y, GL_RGBA, GL_UNSIGNED_BYTE, pixels_.data());
    for (std::size_t i = 3; i < pixels_.size(); i += 4) pixels_[i] = 255;  // the screen has no transparency
    if (!WritePng(file, d.x, d.y, pixels_, error)) return false;
    engine::Console::Log("Player: screenshot " + file);
    return true;
}

bool Player::Present(long long frame, std::string& error) {
    bool ok = true;
    // one capture even when a frame is both asked for by number and due by time
    const bool timed = options_.screenshots.TakeTimed(clock_.SinceFirst());
    // TakeTimed is called on its own above; inside this condition, || would skip it on a frame
    // that is wanted anyway.
    if (options_.screenshots.Wants(frame) || timed) ok = Capture(options_.screenshots.FileFor(frame), error);
    // After the capture, as the back buffer's contents are undefined once swapped. A failed
    // capture still swaps and waits; its result is returned at the end.
    window_->Swap();
    if (options_.pace) {
        const double now =
            std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        const double wait = pacer_.Wait(now, engine::Time::TargetFrameRate());
#ifdef __EMSCRIPTEN__
        // hands the page back to the browser until the next frame is due: it shows the frame,
        // runs its events and timers, then resumes the game loop here. Waiting on the page's
        // animation frames (not a timer) matters: the browser delivers touch and mouse moves
        // with those frames, so a loop that only slept saw a dragged joystick seconds late.
        web::NextAnimationFrame(wait * 1000.0);
#else
        if (wait > 0.0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
#endif
    }
#ifdef __EMSCRIPTEN__
    else {
        // An unpaced loop must still let the browser run, or the page would freeze.
        web::Yield();
    }
#endif
    return ok;
}

bool Player::FinishScreenshots(long long frame, std::string& error) {
    // Nothing was asked for at the end, which counts as success.
    if (!options_.screenshots.AtEnd()) return true;
    if (!anyDrawn_) Render();
    // the last frame was swapped away: draw it again (no engine step in between) and read it
    Render();
    return Capture(options_.screenshots.FileFor(frame), error);
}

}  // namespace player
