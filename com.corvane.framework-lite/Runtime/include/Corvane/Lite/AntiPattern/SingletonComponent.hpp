#pragma once
// A base for scene components of which only one may exist at a time:
//
//   class MusicPlayer : public SingletonComponent<MusicPlayer> { ... };
//   MusicPlayer* music = MusicPlayer::Instance();
//
// Instance() makes the component on an object of its own when none exists. Surplus instances
// (a second copy placed in a scene) are removed quietly as they wake. Once the application
// quits, Instance() makes nothing new, so shutdown code cannot resurrect a singleton.
#include <string>

#include "Corvane/Lite/AntiPattern/TypeNames.hpp"
#include "engine/handle.hpp"
#include "engine/object.hpp"

namespace Corvane::Lite::AntiPattern {

template <class T>
class SingletonComponent : public engine::Component {
  public:
    /// What a surplus instance removes.
    enum class DestroyStrategy : int {
        Component = 0,   ///< only its own component
        SceneObject = 1  ///< its whole scene object
    };

    /// The single instance; made on an object named "<Full::Type::Name>" when there is none.
    /// Null once the application has quit and no instance is left.
    static T* Instance() {
        T* current = _instance.Get();
        if (!current && !_applicationQuit) {
            engine::GameObject& object = engine::CreateObject("<" + FullTypeName(typeid(T)) + ">");
            T& created = object.template AddComponent<T>();  // its Awake registers it
            _instance = &created;
            // through the base: the override may be protected in T
            if (static_cast<SingletonComponent&>(created).IsPersistent()) engine::DontDestroyOnLoad(&object);
            current = &created;
        }
        return current;
    }

    /// Creation step: the first instance registers itself; a later one removes itself.
    /// Subclasses overriding it call this first.
    void Awake() override {
        T* self = static_cast<T*>(this);
        T* current = _instance.Get();
        if (!current) {
            _instance = self;
            if (IsPersistent()) engine::DontDestroyOnLoad(&gameObject());
        } else if (current != self) {
            if (MultipleInstanceDestroyStrategy() == DestroyStrategy::SceneObject)
                engine::Destroy(&gameObject());
            else
                engine::Destroy(this);
        }
    }

    /// Destruction step: the registered instance unregisters itself. Subclasses overriding
    /// it call this too.
    void OnDestroy() override {
        if (_instance.Get() == static_cast<T*>(this)) _instance.Reset();
    }

    /// Notes that the application quits so Instance() makes nothing new afterwards.
    void OnApplicationQuit() override { _applicationQuit = true; }

  protected:
    /// Whether the instance survives scene loads; true unless overridden.
    virtual bool IsPersistent() const { return true; }
    /// What a surplus instance removes; its component unless overridden.
    virtual DestroyStrategy MultipleInstanceDestroyStrategy() const { return DestroyStrategy::Component; }

  private:
    static inline engine::Ref<T> _instance;
    static inline bool _applicationQuit = false;
};

}  // namespace Corvane::Lite::AntiPattern
