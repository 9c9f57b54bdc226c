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
        return r ? r->GetMaterial(slot) : nullptr;
    }
};
}  // namespace

Tween DoColor(const std::shared_ptr<Material>& material, const Color& end, float duration,
              std::string_view property) {
    std::weak_ptr<Material> weak = material;
    const int id = PropertyId(property);
    Tween tw = Tweens::To(
        [weak, id] {
            auto m = weak.lock();
            return m ? m->GetColor(id) : Color{};
        },
        [weak, id](const Color& c) {
            if (auto m = weak.lock()) m->SetColor(id, c);
        },
        end, duration);
    return tw.SetTarget(material.get()).SetLink([weak] { return !weak.expired(); });
}

Tween DoFloat(const std::shared_ptr<Material>& material, std::string_view property, float end,
              float duration) {
    std::weak_ptr<Material> weak = material;
    const int id = PropertyId(property);
    Tween tw = Tweens::To(
        [weak, id] {
            auto m = weak.lock();
            return m ? m->GetFloat(id) : 0.0f;
        },
        [weak, id](const float& v) {
            if (auto m = weak.lock()) m->SetFloat(id, v);
        },
        end, duration);
    return tw.SetTarget(material.get()).SetLink([weak] { return !weak.expired(); });
}

Tween DoColor(Renderer& renderer, const Color& end, float duration, std::string_view property,
              std::size_t materialIndex) {
    RendererAccess a{Ref<Renderer>(&renderer), materialIndex};
    const int id = PropertyId(property);
    Tween tw = Tweens::To(
        [a, id] {
            Material* m = a();
            return m ? m->GetColor(id) : Color{};
        },
        [a, id](const Color& c) {
            if (Material* m = a()) m->SetColor(id, c);
        },
        end, duration);
    return LinkTo(tw, renderer);
}

Tween DoFloat(Renderer& renderer, std::string_view property, float end, float duration,
              std::size_t materialIndex) {
    RendererAccess a{Ref<Renderer>(&renderer), materialIndex};
    const int id = PropertyId(property);
    Tween tw = Tweens::To(
        [a, id] {
            Material* m = a();
            return m ? m->GetFloat(id) : 0.0f;
        },
        [a, id](const float& v) {
            if (Material* m = a()) m->SetFloat(id, v);
        },
        end, duration);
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
