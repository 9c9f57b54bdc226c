#include "engine/render/render_list.hpp"

#include <algorithm>

#include "engine/scene.hpp"

namespace engine {

namespace {
int SkyColor1Id() {
    static const int id = PropertyId("_SkyColor1");
    return id;
}
int SkyColor2Id() {
    static const int id = PropertyId("_SkyColor2");
    return id;
}
int MainTexId() {
    static const int id = PropertyId("_MainTex");
    return id;
}

void Put(ResolvedMaterial& out, const Material::ColorProperty& p) {
    for (std::uint8_t i = 0; i < out.colorCount; ++i)
        if (out.colors[i].id == p.id) {
            out.colors[i].value = p.value;
            return;
        }
    if (out.colorCount < ResolvedMaterial::kMaxProperties) out.colors[out.colorCount++] = p;
}

void Put(ResolvedMaterial& out, const Material::FloatProperty& p) {
    for (std::uint8_t i = 0; i < out.floatCount; ++i)
        if (out.floats[i].id == p.id) {
            out.floats[i].value = p.value;
            return;
        }
    if (out.floatCount < ResolvedMaterial::kMaxProperties) out.floats[out.floatCount++] = p;
}

void ApplyBlock(ResolvedMaterial& out, const MaterialPropertyBlock* block) {
    if (!block) return;
    for (const auto& c : block->Colors()) Put(out, c);
    for (const auto& f : block->Floats()) Put(out, f);
    for (const auto& t : block->Textures())
        if (t.id == MainTexId()) out.mainTexture = &t.texture;
}

void FromMaterial(const Material& m, ResolvedMaterial& out) {
    out.material = &m;
    out.shader = m.Shader();
    out.renderQueue = m.RenderQueue();
    out.colorCount = out.floatCount = 0;
    out.mainTexture = nullptr;
    for (const auto& c : m.Colors()) Put(out, c);
    for (const auto& f : m.Floats()) Put(out, f);
    for (const auto& t : m.Textures())
        if (t.id == MainTexId()) out.mainTexture = &t.texture;
}

void FinishColor(ResolvedMaterial& out) {
    out.color = out.GetColor(Material::ColorId(), Color::white);
    if (out.mainTexture && out.mainTexture->empty()) out.mainTexture = nullptr;
}
}  // namespace

Color ResolvedMaterial::GetColor(int id, const Color& fallback) const {
    for (std::uint8_t i = 0; i < colorCount; ++i)
        if (colors[i].id == id) return colors[i].value;
    return fallback;
}

float ResolvedMaterial::GetFloat(int id, float fallback) const {
    for (std::uint8_t i = 0; i < floatCount; ++i)
        if (floats[i].id == id) return floats[i].value;
    return fallback;
}

bool ResolvedMaterial::HasFloat(int id) const {
    for (std::uint8_t i = 0; i < floatCount; ++i)
        if (floats[i].id == id) return true;
    return false;
}

void RenderList::Resolve(const Renderer& renderer, std::size_t slot, ResolvedMaterial& out) {
    const std::shared_ptr<Material>& m = renderer.SharedMaterial(slot);
    FromMaterial(m ? *m : *Materials::Default(), out);
    ApplyBlock(out, renderer.RendererBlock());
    ApplyBlock(out, renderer.SlotBlock(slot));
    FinishColor(out);
}

void RenderList::Build(const Camera* camera) {
    items_.clear();
    blended_.clear();
    particles_.clear();
    beams_.clear();
    lights_.clear();
    opaqueCount_ = 0;
    foundCamera_ = nullptr;

    const int scenes = SceneManager::SceneCount();
    for (int i = 0; i < scenes; ++i)
        if (Scene* s = SceneManager::GetSceneAt(i))
            for (GameObject* root : s->Roots()) Visit(*root);
    for (GameObject* root : SceneManager::PersistentScene().Roots()) Visit(*root);

    camera_ = camera ? camera : foundCamera_;
    if (camera_) {
        view_ = camera_->ViewMatrix();
        projection_ = camera_->ProjectionMatrix();
        eye_ = camera_->transform().Position();
        forward_ = camera_->transform().Forward();
    } else {
        view_ = projection_ = glm::mat4(1.0f);
        eye_ = glm::vec3(0.0f);
        forward_ = glm::vec3(0.0f, 0.0f, 1.0f);
    }
    auto depth = [this](const glm::vec3& p) { return glm::dot(p - eye_, forward_); };
    for (auto& d : items_) d.viewDepth = depth(glm::vec3(d.world[3]));
    for (auto& d : blended_) d.viewDepth = depth(glm::vec3(d.world[3]));
    for (auto& p : particles_) p.viewDepth = depth(glm::vec3(p.toWorld * glm::vec4(0, 0, 0, 1)));
    for (auto& b : beams_) b.viewDepth = depth(b.origin + b.direction * (b.length * 0.5f));

    // std::sort does not allocate (a stable sort would); the walk order breaks ties instead.
    std::sort(items_.begin(), items_.end(), [](const DrawItem& a, const DrawItem& b) {
        if (a.material.renderQueue != b.material.renderQueue)
            return a.material.renderQueue < b.material.renderQueue;
        return a.order < b.order;
    });
    std::sort(blended_.begin(), blended_.end(), [](const DrawItem& a, const DrawItem& b) {
        if (a.material.renderQueue != b.material.renderQueue)
            return a.material.renderQueue < b.material.renderQueue;
        if (a.viewDepth != b.viewDepth) return a.viewDepth > b.viewDepth;
        return a.order < b.order;
    });
    std::sort(particles_.begin(), particles_.end(),
              [](const ParticleDrawItem& a, const ParticleDrawItem& b) { return a.viewDepth > b.viewDepth; });
    std::sort(beams_.begin(), beams_.end(),
              [](const BeamDrawItem& a, const BeamDrawItem& b) { return a.viewDepth > b.viewDepth; });
    opaqueCount_ = items_.size();
    items_.insert(items_.end(), blended_.begin(), blended_.end());

    const std::shared_ptr<Material>& sky = RenderSettings::Skybox();
    if (sky && sky->HasProperty(SkyColor1Id())) {
        skyTop_ = sky->GetColor(SkyColor1Id());
        skyHorizon_ = sky->HasProperty(SkyColor2Id()) ? sky->GetColor(SkyColor2Id()) : skyTop_;
    } else {
        skyTop_ = skyHorizon_ = RenderSettings::SkyColor();
    }
    ambient_ = RenderSettings::AmbientLight();
}

void RenderList::Visit(GameObject& rootObject) {
    stack_.clear();
    stack_.push_back(&rootObject.transform());
    while (!stack_.empty()) {
        Transform* t = stack_.back();
        stack_.pop_back();
        GameObject& o = t->gameObject();
        if (!o.ActiveSelf() || o.IsDestroying()) continue;  // the whole subtree is hidden
        for (auto it = t->Children().rbegin(); it != t->Children().rend(); ++it) stack_.push_back(*it);
        bool haveWorld = false;
        glm::mat4 world(1.0f);
        for (const auto& c : o.Components()) {
            Component* comp = c.get();
            if (!comp->Enabled() || comp->IsDestroying()) continue;
            if (auto* r = dynamic_cast<Renderer*>(comp)) {
                const PrimitiveType mesh = r->DrawnMesh();
                if (mesh == PrimitiveType::None) continue;
                if (!haveWorld) world = t->LocalToWorldMatrix(), haveWorld = true;
                const std::size_t slots = std::max<std::size_t>(1, r->MaterialCount());
                for (std::size_t s = 0; s < slots; ++s) {
                    DrawItem d;
                    d.mesh = mesh;
                    d.world = world;
                    d.renderer = r;
                    d.slot = static_cast<std::uint32_t>(s);
                    d.order = static_cast<std::uint32_t>(items_.size() + blended_.size());
                    Resolve(*r, s, d.material);
                    (IsBlended(d.material.shader) ? blended_ : items_).push_back(d);
                }
            } else if (auto* p = dynamic_cast<ParticleSystem*>(comp)) {
                if (p->ParticleCount() == 0) continue;
                ParticleDrawItem d;
                d.system = p;
                d.particles = p->Particles();
                d.toWorld = p->SimulationToWorld();
                if (p->material) {
                    FromMaterial(*p->material, d.material);
                } else {
                    d.material.shader = ShaderKind::Additive;
                    d.material.renderQueue = 3000;
                }
                FinishColor(d.material);
                particles_.push_back(d);
            } else if (auto* b = dynamic_cast<LightBeam*>(comp)) {
                BeamDrawItem d;
                d.beam = b;
                d.origin = t->Position();
                d.direction = t->Forward();
                d.length = b->WorldLength();
                d.radiusStart = b->WorldRadiusStart();
                d.radiusEnd = b->WorldRadiusEnd();
                d.color = b->GetColor();
                d.intensity = b->Intensity();
                beams_.push_back(d);
            } else if (auto* l = dynamic_cast<Light*>(comp)) {
                LightItem d;
                d.light = l;
                d.type = l->type;
                d.position = t->Position();
                d.direction = t->Forward();
                d.color = l->color;
                d.intensity = l->intensity;
                d.range = l->range;
                d.spotAngle = l->spotAngle;
                lights_.push_back(d);
            } else if (auto* cam = dynamic_cast<Camera*>(comp)) {
                if (!foundCamera_ && o.CompareTag("MainCamera")) foundCamera_ = cam;
            }
        }
    }
}

}  // namespace engine
