/*
 * Builds a tree of dependency injection contexts, a project context at the root and one below it
 * per scene, and drives the objects bound in them from the engine's frame hooks. ContainerRuntime
 * reads the project settings, installs the project context and registers itself as the engine's
 * injector. For a new scene it picks a parent context, runs the installers, then injects the
 * components, so bindings exist before anything asks for them. A context goes one way, from
 * Install through Initialize and the ticks to Dispose. Project setup errors throw; scene
 * installer, injection and callback errors are logged and the game goes on.
 */
#include "engine/container/context.hpp"

#include <algorithm>
#include <fstream>

#include "engine/console.hpp"
#include "engine/paths.hpp"
#include "engine/serialize.hpp"
#include "engine/trace.hpp"

namespace engine {
namespace fs = std::filesystem;
using nlohmann::json;

// ---- installers -------------------------------------------------------------------------------

DiContainer& Installer::Container() const {
    // Context::Install sets context_ just before it calls InstallBindings, so a call from an
    // installer's constructor ends here instead of dereferencing null.
    if (!context_) throw InjectionError("Installer::Container() used outside InstallBindings");
    return context_->Container();
}

Context& Installer::GetContext() const {
    if (!context_) throw InjectionError("Installer::GetContext() used outside InstallBindings");
    return *context_;
}

// The map is a function-local static, built on first use, so installers can register during static
// initialization whatever order the translation units start in. std::less<> lets find take a
// string_view without building a string.
std::map<std::string, InstallerRegistry::Maker, std::less<>>& InstallerRegistry::Makers() {
    static std::map<std::string, Maker, std::less<>> makers;
    return makers;
}

// An unknown name gives null rather than an exception. OnSceneCreated tests for that; the
// ContainerRuntime constructor checks every name with Has beforehand.
std::unique_ptr<Installer> InstallerRegistry::Create(std::string_view name) {
    auto it = Makers().find(name);
    return it == Makers().end() ? nullptr : it->second();
}

bool InstallerRegistry::Has(std::string_view name) {
    return Makers().find(name) != Makers().end();
}

void SignalBusInstaller::Install(DiContainer& container) {
    container.Bind<SignalBus>().AsSingle().NonLazy();
}

// Must run before a ContainerRuntime is built from settings that list this name, since that
// constructor rejects unregistered installers. The string is the lookup key, so changing it breaks
// settings and scenes that use it.
void RegisterContainerInstallers() {
    InstallerRegistry::Register<SignalBusInstaller>("engine::SignalBusInstaller");
}

// ---- project settings ---------------------------------------------------------------------------

ProjectSettings ProjectSettings::Load() {
    const fs::path file = Paths::AssetsPath() / "Settings" / "ProjectContext.json";
    if (!fs::exists(file)) {
        // A project without the file is valid and gets no installers or assets. The path is still
        // kept so that later errors can say where an entry was expected.
        ProjectSettings empty;
        empty.file = file;
        return empty;
    }
    return Load(file);
}

ProjectSettings ProjectSettings::Load(const fs::path& file) {
    std::ifstream in(file);
    if (!in) throw LoadError(file.string() + ": cannot be opened");
    json doc;
    try {
        doc = json::parse(in);
    } catch (const json::exception& e) {
        throw LoadError(file.string() + ": not valid JSON: " + e.what());
    }
    return Parse(doc, file);
}

ProjectSettings ProjectSettings::Parse(const json& doc, const fs::path& origin) {
    const std::string where = origin.string();
    if (!doc.is_object()) throw LoadError(where + ": expected an object with \"installers\" and \"assets\"");
    ProjectSettings s;
    s.file = origin;
    // Unknown members are refused rather than ignored, so a misspelt "installer" fails at load
    // instead of silently installing nothing.
    for (auto& [key, value] : doc.items()) {
        (void)value;
        if (key != "installers" && key != "assets")
            throw LoadError(where + ": unknown member \"" + key +
                            "\" (expected \"installers\" and \"assets\")");
    }
    if (doc.contains("installers")) {
        const json& list = doc["installers"];
        if (!list.is_array()) throw LoadError(where + ": \"installers\" must be a list of installer names");
        // File order is kept and duplicates are not removed: ["A", "B", "A"] creates and runs
        // three installers in that order.
        for (const auto& name : list) {
            if (!name.is_string())
                throw LoadError(where + ": installer names must be strings, got " + name.dump());
            s.installers.push_back(name.get<std::string>());
        }
    }
    if (doc.contains("assets")) {
        const json& assets = doc["assets"];
        if (!assets.is_object())
            throw LoadError(where + ": \"assets\" must map keys to files below the assets folder");
        for (auto& [key, value] : assets.items()) {
            if (!value.is_string())
                throw LoadError(where + ": asset \"" + key + "\" must be a file path, got " + value.dump());
            s.assets[key] = value.get<std::string>();
        }
    }
    return s;
}

// ---- context ----------------------------------------------------------------------------------

Context::Context(std::string name, Context* parent, Scene* scene, const ProjectSettings* settings)
    : name_(std::move(name)),
      parent_(parent),
      scene_(scene),
      settings_(settings),
      container_(parent ? &parent->Container() : nullptr, this) {}

// Destruction does not go through Context::Dispose; the runtime calls that first, while the other
// contexts the objects may use still exist.
Context::~Context() = default;

// Walks up to the root context, so a file is parsed and cached once however many scenes ask for
// it. Throws LoadError when the key is unknown or the file cannot be opened or parsed.
const json& Context::Asset(std::string_view key) {
    if (parent_) return parent_->Asset(key);  // assets belong to the project context
    if (auto it = assetCache_.find(key); it != assetCache_.end()) return it->second;
    const std::string settingsFile = settings_ ? settings_->file.string() : std::string("project settings");
    const auto* assets = settings_ ? &settings_->assets : nullptr;
    // Without settings there is no map to search, so entry is only an empty iterator. The next
    // test checks assets first and so never compares or dereferences it.
    auto entry = assets ? assets->find(key) : decltype(settings_->assets.end()){};
    if (!assets || entry == assets->end()) {
        std::string known;
        // The separator is added only once known has text, so keys "hud" and "level" give "hud,
        // level".
        if (assets)
            for (const auto& [k, v] : *assets) known += (known.empty() ? "" : ", ") + k;
        throw LoadError(settingsFile + ": no asset named \"" + std::string(key) +
                        "\" (\"assets\" lists: " + (known.empty() ? "none" : known) + ")");
    }
    const fs::path file = Paths::AssetsPath() / entry->second;
    std::ifstream in(file);
    if (!in) throw LoadError(file.string() + ": asset \"" + std::string(key) + "\" cannot be opened");
    json doc;
    try {
        doc = json::parse(in);
    } catch (const json::exception& e) {  // numbers beyond a double's range are not parse errors
        throw LoadError(file.string() + ": asset \"" + std::string(key) +
                        "\" is not valid JSON: " + e.what());
    }
    // Reached only after a successful parse, so a failed asset is not cached and the next call
    // reads the file again. Once cached, later changes to the file are not seen.
    return assetCache_.emplace(std::string(key), std::move(doc)).first->second;
}

// Unlike Asset, this reports a missing key or missing settings with an empty path, and it does not
// check that the file exists.
fs::path Context::AssetFile(std::string_view key) const {
    if (parent_) return parent_->AssetFile(key);
    if (!settings_) return {};
    auto entry = settings_->assets.find(key);
    if (entry == settings_->assets.end()) return {};
    return Paths::AssetsPath() / entry->second;
}

// Runs the installers in list order. One that throws does not stop the rest, and FinishInstall
// still runs, so callers must look at InstallFailure to learn that something went wrong.
void Context::Install(const std::vector<Installer*>& installers) {
    for (Installer* installer : installers) {
        installer->context_ = this;
        try {
            installer->InstallBindings();
        } catch (const std::exception& e) {
            const std::string what = "Installer '" + detail::TypeNameOf(typeid(*installer)) +
                                     "' of context '" + name_ + "' failed: " + e.what();
            Console::Error(what);
            // Only the first failure is kept, as later ones are often a result of it; all of them
            // reach the console.
            if (installFailure_.empty()) installFailure_ = what;
        }
    }
    container_.FinishInstall();
}

void Context::InjectObjects(const std::vector<GameObject*>& objects) {
    for (GameObject* o : objects) {
        const auto& components = o->Components();
        for (std::size_t i = 0; i < components.size(); ++i) {
            try {
                container_.InjectComponent(*components[i]);
            } catch (const std::exception& e) {
                // The receiver keeps what it had; the game goes on without the missing piece.
                Console::Error(e.what());
            }
        }
    }
}

namespace {
// Calls fn on each entry and logs what it throws, so one failing object cannot keep the others
// from their turn. The index and the live size let a callback append to the list: the new entry is
// reached in the same pass.
template <class List, class Fn>
void RunEach(const std::string& context, const char* step, const List& list, Fn&& fn) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        try {
            fn(*list[i]);
        } catch (const std::exception& e) {
            Console::Error("Context '" + context + "': " + step + " of '" +
                           detail::TypeNameOf(typeid(*list[i])) + "' failed: " + e.what());
        }
    }
}
}  // namespace

void Context::Initialize() {
    if (initialized_ || disposed_) return;
    // Set before the callbacks run, so a nested call returns at once and an object whose
    // Initialize threw is not tried again.
    initialized_ = true;
    RunEach(name_, "Initialize", container_.Initializables(), [](IInitializable& i) { i.Initialize(); });
}

void Context::Tick() {
    // A context created after this frame's initialize pass is skipped here until a later pass has
    // initialized it.
    if (!initialized_ || disposed_) return;
    RunEach(name_, "Tick", container_.Tickables(), [](ITickable& t) { t.Tick(); });
}

void Context::LateTick() {
    if (!initialized_ || disposed_) return;
    RunEach(name_, "LateTick", container_.LateTickables(), [](ILateTickable& t) { t.LateTick(); });
}

// Runs even if Initialize never did. The flag is set first, which makes repeated or nested calls
// harmless and stops further ticks.
void Context::Dispose() {
    if (disposed_) return;
    disposed_ = true;
    const auto& list = container_.Disposables();
    // Goes backwards so that later entries are disposed before the earlier ones they may rely on.
    // The test compares before it decrements: size 3 visits 2, 1, 0, and size 0 never enters the
    // loop despite the unsigned index.
    for (std::size_t i = list.size(); i-- > 0;) {
        try {
            list[i]->Dispose();
        } catch (const std::exception& e) {
            const auto& disposable = *list[i];
            Console::Error("Context '" + name_ + "': Dispose of '" + detail::TypeNameOf(typeid(disposable)) +
                           "' failed: " + e.what());
        }
    }
}

// The context pointer and the container's parent must change together, or asset lookups and
// binding lookups would follow different parents.
void Context::Reparent(Context* parent) {
    parent_ = parent;
    container_.SetParent(parent ? &parent->Container() : nullptr);
}

// ---- runtime ----------------------------------------------------------------------------------

ContainerRuntime::ContainerRuntime() : ContainerRuntime(ProjectSettings::Load()) {}

ContainerRuntime::ContainerRuntime(ProjectSettings settings)
    : engine_(Engine::Get()), settings_(std::move(settings)), alive_(std::make_shared<bool>(true)) {
    if (!engine_) throw std::logic_error("ContainerRuntime needs a running Engine");
    // Checked before the injector and hooks are registered, so a bad name throws with nothing to
    // undo.
    for (const auto& name : settings_.installers)
        if (!InstallerRegistry::Has(name))
            throw LoadError(settings_.file.string() + ": unknown installer \"" + name +
                            "\" (is it registered with InstallerRegistry?)");
    if (current_) Console::Warning("A second ContainerRuntime was created; the first is replaced");
    current_ = this;
    engine_->SetInjector(this);
    // The hooks hold their own reference to the flag, so it outlives the runtime. They must test
    // it before touching this, which may be gone by then.
    auto alive = alive_;
    engine_->AddHook(FrameStage::Input, [alive, this] {
        if (*alive) RunInitializes();
    });
    engine_->AddHook(FrameStage::Update, [alive, this] {
        if (*alive) RunTicks();
    });
    engine_->AddHook(FrameStage::LateUpdate, [alive, this] {
        if (*alive) RunLateTicks();
    });
    engine_->AddHook(FrameStage::EndOfFrame, [alive, this] {
        if (*alive && !finished_.empty()) finished_.clear();
    });

    project_ = std::make_unique<Context>("ProjectContext", nullptr, nullptr, &settings_);
    std::vector<Installer*> installers;
    for (const auto& name : settings_.installers) {
        auto installer = InstallerRegistry::Create(name);
        installers.push_back(installer.get());
        project_->Keep(std::move(installer));
    }
    project_->Install(installers);
    // The destructor does not run for a constructor that throws, so this branch has to do the
    // cleanup itself.
    if (!project_->InstallFailure().empty()) {
        // Nothing may run against a half-made project context: undo the hooks' reach and stop.
        const std::string failure = project_->InstallFailure();
        *alive_ = false;
        project_->Dispose();
        project_.reset();
        if (engine_->Injector() == this) engine_->SetInjector(nullptr);
        if (current_ == this) current_ = nullptr;
        throw LoadError(failure);
    }
}

ContainerRuntime::~ContainerRuntime() {
    *alive_ = false;
    Engine* running = Engine::Get();
    // Scene components hold pointers into the contexts: take the scenes down first.
    if (running && running == engine_ && running->Injector() == this) SceneManager::UnloadAll();
    // A parent is always the project or an earlier entry of scenes_, so going backwards disposes
    // children before parents. All contexts are disposed before any is freed, and the project goes
    // last because the scene containers point to its container.
    for (auto it = scenes_.rbegin(); it != scenes_.rend(); ++it) (*it)->Dispose();
    project_->Dispose();
    while (!scenes_.empty()) scenes_.pop_back();
    finished_.clear();
    project_.reset();
    // A newer runtime may have taken over the injector and current_; both are cleared only if they
    // still refer to this one.
    if (running && running->Injector() == this) running->SetInjector(nullptr);
    if (current_ == this) current_ = nullptr;
}

Context* ContainerRuntime::ContextOf(const Scene& scene) const {
    for (const auto& c : scenes_)
        if (c->GetScene() == &scene) return c.get();
    return nullptr;
}

Context& ContainerRuntime::ContextFor(const Scene& scene) {
    Context* c = ContextOf(scene);
    return c ? *c : *project_;
}

// "parentScene" takes precedence over "parentContext". A scene name that cannot be used falls back
// to the project at once, while a value that is not a string is logged and "parentContext" still
// gets its say.
Context* ContainerRuntime::ChooseParent(Scene& scene) {
    const json& settings = scene.Extra();
    const std::string where = "Scene '" + scene.Name() + "' (" + scene.File().string() + ")";
    if (settings.is_object()) {
        if (auto it = settings.find("parentScene"); it != settings.end()) {
            if (!it->is_string()) {
                Console::Error(where + ": \"parentScene\" must be a scene name, got " + it->dump());
            } else {
                const std::string name = it->get<std::string>();
                Scene* parent = SceneManager::GetSceneByName(name);
                if (parent && parent != &scene)
                    if (Context* c = ContextOf(*parent)) return c;
                Console::Error(where + ": parent scene \"" + name +
                               "\" is not loaded; the project context is its parent");
                return project_.get();
            }
        }
        if (auto it = settings.find("parentContext"); it != settings.end()) {
            if (*it == "project") return project_.get();
            // A wrong value such as 5 is logged and then treated as "active".
            if (*it != "active")
                Console::Error(where + ": \"parentContext\" must be \"active\" or \"project\", got " +
                               it->dump());
        }
    }
    // Default and "active": an additive scene hangs under the active scene beside it; a
    // single-mode (or first) scene is the active one itself and hangs under the project.
    Scene* active = SceneManager::GetActiveScene();
    if (active && active != &scene)
        if (Context* c = ContextOf(*active)) return c;
    return project_.get();
}

void ContainerRuntime::OnSceneCreated(Scene& scene) {
    Context* parent = ChooseParent(scene);
    scenes_.push_back(std::make_unique<Context>(scene.Name(), parent, &scene, &settings_));
    Context& context = *scenes_.back();
    if (Trace::Enabled()) Trace::Record("context", scene.Name(), {{"parent", parent->Name()}});

    std::vector<Installer*> installers;
    for (const auto& name : scene.Installers()) {
        auto installer = InstallerRegistry::Create(name);
        // Unlike in the project settings, an unknown name here costs only that installer; the
        // scene still loads.
        if (!installer) {
            Console::Error("Scene '" + scene.Name() + "' (" + scene.File().string() +
                           "): unknown installer \"" + name + "\"");
            continue;
        }
        installers.push_back(installer.get());
        context.Keep(std::move(installer));
    }
    // Installers that sit on game objects run after the named ones. Their objects own them, so
    // they are not passed to Keep. Their own injected members are not filled yet when
    // InstallBindings runs, because InjectObjects comes last.
    std::vector<GameObject*> objects;
    scene.AllObjects(objects);
    for (GameObject* o : objects)
        for (const auto& c : o->Components())
            if (auto* mono = dynamic_cast<MonoInstaller*>(c.get())) installers.push_back(mono);
    context.Install(installers);
    if (!context.InstallFailure().empty())
        SceneManager::ReportLoadFailure("Scene '" + scene.Name() + "' (" + scene.File().string() +
                                        "): " + context.InstallFailure());
    context.InjectObjects(objects);
}

void ContainerRuntime::OnObjectsCreated(Scene& scene, const std::vector<GameObject*>& objects) {
    ContextFor(scene).InjectObjects(objects);
}

void ContainerRuntime::OnSceneUnloading(Scene& scene) {
    auto it =
        std::find_if(scenes_.begin(), scenes_.end(), [&](const auto& c) { return c->GetScene() == &scene; });
    if (it == scenes_.end()) return;
    Context& dying = **it;
    dying.Dispose();
    // Children hold raw pointers to the dying context, so they move up to its parent before it is
    // freed. That parent is older still, which keeps parents ahead of children in scenes_.
    for (auto& other : scenes_) {
        if (other->Parent() != &dying) continue;
        Console::Warning("Context '" + other->Name() + "': its parent scene '" + dying.Name() +
                         "' unloads first; its parent becomes '" + dying.Parent()->Name() + "'");
        other->Reparent(dying.Parent());
    }
    // Freed at the end of the frame: the scene's components still run OnDisable/OnDestroy
    // against what the context made.
    finished_.push_back(std::move(*it));
    // The move left a null pointer in this slot, and the loops over scenes_ dereference every
    // entry, so it must go right away.
    scenes_.erase(it);
}

void ContainerRuntime::RunInitializes() {
    if (!project_->Initialized()) project_->Initialize();
    for (std::size_t i = 0; i < scenes_.size(); ++i)
        if (!scenes_[i]->Initialized()) scenes_[i]->Initialize();
}

void ContainerRuntime::RunTicks() {
    project_->Tick();
    // Indexing stays valid if a Tick creates a scene and scenes_ reallocates.
    for (std::size_t i = 0; i < scenes_.size(); ++i) scenes_[i]->Tick();
}

void ContainerRuntime::RunLateTicks() {
    project_->LateTick();
    for (std::size_t i = 0; i < scenes_.size(); ++i) scenes_[i]->LateTick();
}

}  // namespace engine
