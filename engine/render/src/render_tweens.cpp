/*
 * Builds tweens that animate colours and floats of materials, renderers, light beams and particle
 * systems. The closures capture a weak pointer or a Ref handle and resolve it again at each read
 * and write, so a tween that outlives its object reads a default value and writes nothing. The two
 * templates hold the shared material code, and the caller supplies how the material is found. Each
 * returned tween is also linked to its object, through SetLink for a bare material and LinkTo for
 * the others.
 */
#include "engine/render/render_tweens.hpp"

#include "engine/tween_shortcuts.hpp"

namespace engine {

namespace {
// The renderer is reached through its handle on every write: the link check runs first, but
// a handle also keeps a stray call from touching a destroyed renderer.
struct RendererAccess {
    Ref<Renderer> ref;
    std::size_t slot;
    Material* operator()() const {
        Renderer* r = ref.Get();
        // GetMaterial copies a shared material on the first ask, so even the tween's first read
        // gives this renderer its own instance, and others sharing the asset keep their look. A
        // slot past the end gives null too.
        return r ? r->GetMaterial(slot) : nullptr;
    }
};

// Tweens of one material property; `access` yields the material (or null once it is gone) on
// every read and write.
template <class Access>
Tween MaterialColorTween(Access access, int id, const Color& end, float duration) {
    return Tweens::To(
        [access, id] {
            // For a bare material this is a shared_ptr, which keeps the material alive until the
            // read is done.
            auto m = access();
            return m ? m->GetColor(id) : Color{};
        },
        [access, id](const Color& c) {
            if (auto m = access()) m->SetColor(id, c);
        },
        end, duration);
}

template <class Access>
Tween MaterialFloatTween(Access access, int id, float end, float duration) {
    return Tweens::To(
        [access, id] {
            auto m = access();
            return m ? m->GetFloat(id) : 0.0f;
        },
        [access, id](const float& v) {
            if (auto m = access()) m->SetFloat(id, v);
        },
        end, duration);
}
}  // namespace

Tween DoColor(const std::shared_ptr<Material>& material, const Color& end, float duration,
              std::string_view property) {
    // Captured weakly so that a running tween does not keep the material alive; with a shared_ptr
    // in the closures the link check below could never fail.
    std::weak_ptr<Material> weak = material;
    Tween tw = MaterialColorTween([weak] { return weak.lock(); }, PropertyId(property), end, duration);
    return tw.SetTarget(material.get()).SetLink([weak] { return !weak.expired(); });
}

Tween DoFloat(const std::shared_ptr<Material>& material, std::string_view property, float end,
              float duration) {
    std::weak_ptr<Material> weak = material;
    Tween tw = MaterialFloatTween([weak] { return weak.lock(); }, PropertyId(property), end, duration);
    return tw.SetTarget(material.get()).SetLink([weak] { return !weak.expired(); });
}

Tween DoColor(Renderer& renderer, const Color& end, float duration, std::string_view property,
              std::size_t materialIndex) {
    Tween tw = MaterialColorTween(RendererAccess{Ref<Renderer>(&renderer), materialIndex},
                                  PropertyId(property), end, duration);
    return LinkTo(tw, renderer);
}

Tween DoFloat(Renderer& renderer, std::string_view property, float end, float duration,
              std::size_t materialIndex) {
    Tween tw = MaterialFloatTween(RendererAccess{Ref<Renderer>(&renderer), materialIndex},
                                  PropertyId(property), end, duration);
    return LinkTo(tw, renderer);
}

Tween DoColor(LightBeam& beam, const Color& end, float duration) {
    Ref<LightBeam> ref(&beam);
    Tween tw = Tweens::To(
        [ref] {
            LightBeam* b = ref.Get();
            return b ? b->GetColor() : Color{};
        },
        [ref](const Color& c) {
            if (LightBeam* b = ref.Get()) b->SetColor(c);
        },
        end, duration);
    return LinkTo(tw, beam);
}

Tween DoStartColor(ParticleSystem& system, const Color& end, float duration) {
    Ref<ParticleSystem> ref(&system);
    Tween tw = Tweens::To(
        [ref] {
            ParticleSystem* p = ref.Get();
            return p ? p->StartColor() : Color{};
        },
        [ref](const Color& c) {
            if (ParticleSystem* p = ref.Get()) p->SetStartColor(c);
        },
        end, duration);
    return LinkTo(tw, system);
}

}  // namespace engine
