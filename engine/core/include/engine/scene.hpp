#pragma once
// Scenes as data, the build list, and scene loading.
//
// Loads requested during a frame take effect at the end of that frame, in the order asked:
// a single-mode load unloads every loaded scene (objects moved to the DontDestroyOnLoad
// scene survive) and makes the new scene active; an additive load adds it beside the others.
// A background load is read from disk when asked and activates at the end of the first
// frame after the request once its activation is allowed; while one is held, later loads
// wait behind it.
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/object.hpp"

namespace engine {

enum class LoadSceneMode { Single, Additive };

class Scene {
  public:
    explicit Scene(std::string name, int buildIndex = -1);
    ~Scene();

    const std::string& Name() const { return name_; }
    int BuildIndex() const { return buildIndex_; }
    bool IsLoaded() const { return loaded_; }
    /// Root objects in hierarchy order.
    const std::deque<GameObject*>& Roots() const { return roots_; }
    /// Every object of the scene, roots and children, in hierarchy order.
    void AllObjects(std::vector<GameObject*>& out) const;
    /// Object by path "Root/Child" or by its file id "#id".
    GameObject* Find(std::string_view path) const;
    /// Installer names the scene file lists (the container runs them).
    const std::vector<std::string>& Installers() const { return installers_; }
    const std::filesystem::path& File() const { return file_; }
    /// Extra top-level members of the scene file (settings for other modules).
    const nlohmann::json& Extra() const { return extra_; }

    /// Takes ownership of a new root object (internal: the loader and CreateObject).
    GameObject& Adopt(std::unique_ptr<GameObject> object, Transform* parent = nullptr);

  private:
    friend class SceneManager;
    friend class SceneLoader;
    friend class Lifecycle;
    friend class Transform;
    friend void DontDestroyOnLoad(GameObject*);
    friend struct SceneInternals;
    std::string name_;
    int buildIndex_;
    bool loaded_ = false;
    std::filesystem::path file_;
    std::vector<std::string> installers_;
    nlohmann::json extra_;
    // Every object of the scene. Each object knows its slot, so freeing or moving one is
    // O(1): its slot becomes a hole, and holes are squeezed out once they outnumber objects.
    std::vector<std::unique_ptr<GameObject>> owned_;
    std::size_t ownedHoles_ = 0;
    void Own(std::unique_ptr<GameObject> object);
    /// Gives up ownership of `object` (null when it is not owned here) and forgets its file id.
    std::unique_ptr<GameObject> Disown(GameObject& object);
    // A deque, not a vector: an unload frees the roots front to back, and taking each from the
    // front of a vector moved all the others down, so a scene of many roots unloaded in
    // quadratic time.
    std::deque<GameObject*> roots_;
    std::map<std::string, GameObject*, std::less<>> ids_;
};

/// A background load. Progress stops at 0.9 until activation is allowed.
class AsyncOperation {
  public:
    float Progress() const { return done_ ? 1.0f : progress_; }
    bool IsDone() const { return done_; }
    bool AllowSceneActivation() const { return allow_; }
    void SetAllowSceneActivation(bool allow) { allow_ = allow; }
    /// Runs once when the operation completes.
    void OnCompleted(std::function<void()> fn) { completed_.push_back(std::move(fn)); }

  private:
    friend class SceneManager;
    float progress_ = 0.0f;
    bool done_ = false;
    bool allow_ = true;
    std::vector<std::function<void()>> completed_;
};

/// The build list: scene names in build order (index = position), from assets/build.json.
class BuildList {
  public:
    static const std::vector<std::string>& Scenes();
    static int IndexOf(std::string_view name);
    static std::optional<std::string> NameAt(int index);
    /// Reads the list again (after the assets folder changed). Throws LoadError on a bad file.
    static void Reload();
    /// Layer names from the build file ("layers": {"Player": 8}); -1 when unknown.
    static int LayerFromName(std::string_view name);
    static std::optional<std::string> LayerName(int layer);
    /// The whole build file as read for the list (null when there is none), so other modules
    /// read their members from the same parse. Throws LoadError when the file was refused.
    static const nlohmann::json& Document();
    /// The build file the list was read from (assets/build.json of the folder in use then).
    static const std::filesystem::path& File();
};

class SceneManager {
  public:
    /// Loads at the end of this frame. Unknown names are logged and ignored.
    static void LoadScene(const std::string& name, LoadSceneMode mode = LoadSceneMode::Single);
    static void LoadScene(int buildIndex, LoadSceneMode mode = LoadSceneMode::Single);
    /// Starts a background load; null (with an error line) when the scene is unknown.
    static std::shared_ptr<AsyncOperation> LoadSceneAsync(const std::string& name,
                                                          LoadSceneMode mode = LoadSceneMode::Single);
    static std::shared_ptr<AsyncOperation> LoadSceneAsync(int buildIndex,
                                                          LoadSceneMode mode = LoadSceneMode::Single);
    /// Unloads a loaded scene at the end of this frame; null when no such scene is loaded.
    static std::shared_ptr<AsyncOperation> UnloadSceneAsync(const std::string& name);

    static Scene* GetActiveScene();
    static bool SetActiveScene(Scene* scene);
    static int SceneCount();
    static Scene* GetSceneAt(int i);
    static Scene* GetSceneByName(std::string_view name);
    /// The scene that survives single loads (objects passed to DontDestroyOnLoad).
    static Scene& PersistentScene();

    /// Loads a scene file now, outside the frame loop (tests and the command line start here).
    /// Throws LoadError and leaves nothing of the file in the game.
    static Scene& LoadNow(const std::string& name, LoadSceneMode mode = LoadSceneMode::Single);
    /// Loads a scene from a file path or JSON text directly (tests).
    static Scene& LoadFromFile(const std::filesystem::path& file, LoadSceneMode mode = LoadSceneMode::Single);
    static Scene& LoadFromJson(const nlohmann::json& doc, const std::string& name,
                               LoadSceneMode mode = LoadSceneMode::Additive);

    /// Called when a scene has loaded (after every Awake/OnEnable ran) and before it unloads.
    static void OnSceneLoaded(std::function<void(Scene&, LoadSceneMode)> fn);
    static void OnSceneUnloaded(std::function<void(Scene&)> fn);

    /// Every object of every loaded scene (persistent included), hierarchy order.
    static void AllObjects(std::vector<GameObject*>& out);
    template <class T>
    static T* FindObjectOfType(bool includeInactive = false);
    template <class T>
    static void FindObjectsOfType(std::vector<T*>& out, bool includeInactive = false);
    /// The first active object carrying the tag.
    static GameObject* FindWithTag(std::string_view tag);
    /// The transform of the object tagged "MainCamera".
    static GameObject* MainCamera() { return FindWithTag("MainCamera"); }

    /// The first load of a running game that failed since ClearLoadFailure (the error names the
    /// file, object and field), or empty. The scenes that were loaded stay as they were; a host
    /// that cannot go on without the new scene stops on it.
    static const std::string& LoadFailure();
    static void ClearLoadFailure();
    /// Logs a load failure found outside the loader (an installer of the new scene's context)
    /// and keeps it for LoadFailure.
    static void ReportLoadFailure(const std::string& error);

    /// Drops the cached template documents; each is read from its file again at its next use.
    static void ClearTemplateCache();

    /// Internal: the frame loop applies pending loads and unloads here.
    static void ProcessPending();
    /// Internal: tears every scene down (engine shutdown).
    static void UnloadAll();
};

template <class T>
T* SceneManager::FindObjectOfType(bool includeInactive) {
    std::vector<GameObject*> all;
    AllObjects(all);
    for (GameObject* o : all) {
        if (!includeInactive && !o->ActiveInHierarchy()) continue;
        if (T* c = o->GetComponent<T>()) return c;
    }
    return nullptr;
}

template <class T>
void SceneManager::FindObjectsOfType(std::vector<T*>& out, bool includeInactive) {
    std::vector<GameObject*> all;
    AllObjects(all);
    for (GameObject* o : all) {
        if (!includeInactive && !o->ActiveInHierarchy()) continue;
        o->GetComponents<T>(out);
    }
}

// ---- templates ----------------------------------------------------------------------------

/// Copies a template file into the active scene (or under `parent`), at a pose when given.
/// Returns null (with an error line naming the file) when the template cannot be loaded.
GameObject* Instantiate(const Template& source, Transform* parent = nullptr);
GameObject* Instantiate(const Template& source, const glm::vec3& position, const glm::quat& rotation,
                        Transform* parent = nullptr);
/// Copies a live object with its children and components' current designer values.
/// References inside the copied hierarchy point at the copies.
GameObject* Instantiate(const GameObject& original, Transform* parent = nullptr);
GameObject* Instantiate(const GameObject& original, const glm::vec3& position, const glm::quat& rotation,
                        Transform* parent = nullptr);

}  // namespace engine
