/*
 * Resolves dependencies by type and id, walking from a container up through its parents, and
 * passes itself to objects so that they can request what they need. A request goes through Find to
 * choose a binding and Provide to turn it into a pointer; shared objects are made on first use by
 * the container that owns the binding. While an object is being injected, the container remembers
 * it as the receiver, which steers conditions, searches relative to a scene object and error
 * texts. Bindings are added first, then FinishInstall injects the queued objects and makes the
 * non-lazy ones.
 */
#include "engine/container/di_container.hpp"

#include <cxxabi.h>

#include <cstdlib>

#include "engine/console.hpp"
#include "engine/container/context.hpp"
#include "engine/scene.hpp"

namespace engine {

namespace detail {

std::string TypeNameOf(const std::type_info& type) {
    // The demangler allocates its result with malloc, so the text is copied into a string before
    // it is freed. On failure the raw type name is used, and freeing null is harmless.
    int status = 0;
    char* text = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && text ? text : type.name();
    std::free(text);
    return name;
}

// The phrases are worded to fit inside error sentences, such as "none found in children (object
// 'Root/Hud')".
const char* KindText(BindKind kind) {
    switch (kind) {
        case BindKind::Unset:
            return "unfinished";
        case BindKind::Instance:
            return "instance";
        case BindKind::Single:
            return "single";
        case BindKind::InHierarchy:
            return "found in the scene";
        case BindKind::Sibling:
            return "on the same object";
        case BindKind::InChildren:
            return "in children";
        case BindKind::InParents:
            return "in parents";
        case BindKind::AllInChildren:
            return "all in children";
        case BindKind::Factory:
            return "factory";
    }
    return "?";
}

// A null scene widens the search to what SceneManager lists.
void ObjectsOf(const Scene* scene, std::vector<GameObject*>& out) {
    if (scene) {
        scene->AllObjects(out);
    } else {
        SceneManager::AllObjects(out);
    }
}

GameObject& AdoptObject(Scene& scene, std::unique_ptr<GameObject> object, Transform* parent) {
    return scene.Adopt(std::move(object), parent);
}

}  // namespace detail

namespace {
// Restores the previous receiver when an injection ends, also by an exception.
struct ReceiverScope {
    Injectable*& receiver;
    Component*& component;
    Injectable* savedReceiver;
    Component* savedComponent;
    // The saved values are read in the initializer list, before the body overwrites the fields
    // they come from. With nested injections, when A's request causes B to be injected by the same
    // container, A is the receiver again once B is done.
    ReceiverScope(Injectable*& r, Component*& c, Injectable* newReceiver, Component* newComponent)
        : receiver(r), component(c), savedReceiver(r), savedComponent(c) {
        receiver = newReceiver;
        component = newComponent;
    }
    ~ReceiverScope() {
        receiver = savedReceiver;
        component = savedComponent;
    }
    // A copy would write the saved receiver back a second time, at the wrong moment.
    ReceiverScope(const ReceiverScope&) = delete;
    ReceiverScope& operator=(const ReceiverScope&) = delete;
};

std::string ComponentText(const Component& c) {
    std::string type(c.TypeName());
    // A component that reports no type name is described by its C++ runtime type.
    if (type.empty()) type = detail::TypeNameOf(typeid(c));
    return "'" + type + "' on object '" + c.transform().Path() + "'";
}
}  // namespace

DiContainer::DiContainer(DiContainer* parent, Context* context) : parent_(parent), context_(context) {}

DiContainer::~DiContainer() {
    // Made objects go in reverse order of making, so a later one may still use an earlier one.
    while (!owned_.empty()) owned_.pop_back();
}

detail::Binding& DiContainer::AddBinding(const std::type_info& type) {
    // Each binding has its own heap allocation, so the pointers in byType_ and the returned
    // reference stay valid while bindings_ grows.
    bindings_.push_back(std::make_unique<detail::Binding>(type));
    detail::Binding& b = *bindings_.back();
    byType_[std::type_index(type)].push_back(&b);
    return b;
}

// Only the address is kept, so the object must stay alive until FinishInstall has injected it.
void DiContainer::QueueForInject(Injectable& object) {
    queue_.push_back(&object);
}

// The nearest container with a match ends the search: a general binding in a child hides even a
// conditional one in its parent. Within one container the first conditional binding that accepts
// the receiver wins, otherwise the first general one. Conditions are given the receiver of the
// container that was asked, also for bindings found in a parent.
detail::Binding* DiContainer::Find(const std::type_info& type, std::string_view id,
                                   const DiContainer*& owner) {
    const std::type_index key(type);
    for (DiContainer* c = this; c; c = c->parent_) {
        auto it = c->byType_.find(key);
        if (it == c->byType_.end()) continue;
        detail::Binding* plain = nullptr;
        for (detail::Binding* b : it->second) {
            if (b->id != id) continue;
            if (b->condition) {
                // a binding meant for this receiver wins over a general one
                if (b->condition(receiver_)) {
                    owner = c;
                    return b;
                }
            } else if (!plain) {
                plain = b;
            }
        }
        if (plain) {
            owner = c;
            return plain;
        }
    }
    owner = nullptr;
    return nullptr;
}

std::string DiContainer::ReceiverText() const {
    if (receiverComponent_) return ComponentText(*receiverComponent_);
    if (receiver_) {
        // built with append: GCC 12 warns falsely (-Wrestrict) on "'" + string in release builds
        std::string text = "'";
        text.append(detail::TypeNameOf(typeid(*receiver_))).append("'");
        return text;
    }
    return {};
}

// Every path throws, so callers need no return after it. With a receiver the text reads like
// "Injection failed: 'Hud' on object 'Root/Hud' needs 'Score' in context 'Game': no binding";
// without one it starts with "Cannot resolve".
void DiContainer::Fail(const std::string& typeName, std::string_view id, const std::string& why) const {
    std::string what = "'" + typeName + "'";
    if (!id.empty()) what += " (id \"" + std::string(id) + "\")";
    std::string where = context_ ? " in context '" + context_->Name() + "'" : std::string();
    const std::string receiver = ReceiverText();
    if (!receiver.empty())
        throw InjectionError("Injection failed: " + receiver + " needs " + what + where + ": " + why);
    throw InjectionError("Cannot resolve " + what + where + ": " + why);
}

void* DiContainer::ResolveRaw(const std::type_info& type, std::string_view id, bool required) {
    const DiContainer* owner = nullptr;
    detail::Binding* b = Find(type, id, owner);
    if (!b) {
        if (!required) return nullptr;
        Fail(detail::TypeNameOf(type), id, "no binding");
    }
    // Find sets the owner whenever it returns a binding, so the dereference is valid here.
    return Provide(*b, const_cast<DiContainer&>(*owner), required, id);
}

// Makes the object at most once and injects it on the first request, including one whose concrete
// pointer was already set. Returns null when there is neither an object nor a way to make one.
void* DiContainer::SharedConcrete(detail::SharedObject& s) {
    if (!s.concrete) {
        if (!s.create) return nullptr;
        s.concrete = s.create(*this);
    }
    if (!s.injected) {
        // Marked first: a cycle (A needs B needs A) gets the made, not yet injected, object.
        s.injected = true;
        if (s.asInjectable)
            if (Injectable* i = s.asInjectable(s.concrete)) InjectObject(*i);
    }
    return s.concrete;
}

// Turns a binding into a pointer of the bound type. When nothing is found, required decides
// between an exception and null; exceptions thrown while making or injecting an object pass
// through either way.
void* DiContainer::Provide(detail::Binding& b, DiContainer& owner, bool required, std::string_view id) {
    using detail::BindKind;
    switch (b.kind) {
        case BindKind::Unset:
            if (!required) return nullptr;
            Fail(b.typeName, id, "its binding is unfinished (no FromInstance, AsSingle or FromComponent...)");
        case BindKind::Instance:
        case BindKind::Single:
        case BindKind::Factory: {
            // Runs on the owner, so a shared object's own dependencies come from the owner and its
            // parents, not from the child container that asked.
            void* concrete = owner.SharedConcrete(*b.shared);
            if (!concrete) {
                if (!required) return nullptr;
                Fail(b.typeName, id, "its binding makes no object");
            }
            // The stored pointer is to the concrete type; a base or interface may sit at another
            // address inside it, so it must be converted.
            return b.upcast(concrete);
        }
        case BindKind::InHierarchy: {
            // The cached pointer is used only while the handle still resolves; once the component
            // is destroyed the scenes are searched again.
            if (b.cached && b.cachedComponent.Get()) return b.cached;
            Component* found = nullptr;
            const Scene* scene = owner.context_ ? owner.context_->GetScene() : nullptr;
            void* p = b.findInScenes(scene, found);
            if (!p) {
                b.cached = nullptr;
                if (!required) return nullptr;
                Fail(b.typeName, id,
                     std::string("none found in ") +
                         (scene ? "scene '" + scene->Name() + "'" : "the loaded scenes"));
            }
            b.cached = p;
            b.cachedComponent.Reset(found);
            return p;
        }
        case BindKind::Sibling:
        case BindKind::InChildren:
        case BindKind::InParents: {
            if (!receiverComponent_) {
                if (!required) return nullptr;
                Fail(b.typeName, id,
                     std::string("it is bound ") + detail::KindText(b.kind) +
                         ", which needs a receiving scene component");
            }
            Component* found = nullptr;
            // The search starts at the receiver's object, so the result differs per receiver and
            // is not cached.
            void* p = b.findFrom(receiverComponent_->gameObject(), b.kind, found);
            if (!p && required)
                Fail(b.typeName, id,
                     std::string("none found ") + detail::KindText(b.kind) + " (object '" +
                         receiverComponent_->transform().Path() + "')");
            return p;
        }
        case BindKind::AllInChildren:
            if (!required) return nullptr;
            Fail(b.typeName, id, "it is bound as a list (all in children); ask for std::vector<T*>");
    }
    return nullptr;
}

// Appends matches from this container first, then from its parents, without hiding the parents'
// bindings as Find does. Bindings that yield nothing are skipped.
void DiContainer::ResolveAllRaw(const std::type_info& type, std::string_view id, std::vector<void*>& out) {
    const std::type_index key(type);
    for (DiContainer* c = this; c; c = c->parent_) {
        auto it = c->byType_.find(key);
        if (it == c->byType_.end()) continue;
        for (detail::Binding* b : it->second) {
            if (b->id != id) continue;
            if (b->condition && !b->condition(receiver_)) continue;
            if (b->kind == detail::BindKind::AllInChildren) {
                if (receiverComponent_) b->findAll(receiverComponent_->gameObject(), out);
            } else if (void* p = Provide(*b, *c, false, id)) {
                out.push_back(p);
            }
        }
    }
}

void DiContainer::InjectAs(Injectable& object, Component* component) {
    ReceiverScope scope(receiver_, receiverComponent_, &object, component);
    object.Inject(*this);
}

void DiContainer::InjectObject(Injectable& object) {
    InjectAs(object, nullptr);
}

void DiContainer::InjectComponent(Component& component) {
    // Components that do not implement Injectable are passed over.
    if (auto* injectable = dynamic_cast<Injectable*>(&component)) InjectAs(*injectable, &component);
}

void DiContainer::InjectGameObject(GameObject& object, bool recursive) {
    const auto& components = object.Components();
    // Indexing with a fresh size check tolerates an Inject that adds components, where an iterator
    // could be invalidated.
    for (std::size_t i = 0; i < components.size(); ++i) InjectComponent(*components[i]);
    if (!recursive) return;
    for (std::size_t i = 0; i < object.transform().ChildCount(); ++i)
        InjectGameObject(object.transform().GetChild(i)->gameObject(), true);
}

void DiContainer::FinishInstall() {
    std::vector<Injectable*> queued;
    // Objects queued during these injections land in the emptied queue_ and wait for the next
    // FinishInstall, leaving this loop undisturbed.
    queued.swap(queue_);
    for (Injectable* q : queued) {
        // A failure is logged and the loop goes on, so one bad object does not keep the rest from
        // being injected.
        try {
            InjectObject(*q);
        } catch (const std::exception& e) {
            Console::Error(e.what());
        }
    }
    for (std::size_t i = 0; i < sharedInOrder_.size(); ++i) {
        detail::SharedObject& s = *sharedInOrder_[i];
        try {
            if (s.nonLazy) SharedConcrete(s);
        } catch (const std::exception& e) {
            Console::Error(e.what());
            // An object that failed here is also left out of lifecycle collection.
            continue;
        }
        if (!s.lifecycle) continue;
        // Guards collectLifecycle against a null object.
        if (!s.concrete) {
            Console::Error("BindInterfacesAndSelfTo<" + s.typeName + ">" +
                           (context_ ? " in context '" + context_->Name() + "'" : std::string()) +
                           ": the binding is unfinished (no AsSingle or FromInstance)");
            continue;
        }
        s.collectLifecycle(s.concrete, *this);
    }
}

Scene* DiContainer::TargetScene() const {
    if (context_ && context_->GetScene()) return context_->GetScene();
    return SceneManager::GetActiveScene();
}

GameObject& DiContainer::GroupObject(Scene& scene, const std::string& name) {
    // Only roots are compared, so two calls with the same name share one object. A root already
    // being destroyed is passed over, since anything grouped under it would go with it.
    for (GameObject* root : scene.Roots())
        if (root->Name() == name && !root->IsDestroying()) return *root;
    return scene.Adopt(std::make_unique<GameObject>(name));
}

}  // namespace engine
