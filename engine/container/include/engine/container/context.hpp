#pragma once
// Contexts, installers and the runtime that plugs the container into the engine.
//
// One project context lives as long as the ContainerRuntime (the game); its installers and
// designer assets come from assets/Settings/ProjectContext.json. Every loaded scene gets a
// scene context: a single-mode (or first) scene's parent is the project context; an
// additive scene's parent is the active scene's context, unless its file's "settings" name
// "parentScene" (a loaded scene) or "parentContext": "project". The rule and the order of
// installing, injecting, initialising, ticking and disposing are in docs/container.md.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "engine/container/di_container.hpp"
#include "engine/engine.hpp"
#include "engine/scene.hpp"

namespace engine {

class Context;

/// Base of every installer: InstallBindings binds into Container() when its context is built.
class Installer {
  public:
    virtual ~Installer() = default;
    /// Makes this installer's bindings.
    virtual void InstallBindings() = 0;
    /// The container being installed (valid inside InstallBindings).
    DiContainer& Container() const;
    /// The context being installed (assets, scene).
    Context& GetContext() const;

  private:
    friend class Context;
    Context* context_ = nullptr;
};

/// An installer placed as a component on an object of the scene; the scene context runs it
/// after the installers named in the scene file, in hierarchy order, inactive ones included.
class MonoInstaller : public Component, public Installer {};

/// Installers by name, for scene files and the project settings. Register explicitly at
/// start-up (static registration objects are dropped from static libraries).
class InstallerRegistry {
  public:
    using Maker = std::function<std::unique_ptr<Installer>()>;
    /// Registers T under `name` ("Tamsel::LevelInstaller").
    template <class T>
    static void Register(std::string name) {
        Makers()[std::move(name)] = [] { return std::make_unique<T>(); };
    }
    /// A new installer, or null when the name is unknown.
    static std::unique_ptr<Installer> Create(std::string_view name);
    /// True when the name is registered.
    static bool Has(std::string_view name);

  private:
    static std::map<std::string, Maker, std::less<>>& Makers();
};

/// Binds the one SignalBus in its container (the project context's, normally).
class SignalBusInstaller : public Installer {
  public:
    /// Binds a new SignalBus as a single in the container.
    static void Install(DiContainer& container);
    void InstallBindings() override { Install(Container()); }
};

/// Registers the container's own installers ("engine::SignalBusInstaller").
void RegisterContainerInstallers();

/// The project settings file: installer names and designer assets (key -> JSON file).
struct ProjectSettings {
    std::filesystem::path file;  // where it was read from (for error lines)
    std::vector<std::string> installers;
    std::map<std::string, std::string, std::less<>> assets;  // key -> path below the assets folder

    /// Reads assets/Settings/ProjectContext.json (empty settings when the file is absent).
    static ProjectSettings Load();
    /// Reads a settings file; throws LoadError naming the file and what is wrong.
    static ProjectSettings Load(const std::filesystem::path& file);
    /// Parses settings text (tests); `origin` names it in errors.
    static ProjectSettings Parse(const nlohmann::json& doc, const std::filesystem::path& origin);
};

/// A container with its installers, its scene (none for the project context) and the
/// objects it drives (initialise, tick, late tick, dispose).
class Context {
  public:
    Context(std::string name, Context* parent, Scene* scene, const ProjectSettings* settings);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    /// "ProjectContext", or the scene's name.
    const std::string& Name() const { return name_; }
    DiContainer& Container() { return container_; }
    Context* Parent() const { return parent_; }
    /// The scene this context belongs to; null for the project context.
    Scene* GetScene() const { return scene_; }
    bool IsProject() const { return scene_ == nullptr; }

    /// A designer asset by its key in the project settings (read once, then cached); throws
    /// LoadError naming the settings file or the asset file when missing or malformed.
    const nlohmann::json& Asset(std::string_view key);
    /// The file of an asset by its key (below the assets folder), for messages that name it;
    /// empty when the project settings list no such asset.
    std::filesystem::path AssetFile(std::string_view key) const;

    /// Runs the installers in order (a failing one is logged and skipped), then finishes
    /// the container (queued injections, singles, lifecycle objects).
    void Install(const std::vector<Installer*>& installers);
    /// What the first failed installer reported (its name and error), or empty. Components of
    /// a context whose installer failed would run without their services: hosts stop on it.
    const std::string& InstallFailure() const { return installFailure_; }
    /// Keeps an installer made from the registry alive with the context.
    void Keep(std::unique_ptr<Installer> installer) { ownedInstallers_.push_back(std::move(installer)); }
    /// Injects every component of the objects, in order; failures are logged per receiver.
    void InjectObjects(const std::vector<GameObject*>& objects);

    /// Initialise step once (the runtime calls it before the first frame's Update).
    void Initialize();
    bool Initialized() const { return initialized_; }
    void Tick();
    void LateTick();
    /// Dispose step once, in reverse order of binding.
    void Dispose();
    bool Disposed() const { return disposed_; }
    /// Re-links this context under another (its parent is going away).
    void Reparent(Context* parent);

  private:
    std::string name_;
    Context* parent_;
    Scene* scene_;
    const ProjectSettings* settings_;
    // Installers first: bindings may point at their designer fields, so they outlive the container.
    std::vector<std::unique_ptr<Installer>> ownedInstallers_;
    DiContainer container_;
    std::map<std::string, nlohmann::json, std::less<>> assetCache_;
    std::string installFailure_;
    bool initialized_ = false;
    bool disposed_ = false;
};

/// Plugs the container into the running engine: builds the project context, gives every
/// loaded scene its context, injects scene objects before Awake and run-time copies as they
/// are made, and drives the lifecycle objects from the frame loop. Create it after the
/// Engine; destroying it unloads the scenes still loaded and disposes the project context.
class ContainerRuntime final : public ObjectInjector {
  public:
    /// Attaches to Engine::Get() with the settings from assets/Settings/ProjectContext.json.
    ContainerRuntime();
    /// Attaches with the given settings (throws LoadError when an installer name is unknown).
    explicit ContainerRuntime(ProjectSettings settings);
    ~ContainerRuntime() override;
    ContainerRuntime(const ContainerRuntime&) = delete;
    ContainerRuntime& operator=(const ContainerRuntime&) = delete;

    /// The runtime attached to the running engine, or null.
    static ContainerRuntime* Current() { return current_; }

    Context& Project() { return *project_; }
    /// The context of a loaded scene, or null.
    Context* ContextOf(const Scene& scene) const;
    /// The scene's context, or the project context when the scene has none.
    Context& ContextFor(const Scene& scene);

    void OnSceneCreated(Scene& scene) override;
    void OnObjectsCreated(Scene& scene, const std::vector<GameObject*>& objects) override;
    void OnSceneUnloading(Scene& scene) override;

  private:
    void RunInitializes();
    void RunTicks();
    void RunLateTicks();
    Context* ChooseParent(Scene& scene);

    static inline ContainerRuntime* current_ = nullptr;
    Engine* engine_;
    ProjectSettings settings_;
    std::shared_ptr<bool> alive_;
    std::unique_ptr<Context> project_;
    std::vector<std::unique_ptr<Context>> scenes_;    // live scene contexts, load order
    std::vector<std::unique_ptr<Context>> finished_;  // torn down; freed at the end of frame
};

}  // namespace engine
