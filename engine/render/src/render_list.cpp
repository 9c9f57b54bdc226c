/*
 * Gathers what a frame has to draw from the scenes and puts it into drawing order. Build empties
 * the lists, lets Visit walk the object trees and append items, then settles the camera, computes
 * view depths and sorts. Classify tells Visit what a component is; Resolve flattens a material and
 * its overrides into the values stored with an item. Depths wait until the walk is over, because
 * the walk may be what finds the camera. Items point to components and materials instead of owning
 * them, so these must outlive the use of the list.
 */
#include "engine/render/render_list.hpp"

#include <algorithm>
#include <cmath>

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

// Overwrites the value if the id is present and appends it otherwise, so the source put last wins.
// Once the array is full a new property is dropped, while those already present can still be
// updated.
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

// An empty texture in the block also replaces the material's; FinishColor then turns it into null,
// so a block can take a texture away.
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
    // Reset first, because Put searches and appends according to these counts.
    out.colorCount = out.floatCount = 0;
    out.mainTexture = nullptr;
    for (const auto& c : m.Colors()) Put(out, c);
    for (const auto& f : m.Floats()) Put(out, f);
    for (const auto& t : m.Textures())
        if (t.id == MainTexId()) out.mainTexture = &t.texture;
}

// Has to run after the overrides, because it reads the final colour; without one the result is
// white.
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

// Tells a missing property from one that happens to equal the fallback given to GetFloat.
bool ResolvedMaterial::HasFloat(int id) const {
    for (std::uint8_t i = 0; i < floatCount; ++i)
        if (floats[i].id == id) return true;
    return false;
}

// Later sources win: the material, then the block for the whole renderer, then the block for this
// slot. A slot without a material uses the default one.
void RenderList::Resolve(const Renderer& renderer, std::size_t slot, ResolvedMaterial& out) {
    const std::shared_ptr<Material>& m = renderer.SharedMaterial(slot);
    FromMaterial(m ? *m : *Materials::Default(), out);
    ApplyBlock(out, renderer.RendererBlock());
    ApplyBlock(out, renderer.SlotBlock(slot));
    FinishColor(out);
}

// A camera passed in takes precedence; with null, the first enabled camera tagged MainCamera that
// the walk meets is used.
void RenderList::Build(const Camera* camera) {
    items_.clear();
    walked_.clear();
    keys_.clear();
    particles_.clear();
    beams_.clear();
    sprites_.clear();
    lights_.clear();
    screenPasses_.clear();
    postProcessing_ = false;
    opaqueCount_ = 0;
    foundCamera_ = nullptr;

    const int scenes = SceneManager::SceneCount();
    for (int i = 0; i < scenes; ++i)
        if (Scene* s = SceneManager::GetSceneAt(i))
            for (GameObject* root : s->Roots()) Visit(*root);
    // Visited last, so a main camera in an ordinary scene is found before a persistent one, and
    // persistent items get later order numbers.
    for (GameObject* root : SceneManager::PersistentScene().Roots()) Visit(*root);

    camera_ = camera ? camera : foundCamera_;
    if (camera_) {
        view_ = camera_->ViewMatrix();
        projection_ = camera_->ProjectionMatrix();
        eye_ = camera_->transform().Position();
        forward_ = camera_->transform().Forward();
        GameObject& eyeObject = camera_->gameObject();
        effects_.clear();
        eyeObject.GetComponents<ScreenEffect>(effects_);
        for (ScreenEffect* e : effects_) {
            ScreenPass pass;
            // An effect can decline by returning false; it then adds no pass.
            if (e->Enabled() && e->ScreenPassFor(pass)) {
                pass.effect = e;
                screenPasses_.push_back(pass);
            }
        }
        const auto* volume = eyeObject.GetComponent<PostProcessVolume>();
        postProcessing_ = volume && volume->Enabled();
    } else {
        // Without a camera the view looks along +z from the origin, so depth is simply z and the
        // sorting below still works.
        view_ = projection_ = glm::mat4(1.0f);
        eye_ = glm::vec3(0.0f);
        forward_ = glm::vec3(0.0f, 0.0f, 1.0f);
    }
    // Depth is measured along the view direction, not as distance to the eye: a point 4 ahead and
    // 3 to the side has depth 4, not 5.
    auto depth = [this](const glm::vec3& p) { return glm::dot(p - eye_, forward_); };
    for (auto& d : walked_) {
        d.viewDepth = depth(glm::vec3(d.world[3]));
        keys_.push_back({d.material.renderQueue, d.viewDepth, d.order, IsBlended(d.material.shader)});
    }
    for (auto& p : particles_) p.viewDepth = depth(glm::vec3(p.toWorld * glm::vec4(0, 0, 0, 1)));
    for (auto& b : beams_) b.viewDepth = depth(b.origin + b.direction * (b.length * 0.5f));
    for (auto& sp : sprites_) sp.viewDepth = depth(sp.position);

    // Small keys are sorted, not the items. std::sort does not allocate (a stable sort would);
    // the walk order breaks ties instead.
    std::sort(keys_.begin(), keys_.end(), [](const SortKey& a, const SortKey& b) {
        // Opaque items come before blended ones, then the queue decides. Blended items of one
        // queue go from far to near, so that nearer ones blend over farther ones: depth 10 comes
        // before depth 4. Opaque items ignore depth and keep the walk order. As order is unique,
        // no two keys compare equal.
        if (a.blended != b.blended) return !a.blended;
        if (a.queue != b.queue) return a.queue < b.queue;
        if (a.blended && a.depth != b.depth) return a.depth > b.depth;
        return a.order < b.order;
    });
    // order is also the index into walked_. Because blended keys sort last, the first opaqueCount_
    // items are exactly the opaque ones.
    for (const SortKey& k : keys_) {
        items_.push_back(walked_[k.order]);
        if (!k.blended) ++opaqueCount_;
    }
    std::sort(particles_.begin(), particles_.end(),
              [](const ParticleDrawItem& a, const ParticleDrawItem& b) { return a.viewDepth > b.viewDepth; });
    std::sort(beams_.begin(), beams_.end(),
              [](const BeamDrawItem& a, const BeamDrawItem& b) { return a.viewDepth > b.viewDepth; });
    // sortingOrder outranks depth, so a sprite with a higher order comes after one with a lower
    // order even if it is farther away.
    std::sort(sprites_.begin(), sprites_.end(), [](const SpriteDrawItem& a, const SpriteDrawItem& b) {
        if (a.sortingOrder != b.sortingOrder) return a.sortingOrder < b.sortingOrder;
        return a.viewDepth > b.viewDepth;
    });

    const std::shared_ptr<Material>& sky = RenderSettings::Skybox();
    // Without a first sky colour, top and horizon both take the settings colour; without a second,
    // the horizon repeats the top.
    if (sky && sky->HasProperty(SkyColor1Id())) {
        skyTop_ = sky->GetColor(SkyColor1Id());
        skyHorizon_ = sky->HasProperty(SkyColor2Id()) ? sky->GetColor(SkyColor2Id()) : skyTop_;
    } else {
        skyTop_ = skyHorizon_ = RenderSettings::SkyColor();
    }
    ambient_ = RenderSettings::AmbientLight();
}

// Remembers the kind for each dynamic type, so the casts need not be repeated for each component.
// Once the table is full, further types are still classified, just not remembered.
RenderList::Kind RenderList::Classify(const Component& c) {
    const std::type_info& type = typeid(c);
    for (std::size_t i = 0; i < kindCount_; ++i)
        if (kinds_[i].type == &type) return kinds_[i].kind;
    Kind kind = Kind::Other;
    // This matches the exact type: a class derived from MeshRenderer goes on to the casts and
    // takes its mesh from DrawnMesh, not from a MeshFilter. The fan test must stay ahead of the
    // Renderer test, as a fan is a Renderer too.
    if (type == typeid(MeshRenderer))
        kind = Kind::MeshRendererKind;
    else if (dynamic_cast<const FanRenderer*>(&c))
        kind = Kind::Fan;
    else if (dynamic_cast<const Renderer*>(&c))
        kind = Kind::RendererKind;
    else if (dynamic_cast<const MeshFilter*>(&c))
        kind = Kind::Filter;
    else if (dynamic_cast<const ParticleSystem*>(&c))
        kind = Kind::Particles;
    else if (dynamic_cast<const LightBeam*>(&c))
        kind = Kind::Beam;
    else if (dynamic_cast<const Light*>(&c))
        kind = Kind::LightKind;
    else if (dynamic_cast<const Camera*>(&c))
        kind = Kind::CameraKind;
    else if (dynamic_cast<const SpriteRenderer*>(&c))
        kind = Kind::Sprite;
    if (kindCount_ < kinds_.size()) kinds_[kindCount_++] = {&type, kind};
    return kind;
}

// Walks the tree depth first with an explicit stack instead of recursion, parents before children.
void RenderList::Visit(GameObject& rootObject) {
    stack_.clear();
    stack_.push_back(&rootObject.transform());
    while (!stack_.empty()) {
        Transform* t = stack_.back();
        stack_.pop_back();
        GameObject& o = t->gameObject();
        if (!o.ActiveSelf() || o.IsDestroying()) continue;  // the whole subtree is hidden
        // Pushed in reverse, so the first child is popped first and the order numbers follow the
        // hierarchy.
        for (auto it = t->Children().rbegin(); it != t->Children().rend(); ++it) stack_.push_back(*it);
        bool haveWorld = false;
        glm::mat4 world(1.0f);
        const MeshFilter* filter = nullptr;
        // Searched in a pass of its own, because the filter may come after the renderer among the
        // components.
        for (const auto& c : o.Components())
            if (Classify(*c) == Kind::Filter && !c->IsDestroying()) {
                filter = static_cast<const MeshFilter*>(c.get());
                break;
            }
        for (const auto& c : o.Components()) {
            Component* comp = c.get();
            if (!comp->Enabled() || comp->IsDestroying()) continue;
            const Kind kind = Classify(*comp);
            if (kind == Kind::MeshRendererKind || kind == Kind::RendererKind) {
                auto* r = static_cast<Renderer*>(comp);
                const PrimitiveType mesh = kind == Kind::MeshRendererKind
                                               ? (filter ? filter->mesh : PrimitiveType::None)
                                               : r->DrawnMesh();
                if (mesh == PrimitiveType::None) continue;
                // The matrix is computed at most once per object here, and not at all if no mesh
                // or fan needs it.
                if (!haveWorld) world = t->LocalToWorldMatrix(), haveWorld = true;
                // One item per material slot; a renderer without materials still gets one, for
                // slot 0.
                const std::size_t slots = std::max<std::size_t>(1, r->MaterialCount());
                for (std::size_t s = 0; s < slots; ++s) {
                    DrawItem& d = walked_.emplace_back();
                    d.mesh = mesh;
                    d.world = world;
                    d.renderer = r;
                    d.slot = static_cast<std::uint32_t>(s);
                    // Must equal the item's index in walked_, since Build uses it to find the item
                    // after sorting.
                    d.order = static_cast<std::uint32_t>(walked_.size() - 1);
                    Resolve(*r, s, d.material);
                }
            } else if (kind == Kind::Fan) {
                auto* r = static_cast<FanRenderer*>(comp);
                r->Rim();  // a lazily computed rim is brought up to date only when drawn
                const std::size_t sectors = r->SectorCount();
                if (sectors == 0) continue;
                if (!haveWorld) world = t->LocalToWorldMatrix(), haveWorld = true;
                // one draw item per sector; the material is resolved once and copied
                const std::size_t first = walked_.size();
                for (std::size_t i = 0; i < sectors; ++i) {
                    DrawItem& d = walked_.emplace_back();
                    d.mesh = PrimitiveType::Triangle;
                    d.world = world * r->SectorMatrix(i);
                    d.renderer = r;
                    d.order = static_cast<std::uint32_t>(walked_.size() - 1);
                    if (i == 0)
                        Resolve(*r, 0, d.material);
                    else
                        d.material = walked_[first].material;
                }
            } else if (kind == Kind::Sprite) {
                auto* sp = static_cast<SpriteRenderer*>(comp);
                if (sp->sprite.empty() || sp->color.a <= 0.0f) continue;
                SpriteDrawItem d;
                d.sprite = sp;
                d.position = t->Position();
                const glm::vec3 scale = t->LossyScale();
                // Absolute values keep the size positive on a mirrored object.
                d.size = sp->size * glm::vec2(std::fabs(scale.x), std::fabs(scale.y));
                d.color = sp->color;
                d.fill = std::clamp(sp->fillAmount, 0.0f, 1.0f);
                d.sortingOrder = sp->sortingOrder;
                sprites_.push_back(d);
            } else if (kind == Kind::Particles) {
                auto* p = static_cast<ParticleSystem*>(comp);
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
            } else if (kind == Kind::Beam) {
                auto* b = static_cast<LightBeam*>(comp);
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
            } else if (kind == Kind::LightKind) {
                auto* l = static_cast<Light*>(comp);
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
            } else if (kind == Kind::CameraKind) {
                // The first match in walk order wins. Inactive objects and disabled cameras have
                // been skipped before this point.
                if (!foundCamera_ && o.CompareTag("MainCamera")) foundCamera_ = static_cast<Camera*>(comp);
            }
        }
    }
}

}  // namespace engine
