#pragma once
// The dependency-injection container: bindings by type (and optional identifier), resolved
// for a receiver. C++ has no reflection, so injection is explicit: a class opts in by
// deriving from Injectable and, in Inject(container), either calls its Construct method
// through container.Call(this, &X::Construct) (parameter types are resolved) or fills its
// fields with container.Resolve<T>().
//
// Containers form a chain (scene container -> project container); a lookup that finds no
// binding in one container asks its parent. Component kinds (on the same object, in
// children, in parents, all in children) are resolved against the receiving object, which
// the container knows while it injects. A missing binding throws InjectionError naming the
// receiver and the missing type; the scene injector catches it, logs it and goes on.
//
// Main thread only. See docs/container.md for contexts, lifetimes and injection order.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/handle.hpp"
#include "engine/object.hpp"
#include "engine/signal_bus.hpp"

namespace engine {

class DiContainer;
class Context;
class Scene;

/// A binding could not be resolved or was used wrongly; the text names receiver and type.
class InjectionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

/// Opt-in to injection: the container calls Inject once, before the object is used.
class Injectable {
  public:
    virtual ~Injectable() = default;
    /// Resolves this object's dependencies from the container.
    virtual void Inject(DiContainer& container) = 0;
};

/// Container-driven start step of a plain object (before the first frame's Update).
class IInitializable {
  public:
    virtual ~IInitializable() = default;
    /// Called once when the owning context starts.
    virtual void Initialize() = 0;
};
/// Container-driven per-frame step (engine Update stage).
class ITickable {
  public:
    virtual ~ITickable() = default;
    /// Called every frame after the components' Update.
    virtual void Tick() = 0;
};
/// Container-driven late per-frame step (engine LateUpdate stage).
class ILateTickable {
  public:
    virtual ~ILateTickable() = default;
    /// Called every frame after the components' LateUpdate.
    virtual void LateTick() = 0;
};
/// Container-driven tear-down step (scene unload, or engine end for the project context).
class IDisposable {
  public:
    virtual ~IDisposable() = default;
    /// Called once when the owning context is torn down.
    virtual void Dispose() = 0;
};

namespace detail {

/// Readable C++ name of a type ("Tamsel::Player").
std::string TypeNameOf(const std::type_info& type);

enum class BindKind {
    Unset,
    Instance,
    Single,
    InHierarchy,
    Sibling,
    InChildren,
    InParents,
    AllInChildren,
    Factory
};
/// Words for error lines ("on the same object").
const char* KindText(BindKind kind);

/// An object shared by every binding that names it (a single bound to several interfaces).
struct SharedObject {
    void* concrete = nullptr;  // the concrete object (T*), null until made
    void* (*create)(DiContainer& owner) = nullptr;
    Injectable* (*asInjectable)(void* concrete) = nullptr;
    void (*collectLifecycle)(void* concrete, DiContainer& owner) = nullptr;
    bool injected = false;
    bool nonLazy = false;
    bool lifecycle = false;  // register Initialize/Tick/LateTick/Dispose with the context
    std::string typeName;
};

struct Binding {
    std::type_index type;
    std::string typeName;
    std::string id;
    BindKind kind = BindKind::Unset;
    bool (*condition)(const Injectable* receiver) = nullptr;
    std::string conditionName;
    std::shared_ptr<SharedObject> shared;  // Instance, Single, Factory
    void* (*upcast)(void* concrete) = nullptr;
    // component kinds, typed on the bound type
    void* (*findFrom)(GameObject& from, BindKind kind, Component*& found) = nullptr;
    void (*findAll)(GameObject& from, std::vector<void*>& out) = nullptr;
    void* (*findInScenes)(const Scene* scene, Component*& found) = nullptr;
    Ref<Component> cachedComponent;  // InHierarchy: found once, found again if destroyed
    void* cached = nullptr;

    explicit Binding(const std::type_info& t) : type(t), typeName(TypeNameOf(t)) {}
};

template <class T>
Component* AsComponent(T* t) {
    if constexpr (std::is_base_of_v<Component, T>) {
        return t;
    } else {
        return dynamic_cast<Component*>(t);
    }
}

template <class T>
void* FindFrom(GameObject& from, BindKind kind, Component*& found) {
    T* t = nullptr;
    switch (kind) {
        case BindKind::Sibling:
            t = from.GetComponent<T>();
            break;
        case BindKind::InChildren:
            t = from.GetComponentInChildren<T>(false);
            break;
        case BindKind::InParents:
            t = from.GetComponentInParent<T>(true);
            break;
        default:
            break;
    }
    found = t ? AsComponent(t) : nullptr;
    return static_cast<void*>(t);
}

template <class T>
void FindAll(GameObject& from, std::vector<void*>& out) {
    std::vector<T*> list;
    from.GetComponentsInChildren<T>(list, true);
    for (T* t : list) out.push_back(static_cast<void*>(t));
}

/// First T on any object of `scene` (every loaded scene when null), inactive objects included.
void ObjectsOf(const Scene* scene, std::vector<GameObject*>& out);

template <class T>
void* FindInScenes(const Scene* scene, Component*& found) {
    std::vector<GameObject*> all;
    ObjectsOf(scene, all);
    for (GameObject* o : all)
        if (T* t = o->GetComponent<T>()) {
            found = AsComponent(t);
            return static_cast<void*>(t);
        }
    found = nullptr;
    return nullptr;
}

template <class From, class To>
void* Upcast(void* p) {
    return static_cast<void*>(static_cast<To*>(static_cast<From*>(p)));
}

template <class T>
Injectable* AsInjectable(void* p) {
    if constexpr (std::is_base_of_v<Injectable, T>) {
        return static_cast<T*>(p);
    } else {
        return nullptr;
    }
}

template <class T>
struct IsVectorOfPointers : std::false_type {};
template <class T, class A>
struct IsVectorOfPointers<std::vector<T*, A>> : std::true_type {
    using Element = T;
};
template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<Ref<T>> : std::true_type {
    using Target = T;
};

template <class... Ts>
struct TypeList {};

}  // namespace detail

// ---- factories --------------------------------------------------------------------------------

/// A factory making Product from Params (the container fills in how when it is bound).
template <class Product, class... Params>
class FactoryOf {
  public:
    using ProductType = Product;
    virtual ~FactoryOf() = default;
    /// Makes a new product; scene products are owned by their scene, plain ones by the
    /// container that binds the factory (freed when its context is torn down).
    Product* Create(Params... params) {
        if (!create_)
            throw InjectionError("Factory of '" + detail::TypeNameOf(typeid(Product)) + "' is not bound");
        return create_(std::forward<Params>(params)...);
    }

  private:
    friend class DiContainer;
    template <class F>
    friend class FactoryBindingBuilder;
    std::function<Product*(Params...)> create_;
};

namespace detail {
template <class Done, class... Ts>
struct SplitLast;
template <class... Done, class Last>
struct SplitLast<TypeList<Done...>, Last> {
    using type = FactoryOf<Last, Done...>;
};
template <class... Done, class Head, class Next, class... Rest>
struct SplitLast<TypeList<Done...>, Head, Next, Rest...> : SplitLast<TypeList<Done..., Head>, Next, Rest...> {
};
}  // namespace detail

/// Factory<T> makes T from nothing; Factory<P, T> makes T from a P (the last type is the product).
template <class... Ts>
class Factory : public detail::SplitLast<detail::TypeList<>, Ts...>::type {};

// ---- binding builders -------------------------------------------------------------------------

/// Refines one binding made by DiContainer::Bind<T>().
template <class T>
class BindingBuilder {
  public:
    BindingBuilder(DiContainer& c, detail::Binding& b) : container_(&c), binding_(&b) {}

    /// Names the binding; only Resolve<T>("id") finds it.
    BindingBuilder& WithId(std::string id) {
        binding_->id = std::move(id);
        return *this;
    }
    /// Only receivers of type U (or derived from it) see this binding.
    template <class U>
    BindingBuilder& WhenInjectedInto() {
        binding_->condition = [](const Injectable* r) { return r && dynamic_cast<const U*>(r) != nullptr; };
        binding_->conditionName = detail::TypeNameOf(typeid(U));
        return *this;
    }
    /// The given object, shared; the caller keeps it alive as long as the container.
    BindingBuilder& FromInstance(T& instance) {
        SetShared(detail::BindKind::Instance, &instance);
        return *this;
    }
    /// Same, from a pointer (a null pointer is an error).
    BindingBuilder& FromInstance(T* instance) {
        if (!instance)
            throw InjectionError("Bind<" + binding_->typeName + ">().FromInstance: the instance is null");
        return FromInstance(*instance);
    }
    /// A copy of the value, owned by the container (layer masks, numbers).
    BindingBuilder& FromValue(T value);
    /// One U (default T) made on first use (or at start with NonLazy), injected, shared.
    template <class U = T>
    BindingBuilder& AsSingle();
    /// Makes a single at context start instead of on first use.
    BindingBuilder& NonLazy() {
        if (binding_->shared) binding_->shared->nonLazy = true;
        return *this;
    }
    /// The first T anywhere in the context's scene (all scenes for the project context),
    /// inactive objects included; found once and shared.
    BindingBuilder& FromComponentInHierarchy() {
        binding_->kind = detail::BindKind::InHierarchy;
        binding_->findInScenes = &detail::FindInScenes<T>;
        return *this;
    }
    /// The T on the receiver's own object; resolved for each receiver.
    BindingBuilder& FromComponentSibling() { return FromReceiver(detail::BindKind::Sibling); }
    /// The first active T on the receiver's object or below it; resolved for each receiver.
    BindingBuilder& FromComponentInChildren() { return FromReceiver(detail::BindKind::InChildren); }
    /// The first T on the receiver's object or its ancestors, inactive included; per receiver.
    BindingBuilder& FromComponentInParents() { return FromReceiver(detail::BindKind::InParents); }
    /// Every T on the receiver's object and below, inactive included, in hierarchy order,
    /// for list injection (ResolveAll<T>, or a std::vector<T*> Construct parameter).
    BindingBuilder& FromComponentsInChildren() {
        binding_->kind = detail::BindKind::AllInChildren;
        binding_->findAll = &detail::FindAll<T>;
        return *this;
    }

  private:
    BindingBuilder& FromReceiver(detail::BindKind kind) {
        binding_->kind = kind;
        binding_->findFrom = &detail::FindFrom<T>;
        return *this;
    }
    void SetShared(detail::BindKind kind, T* instance) {
        auto s = std::make_shared<detail::SharedObject>();
        s->concrete = static_cast<void*>(instance);
        s->typeName = binding_->typeName;
        binding_->kind = kind;
        binding_->shared = std::move(s);
        binding_->upcast = &detail::Upcast<T, T>;
    }
    DiContainer* container_;
    detail::Binding* binding_;
};

/// Refines the bindings made by BindInterfacesAndSelfTo / BindInterfacesTo: one object
/// shared by every type named, driven by the context when it implements the lifecycle
/// interfaces (IInitializable, ITickable, ILateTickable, IDisposable).
template <class T>
class SharedBindingBuilder {
  public:
    SharedBindingBuilder(std::vector<detail::Binding*> bindings, std::shared_ptr<detail::SharedObject> shared)
        : bindings_(std::move(bindings)), shared_(std::move(shared)) {}
    /// One T made at context start, injected, shared (the usual form).
    SharedBindingBuilder& AsSingle();
    /// The given object (the caller keeps it alive; queue it for injection if it needs any).
    SharedBindingBuilder& FromInstance(T& instance) {
        shared_->concrete = static_cast<void*>(&instance);
        shared_->injected = true;
        for (auto* b : bindings_) b->kind = detail::BindKind::Instance;
        return *this;
    }
    /// Names every binding of this group.
    SharedBindingBuilder& WithId(std::string id) {
        for (auto* b : bindings_) b->id = id;
        return *this;
    }

  private:
    std::vector<detail::Binding*> bindings_;
    std::shared_ptr<detail::SharedObject> shared_;
};

/// Refines a factory binding made by DiContainer::BindFactory<F>().
template <class F>
class FactoryBindingBuilder;

// ---- the container ----------------------------------------------------------------------------

class DiContainer {
  public:
    explicit DiContainer(DiContainer* parent = nullptr, Context* context = nullptr);
    ~DiContainer();
    DiContainer(const DiContainer&) = delete;
    DiContainer& operator=(const DiContainer&) = delete;

    /// The container asked when this one has no binding; null for the root.
    DiContainer* Parent() const { return parent_; }
    /// Re-links this container under another (its old parent is going away).
    void SetParent(DiContainer* parent) { parent_ = parent; }
    /// The context that owns this container (null for a free-standing container).
    Context* GetContext() const { return context_; }

    // ---- binding ----
    /// Starts a binding of T; finish it with FromInstance, AsSingle, FromComponent... .
    template <class T>
    BindingBuilder<T> Bind() {
        return BindingBuilder<T>(*this, AddBinding(typeid(T)));
    }
    /// Binds one T to itself and to each listed interface Is (C++ cannot list a class's
    /// bases, so name the ones receivers ask for; the lifecycle interfaces are found alone).
    template <class T, class... Is>
    SharedBindingBuilder<T> BindInterfacesAndSelfTo() {
        return BindShared<T, true, Is...>();
    }
    /// As BindInterfacesAndSelfTo, without binding T itself.
    template <class T, class... Is>
    SharedBindingBuilder<T> BindInterfacesTo() {
        return BindShared<T, false, Is...>();
    }
    /// Binds a factory type F (derived from Factory<..., Product>); by default it makes
    /// `new Product(params...)`, injected.
    template <class F>
    FactoryBindingBuilder<F> BindFactory();
    /// Declares signal T on the one signal bus (bound by SignalBusInstaller up the chain).
    template <class T>
    SignalDeclaration DeclareSignal() {
        auto* bus = TryResolve<SignalBus>();
        if (!bus)
            throw InjectionError("DeclareSignal<" + std::string(SignalName<T>()) +
                                 ">: no SignalBus is bound here or in a parent context (install "
                                 "SignalBusInstaller in the project context)");
        return bus->DeclareSignal<T>();
    }
    /// Injects the object when this container finishes installing (before scene components).
    void QueueForInject(Injectable& object);
    /// True when T (with this identifier) resolves from here, for the current receiver.
    template <class T>
    bool HasBinding(std::string_view id = {}) {
        const DiContainer* owner = nullptr;
        return Find(typeid(T), id, owner) != nullptr;
    }

    // ---- resolving ----
    /// The T bound here or up the chain; throws InjectionError naming receiver and type.
    template <class T>
    T& Resolve(std::string_view id = {}) {
        return *static_cast<T*>(ResolveRaw(typeid(T), id, true));
    }
    /// The T, or null when nothing provides it (no error line).
    template <class T>
    T* TryResolve(std::string_view id = {}) {
        return static_cast<T*>(ResolveRaw(typeid(T), id, false));
    }
    /// Every T provided here and up the chain (list bindings give one entry per component).
    template <class T>
    void ResolveAll(std::vector<T*>& out, std::string_view id = {}) {
        // A local list: making a single while collecting may inject it, and it may ask for lists too.
        std::vector<void*> found;
        ResolveAllRaw(typeid(T), id, found);
        out.clear();
        out.reserve(found.size());
        for (void* p : found) out.push_back(static_cast<T*>(p));
    }
    /// Same, as a new vector.
    template <class T>
    std::vector<T*> ResolveAll(std::string_view id = {}) {
        std::vector<T*> out;
        ResolveAll(out, id);
        return out;
    }
    /// Calls self->method with every parameter resolved by type: T&, T*, Ref<T>,
    /// std::vector<T*> (list), or a value T (copied).
    template <class C, class B, class R, class... P>
    R Call(C* self, R (B::*method)(P...));

    // ---- injecting ----
    /// Injects a plain object (no receiving scene object: component kinds cannot resolve).
    void InjectObject(Injectable& object);
    /// Injects one component when it is Injectable; its object is the receiver.
    void InjectComponent(Component& component);
    /// Injects every Injectable component of the object (and below it when `recursive`).
    void InjectGameObject(GameObject& object, bool recursive = true);
    /// The object being injected right now (null outside injection or for plain objects).
    Injectable* CurrentReceiver() const { return receiver_; }

    /// Finishes installing: injects queued objects, makes non-lazy singles, collects the
    /// lifecycle objects (in binding order). Called by the context after its installers.
    void FinishInstall();

    /// Lifecycle objects collected by FinishInstall, in binding order.
    const std::vector<IInitializable*>& Initializables() const { return initializables_; }
    const std::vector<ITickable*>& Tickables() const { return tickables_; }
    const std::vector<ILateTickable*>& LateTickables() const { return lateTickables_; }
    const std::vector<IDisposable*>& Disposables() const { return disposables_; }

    /// Scene new factory objects go into (the context's scene, else the active scene).
    Scene* TargetScene() const;
    /// The root object of that name in the scene, made when missing (factory groups).
    static GameObject& GroupObject(Scene& scene, const std::string& name);
    /// Keeps an object alive as long as this container (freed in reverse order of adding).
    void Own(std::shared_ptr<void> object) { owned_.push_back(std::move(object)); }

    /// Text naming the current receiver for error lines ("'Player' on object 'Hero'").
    std::string ReceiverText() const;

  private:
    template <class T>
    friend class BindingBuilder;
    template <class T>
    friend class SharedBindingBuilder;
    template <class F>
    friend class FactoryBindingBuilder;

    detail::Binding& AddBinding(const std::type_info& type);
    /// The binding for (type, id) nearest up the chain that the current receiver may see.
    detail::Binding* Find(const std::type_info& type, std::string_view id, const DiContainer*& owner);
    void* ResolveRaw(const std::type_info& type, std::string_view id, bool required);
    void ResolveAllRaw(const std::type_info& type, std::string_view id, std::vector<void*>& out);
    void* Provide(detail::Binding& b, DiContainer& owner, bool required, std::string_view id);
    void* SharedConcrete(detail::SharedObject& s);
    [[noreturn]] void Fail(const std::string& typeName, std::string_view id, const std::string& why) const;
    void InjectAs(Injectable& object, Component* component);

    template <class T, bool Self, class... Is>
    SharedBindingBuilder<T> BindShared();
    template <class T>
    static void CollectLifecycle(void* concrete, DiContainer& owner) {
        T* t = static_cast<T*>(concrete);
        if constexpr (std::is_base_of_v<IInitializable, T>) owner.initializables_.push_back(t);
        if constexpr (std::is_base_of_v<ITickable, T>) owner.tickables_.push_back(t);
        if constexpr (std::is_base_of_v<ILateTickable, T>) owner.lateTickables_.push_back(t);
        if constexpr (std::is_base_of_v<IDisposable, T>) owner.disposables_.push_back(t);
    }

    DiContainer* parent_;
    Context* context_;
    std::vector<std::unique_ptr<detail::Binding>> bindings_;
    std::unordered_map<std::type_index, std::vector<detail::Binding*>> byType_;
    std::vector<std::shared_ptr<detail::SharedObject>> sharedInOrder_;
    std::vector<std::shared_ptr<void>> owned_;
    std::vector<Injectable*> queue_;
    std::vector<IInitializable*> initializables_;
    std::vector<ITickable*> tickables_;
    std::vector<ILateTickable*> lateTickables_;
    std::vector<IDisposable*> disposables_;
    // the receiver of the injection in progress
    Injectable* receiver_ = nullptr;
    Component* receiverComponent_ = nullptr;
};

// ---- template definitions -----------------------------------------------------------------------

template <class T>
BindingBuilder<T>& BindingBuilder<T>::FromValue(T value) {
    auto copy = std::make_shared<T>(std::move(value));
    T* raw = copy.get();
    container_->Own(std::move(copy));
    SetShared(detail::BindKind::Instance, raw);
    return *this;
}

template <class T>
template <class U>
BindingBuilder<T>& BindingBuilder<T>::AsSingle() {
    static_assert(std::is_base_of_v<T, U>, "AsSingle<U>: U must be T or derive from it");
    static_assert(std::is_default_constructible_v<U>, "AsSingle<U>: U must be default-constructible");
    auto s = std::make_shared<detail::SharedObject>();
    s->create = [](DiContainer& owner) -> void* {
        auto made = std::make_shared<U>();
        U* raw = made.get();
        owner.Own(std::move(made));
        return static_cast<void*>(raw);
    };
    s->asInjectable = &detail::AsInjectable<U>;
    s->typeName = detail::TypeNameOf(typeid(U));
    binding_->kind = detail::BindKind::Single;
    binding_->shared = s;
    binding_->upcast = &detail::Upcast<U, T>;
    container_->sharedInOrder_.push_back(std::move(s));
    return *this;
}

template <class T>
SharedBindingBuilder<T>& SharedBindingBuilder<T>::AsSingle() {
    static_assert(std::is_default_constructible_v<T>, "AsSingle: T must be default-constructible");
    shared_->create = [](DiContainer& owner) -> void* {
        auto made = std::make_shared<T>();
        T* raw = made.get();
        owner.Own(std::move(made));
        return static_cast<void*>(raw);
    };
    shared_->asInjectable = &detail::AsInjectable<T>;
    shared_->nonLazy = true;
    for (auto* b : bindings_) b->kind = detail::BindKind::Single;
    return *this;
}

template <class T, bool Self, class... Is>
SharedBindingBuilder<T> DiContainer::BindShared() {
    static_assert((std::is_base_of_v<Is, T> && ...), "BindInterfacesTo<T, I...>: T must implement every I");
    auto s = std::make_shared<detail::SharedObject>();
    s->typeName = detail::TypeNameOf(typeid(T));
    s->collectLifecycle = &DiContainer::CollectLifecycle<T>;
    s->lifecycle = true;
    std::vector<detail::Binding*> made;
    auto add = [&]<class I>(std::type_identity<I>) {
        detail::Binding& b = AddBinding(typeid(I));
        b.shared = s;
        b.upcast = &detail::Upcast<T, I>;
        b.kind = detail::BindKind::Unset;
        made.push_back(&b);
    };
    if constexpr (Self) add(std::type_identity<T>{});
    (add(std::type_identity<Is>{}), ...);
    sharedInOrder_.push_back(s);
    return SharedBindingBuilder<T>(std::move(made), std::move(s));
}

template <class F>
class FactoryBindingBuilder {
    template <class P, class... A>
    static FactoryOf<P, A...>& Base(FactoryOf<P, A...>& f) {
        return f;
    }

  public:
    FactoryBindingBuilder(DiContainer& c, F& factory) : container_(&c), factory_(&factory) { FromNew(); }

    /// Each Create makes `new U(params...)` (U defaults to the product), injected, owned by
    /// the binding container.
    template <class U = typename F::ProductType>
    FactoryBindingBuilder& FromNew() {
        Install<U, false>();
        return *this;
    }
    /// Each Create makes a new scene object carrying a new U (made from the parameters),
    /// injected before its Awake, in the context's scene (under the group when named).
    template <class U>
    FactoryBindingBuilder& FromNewComponentOnNewGameObject() {
        static_assert(std::is_base_of_v<Component, U>,
                      "FromNewComponentOnNewGameObject<U>: U must be a component");
        Install<U, true>();
        return *this;
    }
    /// Places new scene objects under the root object of this name (made when missing).
    FactoryBindingBuilder& UnderTransformGroup(std::string name) {
        settings_->group = std::move(name);
        return *this;
    }
    /// Names new scene objects (default: the component's type name).
    FactoryBindingBuilder& WithGameObjectName(std::string name) {
        settings_->objectName = std::move(name);
        return *this;
    }

  private:
    struct Settings {
        std::string group;
        std::string objectName;
    };

    template <class U, bool OnNewObject>
    void Install() {
        settings_ = std::make_shared<Settings>();
        DiContainer* owner = container_;
        std::shared_ptr<Settings> settings = settings_;
        auto& base = Base(*factory_);
        using Product = typename F::ProductType;
        static_assert(std::is_base_of_v<Product, U> || std::is_same_v<Product, U>,
                      "factory: the made type must be the product or derive from it");
        base.create_ = [owner, settings](auto&&... params) -> Product* {
            if constexpr (!std::is_constructible_v<U, decltype(params)...> || std::is_abstract_v<U>) {
                throw InjectionError("factory of '" + detail::TypeNameOf(typeid(Product)) +
                                     "': bind how it makes the product (FromNew<U>() or "
                                     "FromNewComponentOnNewGameObject<U>())");
            } else if constexpr (!OnNewObject) {
                auto made = std::make_shared<U>(std::forward<decltype(params)>(params)...);
                U* raw = made.get();
                owner->Own(std::move(made));
                if constexpr (std::is_base_of_v<Injectable, U>) owner->InjectObject(*raw);
                return raw;
            } else {
                Scene* scene = owner->TargetScene();
                if (!scene)
                    throw InjectionError("factory of '" + detail::TypeNameOf(typeid(U)) +
                                         "': no scene is loaded");
                auto object = std::make_unique<GameObject>(
                    settings->objectName.empty() ? detail::TypeNameOf(typeid(U)) : settings->objectName);
                // Inactive until injected, so Awake sees the injected fields.
                object->SetActive(false);
                U& component = object->template AddComponent<U>(std::forward<decltype(params)>(params)...);
                Transform* parent = settings->group.empty()
                                        ? nullptr
                                        : &DiContainer::GroupObject(*scene, settings->group).transform();
                GameObject& placed = AdoptInto(*scene, std::move(object), parent);
                owner->InjectGameObject(placed);
                placed.SetActive(true);
                return &component;
            }
        };
    }
    static GameObject& AdoptInto(Scene& scene, std::unique_ptr<GameObject> object, Transform* parent);

    DiContainer* container_;
    F* factory_;
    std::shared_ptr<Settings> settings_;
};

namespace detail {
GameObject& AdoptObject(Scene& scene, std::unique_ptr<GameObject> object, Transform* parent);
}

template <class F>
GameObject& FactoryBindingBuilder<F>::AdoptInto(Scene& scene, std::unique_ptr<GameObject> object,
                                                Transform* parent) {
    return detail::AdoptObject(scene, std::move(object), parent);
}

template <class F>
FactoryBindingBuilder<F> DiContainer::BindFactory() {
    static_assert(std::is_default_constructible_v<F>, "BindFactory<F>: F must be default-constructible");
    auto made = std::make_shared<F>();
    F* raw = made.get();
    Own(std::move(made));
    Bind<F>().FromInstance(*raw);
    return FactoryBindingBuilder<F>(*this, *raw);
}

namespace detail {
template <class P>
struct Arg {
    using V = std::remove_cvref_t<P>;
    static decltype(auto) Get(DiContainer& c) {
        if constexpr (std::is_lvalue_reference_v<P>) {
            return c.Resolve<V>();
        } else if constexpr (std::is_pointer_v<V>) {
            return &c.Resolve<std::remove_cv_t<std::remove_pointer_t<V>>>();
        } else if constexpr (IsVectorOfPointers<V>::value) {
            return c.ResolveAll<std::remove_cv_t<typename IsVectorOfPointers<V>::Element>>();
        } else if constexpr (IsRef<V>::value) {
            return V(&c.Resolve<typename IsRef<V>::Target>());
        } else {
            return V(c.Resolve<V>());
        }
    }
};
}  // namespace detail

template <class C, class B, class R, class... P>
R DiContainer::Call(C* self, R (B::*method)(P...)) {
    static_assert(std::is_base_of_v<B, C>, "Call: the method must belong to the object's class");
    // A braced list resolves the parameters left to right, so an error names the first missing one.
    std::tuple<decltype(detail::Arg<P>::Get(*this))...> args{detail::Arg<P>::Get(*this)...};
    return std::apply([&](auto&&... a) -> R { return (self->*method)(std::forward<decltype(a)>(a)...); },
                      std::move(args));
}

}  // namespace engine
