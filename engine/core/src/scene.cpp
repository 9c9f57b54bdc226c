/*
 * Keeps the scenes and the objects they own, reads the build list, and turns JSON documents into
 * live objects. A load runs in two halves: SceneLoader builds and resolves a whole document in its
 * own staging lists, then Commit hands the objects to a Scene and activation runs their callbacks.
 * Scene files, templates and copies all take that route; a copy is first written out as a document
 * in the same form. Requests queue in one shared Manager and are worked off by ProcessPending,
 * while the direct load calls run at once. A refused document throws before Commit, so the scenes
 * already loaded stay as they were.
 */
#include "engine/scene.hpp"

#include <algorithm>
#include <deque>
#include <fstream>
#include <sstream>
#include <typeinfo>

#include "engine/console.hpp"
#include "engine/engine.hpp"
#include "engine/paths.hpp"
#include "engine/serialize.hpp"
#include "engine/time.hpp"
#include "engine/trace.hpp"
#include "lifecycle.hpp"

namespace engine {
namespace fs = std::filesystem;
using nlohmann::json;

// ---- Scene ----------------------------------------------------------------------------------

Scene::Scene(std::string name, int buildIndex) : name_(std::move(name)), buildIndex_(buildIndex) {}

Scene::~Scene() {
    // Objects still here are freed without callbacks (the engine is shutting down or the
    // scene never went live). Children first, so no parent pointer dangles meanwhile.
    while (!owned_.empty()) owned_.pop_back();
}

// Appends to `out` without clearing it, parents before children and siblings in order. The
// explicit stack is filled in reverse so that the first sibling is popped first: with roots A
// (children B, C) and D, the stack starts as D, A and the output is A, B, C, D.
void Scene::AllObjects(std::vector<GameObject*>& out) const {
    std::vector<Transform*> stack;
    for (auto it = roots_.rbegin(); it != roots_.rend(); ++it) stack.push_back(&(*it)->transform());
    while (!stack.empty()) {
        Transform* t = stack.back();
        stack.pop_back();
        out.push_back(&t->gameObject());
        for (auto it = t->Children().rbegin(); it != t->Children().rend(); ++it) stack.push_back(*it);
    }
}

// Takes either "#id" or a path whose first part names a root. Returns null when nothing matches.
GameObject* Scene::Find(std::string_view path) const {
    if (!path.empty() && path[0] == '#') {
        auto it = ids_.find(path.substr(1));
        return it == ids_.end() ? nullptr : it->second;
    }
    // For "Level/Door/Handle" the head is "Level" and the root's transform is asked for
    // "Door/Handle". Without a slash, substr(0, npos) makes the head the whole path.
    const auto slash = path.find('/');
    const std::string_view head = path.substr(0, slash);
    // Root names need not be unique: a root with the right name but without the rest of the path
    // does not end the search, the next root of that name is tried.
    for (GameObject* root : roots_) {
        if (root->Name() != head) continue;
        if (slash == std::string_view::npos) return root;
        if (Transform* t = root->transform().Find(path.substr(slash + 1))) return &t->gameObject();
    }
    return nullptr;
}

// Takes ownership and records the slot, which lets Disown find the object without a search. The
// caller still has to link the object into roots_ or under a parent, and to bump the structure
// version where the hierarchy changes.
void Scene::Own(std::unique_ptr<GameObject> object) {
    GameObject& o = *object;
    o.scene_ = this;
    o.ownedIndex_ = owned_.size();
    owned_.push_back(std::move(object));
    // The first object to hold an id keeps it. A later one with the same id loses its own, so
    // fileId_ is non-empty only while ids_ leads back to that object.
    if (!o.fileId_.empty() && !ids_.emplace(o.fileId_, &o).second) o.fileId_.clear();
}

// Gives ownership back to the caller and leaves an empty slot, so the other objects' indices stay
// valid. The object keeps its fileId_, which lets the next scene's Own register it again. roots_
// and scene_ are left for the caller to update.
std::unique_ptr<GameObject> Scene::Disown(GameObject& object) {
    const std::size_t at = object.ownedIndex_;
    // Guards against an index that does not belong to this scene: the slot must exist and hold
    // this very object, otherwise nothing is taken and null is returned.
    if (at >= owned_.size() || owned_[at].get() != &object) return nullptr;
    std::unique_ptr<GameObject> out = std::move(owned_[at]);
    if (!object.fileId_.empty()) {
        auto it = ids_.find(object.fileId_);
        // Erases the entry only if it leads to this object, never one that another object holds
        // under the same id.
        if (it != ids_.end() && it->second == &object) ids_.erase(it);
    }
    ++ownedHoles_;
    // Closes the gaps once more than half the slots are empty, so the cost is spread over many
    // removals. With 10 slots, 5 holes are left alone (10 > 10 is false) and the sixth packs the
    // list down to 4.
    if (ownedHoles_ * 2 > owned_.size()) {
        // keep creation order: the destructor frees from the back, children before parents
        std::size_t w = 0;
        for (std::size_t r = 0; r < owned_.size(); ++r) {
            if (!owned_[r]) continue;
            // The index is written through slot r before the move, because the move leaves that
            // slot null when w and r differ. An index left at its old value would make the next
            // Disown of the object return null.
            owned_[r]->ownedIndex_ = w;
            if (w != r) owned_[w] = std::move(owned_[r]);
            ++w;
        }
        owned_.resize(w);
        ownedHoles_ = 0;
    }
    return out;
}

// Ownership and links are complete before activation, since callbacks may look the object up or
// walk the hierarchy. The parent link is written on both sides, child to parent and parent to
// child.
GameObject& Scene::Adopt(std::unique_ptr<GameObject> object, Transform* parent) {
    GameObject& o = *object;
    Own(std::move(object));
    ++GameObject::structureVersion_;
    if (parent) {
        o.transform().parent_ = parent;
        o.transform().Invalidate();
        parent->children_.push_back(&o.transform());
    } else {
        roots_.push_back(&o);
    }
    // In a scene that is not yet loaded the object is only linked; a new root is then activated by
    // the walk over the roots in Activate.
    if (loaded_ && o.ActiveInHierarchy()) Lifecycle::ActivateTree(o);
    return o;
}

// ---- build list -------------------------------------------------------------------------------

namespace {
// One reading of the build file. Reload replaces the whole struct, so no entry of an earlier
// reading survives into the next.
struct BuildData {
    bool read = false;
    fs::path file;      // the build file this was read from
    json doc;           // the whole file, for the modules that keep their settings in it
    std::string error;  // why the file was refused (the throw happens once; Document repeats it)
    std::vector<std::string> scenes;
    std::map<std::string, int, std::less<>> layers;
};
BuildData& Data() {
    static BuildData data;
    return data;
}
// Fills `data` piece by piece, so a refusal part way keeps what was stored before it: a bad layer
// number leaves the scene list in place. A file that cannot be opened is not an error and leaves
// the document null and both lists empty.
void ReadBuild(BuildData& data) {
    const fs::path& file = data.file;
    std::ifstream in(file);
    if (!in) return;  // no build list: only direct loads work
    try {
        data.doc = json::parse(in);
    } catch (const std::exception& e) {
        data.doc = json();
        throw LoadError(file.string() + ": not valid JSON: " + e.what());
    }
    const json& doc = data.doc;
    if (!doc.is_object() || !doc.contains("scenes") || !doc["scenes"].is_array())
        throw LoadError(file.string() + ": expected an object with a \"scenes\" list");
    for (const auto& s : doc["scenes"]) {
        if (!s.is_string()) throw LoadError(file.string() + ": scene names must be strings, got " + s.dump());
        data.scenes.push_back(s.get<std::string>());
    }
    if (doc.contains("layers")) {
        if (!doc["layers"].is_object())
            throw LoadError(file.string() + ": \"layers\" must map names to 0..31");
        for (auto& [name, value] : doc["layers"].items()) {
            int layer = -1;
            // The type test comes first, then the fit into an int, then the range. 2.0 is refused
            // as a non-integer, and 40 fits an int but is refused by the upper limit.
            if (!value.is_number_integer() || !NumberFits(value, layer) || layer < 0 || layer > 31)
                throw LoadError(file.string() + ": layer \"" + name + "\" must be a number 0..31");
            data.layers[name] = layer;
        }
    }
}
// The file is read and parsed once per assets folder (or Reload); the scene list, the layer
// names and the physics layer table all come from that one reading.
BuildData& Build() {
    BuildData& data = Data();
    if (!data.read) {
        // Set before the reading, so a refused file is not read again on every call. ReadBuild
        // appends to the scene list, and a second run over the same data would enter the names
        // twice.
        data.read = true;
        data.file = Paths::AssetsPath() / "build.json";
        try {
            ReadBuild(data);
        } catch (const LoadError& e) {
            data.error = e.what();
            throw;
        }
    }
    return data;
}
}  // namespace

// The position in this list is the build index. The first access can throw LoadError from the
// reading.
const std::vector<std::string>& BuildList::Scenes() {
    return Build().scenes;
}

// Returns the first position of the name, or -1. With scenes "Menu", "Level1" the name "Level1"
// gives 1.
int BuildList::IndexOf(std::string_view name) {
    const auto& s = Scenes();
    auto it = std::find(s.begin(), s.end(), name);
    return it == s.end() ? -1 : static_cast<int>(it - s.begin());
}

// Returns a copy of the name, so the result outlives a Reload. An index below 0 or past the end
// gives an empty optional.
std::optional<std::string> BuildList::NameAt(int index) {
    const auto& s = Scenes();
    if (index < 0 || index >= static_cast<int>(s.size())) return std::nullopt;
    return s[static_cast<std::size_t>(index)];
}

// Reads the file again at once and throws LoadError if it is refused. The lists are replaced in
// place, so iterators and references to elements taken from Scenes() earlier must not be used
// afterwards.
void BuildList::Reload() {
    Data() = BuildData{};  // not through Build(), which would read the old file first
    (void)Build();
}

// Unlike the list accessors, this throws on every call after a refused reading, so no caller
// mistakes a half-checked document for a good one. A missing build file gives a null document and
// no error.
const nlohmann::json& BuildList::Document() {
    const BuildData& data = Build();
    if (!data.error.empty()) throw LoadError(data.error);
    return data.doc;
}

const std::filesystem::path& BuildList::File() {
    return Build().file;
}

// The build file wins over the built-in table: if it maps "Water" to 10, the answer is 10 and not
// 4. A name in neither gives -1, which ReadHeader refuses as a layer. The transparent comparison
// in both maps allows the lookup without building a string.
int BuildList::LayerFromName(std::string_view name) {
    static const std::map<std::string, int, std::less<>> builtIn{
        {"Default", 0}, {"TransparentFX", 1}, {"Ignore Raycast", 2}, {"Water", 4}, {"UI", 5}};
    if (auto it = Build().layers.find(name); it != Build().layers.end()) return it->second;
    if (auto it = builtIn.find(name); it != builtIn.end()) return it->second;
    return -1;
}

// Searches the names from the build file only, so a built-in name is not returned unless the file
// lists it too. If two names share a number, the alphabetically first is returned, as the map is
// sorted by name.
std::optional<std::string> BuildList::LayerName(int layer) {
    for (const auto& [name, value] : Build().layers)
        if (value == layer) return name;
    return std::nullopt;
}

// ---- loading documents --------------------------------------------------------------------------

class SceneLoader {
  public:
    // Builds the objects of a document without running any callback. Objects are kept in
    // `staged` until Commit, so a failure anywhere leaves nothing behind.
    SceneLoader(std::string origin) : origin_(std::move(origin)) {}

    // Builds one entry and, by recursion, everything below it. The object goes into staged_ as
    // soon as it exists, so a throw further down still frees it, and the returned pointer is only
    // borrowed. `parentPath` serves the error messages alone; the link comes from `parent`, and an
    // object without one becomes a root of this loader.
    GameObject* BuildObject(const json& j, GameObject* parent, const std::string& parentPath) {
        if (!j.is_object()) Fail(parentPath, "", "an object entry must be a JSON object, got " + KindName(j));
        static const char* allowed[] = {"name",       "id",       "tag",      "layer",
                                        "active",     "position", "rotation", "scale",
                                        "components", "children", "template", "overrides"};
        // A misspelled member such as "postion" ends the load here instead of silently leaving the
        // default value in place.
        for (auto& [key, value] : j.items()) {
            (void)value;
            if (std::find_if(std::begin(allowed), std::end(allowed),
                             [&name = key](const char* a) { return name == a; }) == std::end(allowed))
                Fail(parentPath, "", "unknown member \"" + key + "\"");
        }
        std::unique_ptr<GameObject> owned;
        GameObject* o = nullptr;
        // Checked before value() is called, which on a non-string would throw the library's own
        // type error without the object's path in it.
        if (j.contains("name") && !j["name"].is_string())
            Fail(parentPath, "name", "must be a string, got " + KindName(j["name"]));
        std::string name = j.value("name", std::string());
        // Children and template instances nest by recursion: bound it, so that a file nested
        // thousands deep is refused instead of overflowing the stack.
        if (depth_ >= kMaxObjectDepth)
            Fail(parentPath, name, "objects nest deeper than " + std::to_string(kMaxObjectDepth) + " levels");
        // Counts this object for as long as the call runs, also when it leaves by an exception.
        // 128 levels pass and the 129th is refused. A template instance uses two levels: one for
        // the entry that names the template and one for the template's root, since the inner
        // loader starts from this count.
        const DepthGuard guard(depth_);
        if (j.contains("template")) {
            if (!j["template"].is_string()) Fail(parentPath, name, "\"template\" must be a template name");
            const std::string tname = j["template"].get<std::string>();
            // chain_ holds the templates open around this entry, so meeting a name again means
            // endless expansion. If A includes B and B includes A, the chain is A, B and the
            // message reads "A -> B -> A". Using one template twice side by side is fine, as each
            // instance gets its own inner loader.
            if (std::find(chain_.begin(), chain_.end(), tname) != chain_.end()) {
                std::string chain;
                for (const auto& t : chain_) chain += t + " -> ";
                Fail(parentPath, name, "template \"" + tname + "\" includes itself (" + chain + tname + ")");
            }
            // The reference points into the template cache. Nested templates may add entries while
            // it is in use, which is harmless because a std::map does not move its elements.
            const json& tdoc = TemplateDocument(tname, parentPath + "/" + name);
            // a template instance is built from the template's own document, with its own ids
            SceneLoader inner(TemplateFile(tname).string());
            inner.chain_ = chain_;
            inner.chain_.push_back(tname);
            inner.depth_ = depth_;
            // Built without a parent and with a fresh path, so messages from inside the template
            // name the template file and the position in it. The link to the real parent follows
            // below.
            o = inner.BuildObject(tdoc, nullptr, "");
            // Resolved while the inner loader still knows the template's ids and root. The ids are
            // not passed on, so two instances of one template do not clash, and the outer document
            // cannot reach into a template by "#id".
            inner.ResolveReferences(nullptr);
            // Moved in order, which keeps parents ahead of their children. Scene frees its objects
            // from the back and relies on that.
            for (auto& s : inner.staged_) staged_.push_back(std::move(s));
            inner.staged_.clear();
            // Validation waits until the outermost document has been committed, so the inner list
            // is handed over instead of run here.
            for (auto& v : inner.validate_) validate_.push_back(v);
            // Overrides are read by this loader, not the inner one: a "#door" in them means an id
            // of the surrounding document, and is resolved along with the document's other
            // references.
            if (j.contains("overrides")) ApplyOverrides(*o, j["overrides"], parentPath + "/" + o->Name());
        } else {
            owned = std::make_unique<GameObject>(name.empty() ? "GameObject" : name);
            o = owned.get();
            staged_.push_back(std::move(owned));
        }
        // An instance without a "name" keeps the name its template gave the root.
        if (!name.empty()) o->SetName(name);
        const std::string path = parentPath.empty() ? o->Name() : parentPath + "/" + o->Name();
        if (parent) {
            // Only the link is made here. The structure version is bumped once for the whole
            // document, in Commit.
            o->transform().parent_ = &parent->transform();
            o->transform().Invalidate();
            parent->transform().children_.push_back(&o->transform());
        } else {
            roots_.push_back(o);
        }
        // Runs after the template was expanded, so members of the entry replace the template
        // root's values. The entry's components and children are added to those the template
        // brought.
        ReadHeader(*o, j, path);
        if (j.contains("components")) {
            const json& list = j["components"];
            if (!list.is_array()) Fail(path, "", "\"components\" must be a list");
            for (const auto& cj : list) BuildComponent(*o, cj, path);
        }
        if (j.contains("children")) {
            const json& list = j["children"];
            if (!list.is_array()) Fail(path, "", "\"children\" must be a list");
            for (const auto& child : list) BuildObject(child, o, path);
        }
        return o;
    }

    // Applies only what the entry contains and leaves the rest of the object as it was. That
    // matters for template instances, whose root already carries the template's tag, layer and
    // pose.
    void ReadHeader(GameObject& o, const json& j, const std::string& path) {
        if (j.contains("id")) {
            if (!j["id"].is_string()) Fail(path, "id", "must be a string");
            const std::string id = j["id"].get<std::string>();
            // Ids are unique within one document. A clash with an object already in the target
            // scene is no error and is settled in Commit.
            if (ids_.count(id)) Fail(path, "id", "\"" + id + "\" is used twice");
            ids_[id] = &o;
        }
        if (j.contains("tag")) {
            if (!j["tag"].is_string()) Fail(path, "tag", "must be a string");
            o.SetTag(j["tag"].get<std::string>());
        }
        if (j.contains("layer")) {
            const json& l = j["layer"];
            int layer = -1;
            // Puts -1 back whatever NumberFits left in `layer`, so the range check below refuses
            // the number. A value that is neither an integer nor a string, such as 3.5 or true,
            // also arrives there as -1.
            if (l.is_number_integer() && !NumberFits(l, layer)) layer = -1;
            if (l.is_string()) layer = BuildList::LayerFromName(l.get<std::string>());
            if (layer < 0 || layer > 31)
                Fail(path, "layer", "must be 0..31 or a layer name, got " + l.dump());
            // Written straight to the field, so the version that announces layer changes has to be
            // bumped by hand.
            o.layer_ = layer;
            ++GameObject::layerVersion_;
        }
        if (j.contains("active")) {
            if (!j["active"].is_boolean()) Fail(path, "active", "must be true or false");
            // Set directly, as no callback may run while a document is being built. Activation
            // later looks at ActiveInHierarchy.
            o.activeSelf_ = j["active"].get<bool>();
        }
        // The visitor is given just these three members, not the whole entry, so "name" or
        // "children" never reach it.
        json header = json::object();
        for (const char* k : {"position", "rotation", "scale"})
            if (j.contains(k)) header[k] = j[k];
        FieldVisitor v(FieldVisitor::Mode::Read, header, Where(path, "Transform"));
        // The values start from the transform as it stands, so a member the entry leaves out has
        // the template's pose to fall back on.
        glm::vec3 p = o.transform().LocalPosition(), s = o.transform().LocalScale();
        glm::quat r = o.transform().LocalRotation();
        v.Field("position", p);
        v.Field("rotation", r);
        v.Field("scale", s);
        o.transform().localPosition_ = p;
        o.transform().localRotation_ = r;
        o.transform().localScale_ = s;
        o.transform().Invalidate();
    }

    // Creates the component, attaches it and then reads its fields. Fields are read after
    // attaching, so a component already belongs to its object by then. A failure in any step
    // throws, and the half-built object goes away with the staging list.
    void BuildComponent(GameObject& o, const json& cj, const std::string& path) {
        if (!cj.is_object() || !cj.contains("type") || !cj["type"].is_string())
            Fail(path, "", "a component entry needs a \"type\" name, got " + cj.dump());
        const std::string type = cj["type"].get<std::string>();
        for (auto& [key, value] : cj.items()) {
            (void)value;
            if (key != "type" && key != "enabled" && key != "fields")
                Fail(path, type, "unknown member \"" + key + "\" (a component has type, enabled, fields)");
        }
        std::unique_ptr<Component> c;
        // The object already has its transform from construction, and ReadHeader fills it.
        if (type == "Transform") Fail(path, type, "the transform is given by position/rotation/scale");
        c = ComponentRegistry::Create(type);
        if (!c) Fail(path, type, "unknown component type \"" + type + "\"");
        if (cj.contains("enabled")) {
            if (!cj["enabled"].is_boolean()) Fail(path, type, "\"enabled\" must be true or false");
            c->enabled_ = cj["enabled"].get<bool>();
        }
        Component& ref = o.AttachComponent(std::move(c), false);
        // A copy, because the entry is const and the visitor works on a mutable value. A component
        // without "fields" goes through the same reading with an empty object.
        json fields = cj.value("fields", json::object());
        if (!fields.is_object()) Fail(path, type, "\"fields\" must be an object");
        ReadFields(ref, fields, path);
        validate_.emplace_back(&ref);
    }

    // The component's own Fields method names each field to the visitor; WriteObject uses the same
    // method in the other direction. Whatever the document holds beyond those names is refused.
    void ReadFields(Component& c, json& fields, const std::string& path) {
        FieldVisitor v(FieldVisitor::Mode::Read, fields, Where(path, std::string(c.TypeName())));
        c.Fields(v);
        for (const auto& unknown : v.UnknownFields())
            throw LoadError(Where(path, std::string(c.TypeName())) + ": field '" + unknown +
                            "': unknown field");
        // References are only collected here, since the target may be an object further down the
        // document that does not exist yet. The context text is kept alongside so a later failure
        // can still name the object and component.
        for (auto& p : v.Pending()) pending_.push_back({std::move(p), v.Context()});
    }

    // Reaches the components of the instance's root only, not those of its children. Fields not
    // listed keep the template's values, as the same component is read a second time.
    void ApplyOverrides(GameObject& o, const json& overrides, const std::string& path) {
        if (!overrides.is_object()) Fail(path, "overrides", "must map component types to fields");
        for (auto& [type, fields] : overrides.items()) {
            Component* target = nullptr;
            for (const auto& c : o.Components())
                if (c->TypeName() == type) {
                    // Where the root has several components of one type, the first takes the
                    // override.
                    target = c.get();
                    break;
                }
            if (!target) Fail(path, type, "override for a component the template does not have");
            json copy = fields;
            ReadFields(*target, copy, path);
        }
    }

    // Resolves "#id" and paths within this document, then in `scene` and the loaded scenes.
    void ResolveReferences(const Scene* scene, GameObject* copyRoot = nullptr) {
        // Must run before Commit: a reference that fails throws while the objects are still
        // staged, so the target scene has not been touched. An empty text finds nothing and fails
        // as well.
        for (auto& [p, context] : pending_) {
            GameObject* target = Lookup(p.text, scene, copyRoot);
            if (!target)
                throw LoadError(context + ": field '" + p.where + "': reference \"" + p.text +
                                "\" does not resolve");
            // The object was found but assign refused it, which gets a message of its own so the
            // author of the file looks for a missing component and not a wrong path.
            if (!p.assign(target))
                throw LoadError(context + ": field '" + p.where + "': \"" + p.text +
                                "\" has no component of the type the field needs");
        }
        pending_.clear();
    }

    // Searches from the inside out: this document, then `scene`, then the loaded scenes in order,
    // and last the persistent scene. The first match wins, so an object of the document hides one
    // of the same path elsewhere.
    GameObject* Lookup(const std::string& text, const Scene* scene, GameObject* copyRoot) const {
        if (text.empty()) return nullptr;
        if (text[0] == '#') {
            // An id is looked up in this document alone; a miss ends the search with null and no
            // scene is asked.
            auto it = ids_.find(text.substr(1));
            return it == ids_.end() ? nullptr : it->second;
        }
        if (text[0] == '~') {  // relative to the document root (copies and templates)
            GameObject* root = copyRoot ? copyRoot : (roots_.empty() ? nullptr : roots_.front());
            if (!root) return nullptr;
            if (text == "~") return root;
            // Skips the two characters "~/", so "~/Arm/Hand" becomes "Arm/Hand" below the root.
            // The text "~" was answered above, so there are at least two characters here.
            Transform* t = root->transform().Find(std::string_view(text).substr(2));
            return t ? &t->gameObject() : nullptr;
        }
        const auto slash = text.find('/');
        const std::string head = text.substr(0, slash);
        for (GameObject* r : roots_) {
            if (r->Name() != head) continue;
            if (slash == std::string::npos) return r;
            if (Transform* t = r->transform().Find(std::string_view(text).substr(slash + 1)))
                return &t->gameObject();
        }
        if (scene)
            if (GameObject* o = scene->Find(text)) return o;
        for (int i = 0; i < SceneManager::SceneCount(); ++i)
            if (GameObject* o = SceneManager::GetSceneAt(i)->Find(text)) return o;
        return SceneManager::PersistentScene().Find(text);
    }

    // Moves every staged object into the scene; nothing can fail from here on.
    std::vector<GameObject*> Commit(Scene& scene, Transform* parent) {
        // Callers get the objects in creation order, parents before children. The same order
        // enters the scene's list, whose destructor depends on it.
        std::vector<GameObject*> created;
        for (auto& s : staged_) {
            created.push_back(s.get());
            scene.Own(std::move(s));
        }
        staged_.clear();
        ++GameObject::structureVersion_;
        // Only the document's roots need linking now; everything deeper was linked while it was
        // built.
        for (GameObject* r : roots_) {
            if (parent) {
                r->transform().parent_ = parent;
                r->transform().Invalidate();
                parent->children_.push_back(&r->transform());
            } else {
                scene.roots_.push_back(r);
            }
        }
        // On a clash the object already in the scene keeps the id, and the new one simply has no
        // fileId_. The document's references are unaffected, as they were resolved before Commit.
        for (auto& [id, o] : ids_)
            if (scene.ids_.emplace(id, o).second) o->fileId_ = id;
        return created;
    }

    // Goes through handles because one component's OnValidate may destroy another; such a
    // component is skipped.
    void RunValidate() {
        for (auto& r : validate_)
            if (Component* c = r.Get()) ComponentAccessValidate(*c);
        validate_.clear();
    }
    static void ComponentAccessValidate(Component& c);

    const std::vector<GameObject*>& Roots() const { return roots_; }

    // Builds messages such as "cave.json: object 'Level/Door': layer: must be 0..31 ...". An empty
    // path is shown as "(root)" and an empty field is left out.
    [[noreturn]] void Fail(const std::string& path, const std::string& field, const std::string& what) const {
        std::string msg = origin_ + ": object '" + (path.empty() ? "(root)" : path) + "'";
        if (!field.empty()) msg += ": " + field;
        throw LoadError(msg + ": " + what);
    }
    std::string Where(const std::string& path, const std::string& component) const {
        return origin_ + ": object '" + path + "': component '" + component + "'";
    }

    static fs::path TemplateFile(const std::string& name) {
        return Paths::AssetsPath() / "templates" / (name + ".json");
    }
    const json& TemplateDocument(const std::string& name, const std::string& where) const;

    static constexpr int kMaxObjectDepth = 128;

  private:
    // Raises the count on entry and lowers it on every way out. The reference binds to the
    // loader's own counter, since ++d yields d itself. Copying is disabled because a copy would
    // lower the count a second time.
    struct DepthGuard {
        int& depth;
        explicit DepthGuard(int& d) : depth(++d) {}
        ~DepthGuard() { --depth; }
        DepthGuard(const DepthGuard&) = delete;
        DepthGuard& operator=(const DepthGuard&) = delete;
    };

    std::string origin_;
    std::vector<std::string> chain_;  // templates being expanded around this document, outermost first
    int depth_ = 0;                   // objects being built around the current one
    // Owner of the objects until Commit. The raw pointers in roots_ and ids_ point into this list,
    // so they are good only as long as the objects are.
    std::vector<std::unique_ptr<GameObject>> staged_;
    std::vector<GameObject*> roots_;
    std::map<std::string, GameObject*, std::less<>> ids_;
    std::vector<std::pair<FieldVisitor::PendingRef, std::string>> pending_;
    // Handles and not pointers, since the components may be gone by the time RunValidate comes to
    // them.
    std::vector<Ref<Component>> validate_;
};

void SceneLoader::ComponentAccessValidate(Component& c) {
    c.OnValidate();
}

namespace {
// Deeper JSON than any scene needs is refused while parsing: writing such a value back (for
// an error message or a copy) recurses once per level.
constexpr int kMaxJsonDepth = 256;

// The plain document builder with the bound checked at each parse event: a value, key or
// container met inside more than kMaxJsonDepth open containers is refused, at the same point
// of the text a parse callback would refuse it. A callback costs a std::function call and a
// keep-or-discard step per value, a sixth of reading a scene or template.
class BoundedDocument {
  public:
    // The second argument makes the builder throw on a syntax error, so ReadJsonFile does not need
    // to look at the result of sax_parse.
    explicit BoundedDocument(json& result) : dom_(result, true) {}
    bool null() { return Within() && dom_.null(); }
    bool boolean(bool v) { return Within() && dom_.boolean(v); }
    bool number_integer(json::number_integer_t v) { return Within() && dom_.number_integer(v); }
    bool number_unsigned(json::number_unsigned_t v) { return Within() && dom_.number_unsigned(v); }
    bool number_float(json::number_float_t v, const json::string_t& text) {
        return Within() && dom_.number_float(v, text);
    }
    bool string(json::string_t& v) { return Within() && dom_.string(v); }
    bool binary(json::binary_t& v) { return Within() && dom_.binary(v); }
    bool key(json::string_t& v) { return Within() && dom_.key(v); }
    // The check comes before the count goes up, so a container is judged by what surrounds it.
    // With a limit of 256 the 257th nested container still opens, but a value, key or further
    // container inside it is refused.
    bool start_object(std::size_t n) {
        Within();
        ++open_;
        return dom_.start_object(n);
    }
    bool end_object() {
        --open_;
        return dom_.end_object();
    }
    bool start_array(std::size_t n) {
        Within();
        ++open_;
        return dom_.start_array(n);
    }
    bool end_array() {
        --open_;
        return dom_.end_array();
    }
    bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& e) {
        return dom_.parse_error(position, token, e);
    }

  private:
    // Returns true or throws. The return value only lets the one-line handlers above chain it with
    // &&.
    bool Within() const {
        if (open_ > kMaxJsonDepth)
            throw LoadError("nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
        return true;
    }
    nlohmann::detail::json_sax_dom_parser<json> dom_;
    int open_ = 0;
};

// Both kinds of failure leave as a LoadError that starts with the file's name. The depth check
// throws its LoadError without one, because the builder does not know which file it reads.
json ReadJsonFile(const fs::path& file) {
    std::ifstream in(file);
    if (!in) throw LoadError(file.string() + ": cannot be opened");
    try {
        json doc;
        BoundedDocument builder(doc);
        json::sax_parse(in, &builder);
        return doc;
    } catch (const LoadError& e) {
        throw LoadError(file.string() + ": not valid JSON: " + e.what());
    } catch (const json::exception& e) {
        // parse errors, and numbers too large for a double (1e999), which are not parse errors
        throw LoadError(file.string() + ": not valid JSON: " + e.what());
    }
}
// Holds parsed templates by name, so a template used a hundred times is read once. A change on
// disk is not seen until the cache is cleared.
std::map<std::string, json, std::less<>>& TemplateCache() {
    static std::map<std::string, json, std::less<>> cache;
    return cache;
}
}  // namespace

// A file that is missing or refused throws before anything is stored, so the next attempt reads it
// afresh. Only the syntax has been checked at this point; the members are checked each time
// BuildObject expands the document.
const json& SceneLoader::TemplateDocument(const std::string& name, const std::string& where) const {
    auto& cache = TemplateCache();
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    const fs::path file = TemplateFile(name);
    if (!fs::exists(file))
        throw LoadError(origin_ + ": object '" + where + "': template \"" + name + "\" not found (" +
                        file.string() + ")");
    json doc = ReadJsonFile(file);
    return cache.emplace(name, std::move(doc)).first->second;
}

struct SceneInternals {
    static bool& Loaded(Scene& s) { return s.loaded_; }
    static std::filesystem::path& File(Scene& s) { return s.file_; }
    static std::vector<std::string>& Installers(Scene& s) { return s.installers_; }
    static nlohmann::json& Extra(Scene& s) { return s.extra_; }
};

// ---- scene manager -----------------------------------------------------------------------------

namespace {
// `frame` is the frame the request was made in, and `op` is null for a plain LoadScene. Scenes are
// kept by name, not by pointer, as they may come or go before the request is processed.
struct Request {
    enum class Kind { Load, Unload } kind;
    std::string name;
    int buildIndex = -1;
    LoadSceneMode mode = LoadSceneMode::Single;
    bool async = false;
    long long frame = 0;
    std::shared_ptr<AsyncOperation> op;
};

// `active` points to one of `scenes` or is null. The persistent scene is held apart, so it is not
// counted, cannot be made active, and survives a load in Single mode.
struct Manager {
    std::vector<std::unique_ptr<Scene>> scenes;
    Scene* active = nullptr;
    std::unique_ptr<Scene> persistent;
    std::deque<Request> pending;
    std::vector<std::function<void(Scene&, LoadSceneMode)>> loaded;
    std::vector<std::function<void(Scene&)>> unloaded;
};
Manager& M() {
    static Manager m;
    return m;
}

const char* ModeName(LoadSceneMode mode) {
    return mode == LoadSceneMode::Single ? "single" : "additive";
}

// Listeners and the injector are told first, while the objects still exist. The scene itself is
// destroyed at the end, so the reference passed in must not be used after the call.
void UnloadScene(Scene& scene) {
    Manager& m = M();
    Trace::Record("scene_unload", scene.Name());
    for (auto& fn : m.unloaded) fn(scene);
    if (Engine* e = Engine::Get(); e && e->Injector()) e->Injector()->OnSceneUnloading(scene);
    // Handles taken before any callback runs: one root's teardown may destroy another at once.
    const std::vector<Ref<GameObject>> roots(scene.Roots().begin(), scene.Roots().end());
    for (const Ref<GameObject>& h : roots)
        if (GameObject* r = h.Get()) Lifecycle::DestroyObjectNow(*r);
    // Looked up only after the callbacks, because a scene that they load or unload would
    // invalidate an iterator taken earlier.
    auto it =
        std::find_if(m.scenes.begin(), m.scenes.end(), [&](const auto& p) { return p.get() == &scene; });
    // Cleared before the erase so it never points to a freed scene. The first of the remaining
    // scenes then takes over, if there is one.
    if (m.active == &scene) m.active = nullptr;
    if (it != m.scenes.end()) m.scenes.erase(it);
    if (!m.active && !m.scenes.empty()) m.active = m.scenes.front().get();
}

// Expects a document that has been read and resolved completely, since a Single load gives up the
// old scenes in its first step. The order after that is fixed: commit, validate, inject, mark as
// loaded, activate, tell the listeners. Each stage finds the work of the earlier ones done for all
// objects.
Scene& Activate(std::unique_ptr<Scene> scene, SceneLoader& loader, LoadSceneMode mode) {
    Manager& m = M();
    if (mode == LoadSceneMode::Single) {
        while (!m.scenes.empty()) UnloadScene(*m.scenes.back());
    }
    Scene& s = *scene;
    m.scenes.push_back(std::move(scene));
    // An additive load becomes the active scene only if there is none.
    if (mode == LoadSceneMode::Single || !m.active) m.active = &s;
    loader.Commit(s, nullptr);
    loader.RunValidate();
    if (Engine* e = Engine::Get(); e && e->Injector()) e->Injector()->OnSceneCreated(s);
    // From here on Adopt activates new objects itself, so one added by an Awake is not missed
    // although the list of roots below is already taken. One added earlier, by the injector, is
    // still in that list.
    SceneInternals::Loaded(s) = true;
    Trace::Record("scene_load", s.Name(), {{"mode", ModeName(mode)}, {"buildIndex", s.BuildIndex()}});
    // Handles taken before any Awake runs: one root's callbacks may destroy another at once.
    const std::vector<Ref<GameObject>> roots(s.Roots().begin(), s.Roots().end());
    for (const Ref<GameObject>& h : roots)
        if (GameObject* r = h.Get(); r && r->ActiveInHierarchy()) Lifecycle::ActivateTree(*r);
    for (auto& fn : m.loaded) fn(s, mode);
    return s;
}

// Checks the document and builds its objects inside `loader`. The returned scene has its name,
// installers and settings but no objects until Activate commits them.
std::unique_ptr<Scene> Prepare(const json& doc, const std::string& name, int buildIndex,
                               const std::string& origin, SceneLoader& loader) {
    if (!doc.is_object()) throw LoadError(origin + ": a scene file must be a JSON object");
    for (auto& [key, value] : doc.items()) {
        (void)value;
        // "name" is accepted, but the scene takes its name from the argument.
        if (key != "objects" && key != "installers" && key != "settings" && key != "name")
            throw LoadError(origin + ": unknown top-level member \"" + key + "\"");
    }
    auto scene = std::make_unique<Scene>(name, buildIndex);
    SceneInternals::File(*scene) = origin;
    if (doc.contains("installers")) {
        if (!doc["installers"].is_array())
            throw LoadError(origin + ": \"installers\" must be a list of names");
        for (const auto& i : doc["installers"]) {
            if (!i.is_string())
                throw LoadError(origin + ": installer names must be strings, got " + i.dump());
            SceneInternals::Installers(*scene).push_back(i.get<std::string>());
        }
    }
    if (doc.contains("settings")) SceneInternals::Extra(*scene) = doc["settings"];
    if (doc.contains("objects")) {
        if (!doc["objects"].is_array()) throw LoadError(origin + ": \"objects\" must be a list");
        for (const auto& o : doc["objects"]) loader.BuildObject(o, nullptr, "");
    }
    // Comes after all objects are built, so an entry may refer to one further down the file.
    loader.ResolveReferences(scene.get());
    return scene;
}

fs::path SceneFile(const std::string& name) {
    return Paths::AssetsPath() / "scenes" / (name + ".json");
}

// Every value is checked before it is used, but a loader path that misses one must still end
// in a load error naming the file, never in an exception that stops the game.
std::unique_ptr<Scene> PrepareChecked(const json& doc, const std::string& name, int buildIndex,
                                      const std::string& origin, SceneLoader& loader) {
    try {
        return Prepare(doc, name, buildIndex, origin, loader);
    } catch (const json::exception& e) {
        throw LoadError(origin + ": " + e.what());
    }
}

// Does not ask whether the scene is in the build list: a name outside it loads with index -1.
// Everything that can refuse the file happens before Activate.
Scene& LoadByName(const std::string& name, LoadSceneMode mode) {
    const int index = BuildList::IndexOf(name);
    const fs::path file = SceneFile(name);
    json doc = ReadJsonFile(file);
    SceneLoader loader(file.string());
    auto scene = PrepareChecked(doc, name, index, file.string(), loader);
    return Activate(std::move(scene), loader, mode);
}

std::string& LastLoadFailureText() {
    static std::string text;
    return text;
}

// Turns an unknown name away when the request is made, with a console error, so the queue holds
// only loads of listed scenes.
bool Known(const std::string& name) {
    if (BuildList::IndexOf(name) >= 0) return true;
    Console::Error("Scene '" + name + "' couldn't be loaded because it is not in the build list");
    return false;
}
}  // namespace

// Only queues the load; the current scenes stay until ProcessPending reaches the request. As it is
// not async, that can happen in the same frame.
void SceneManager::LoadScene(const std::string& name, LoadSceneMode mode) {
    if (!Known(name)) return;
    M().pending.push_back(
        {Request::Kind::Load, name, BuildList::IndexOf(name), mode, false, Time::FrameCount(), nullptr});
}

void SceneManager::LoadScene(int buildIndex, LoadSceneMode mode) {
    auto name = BuildList::NameAt(buildIndex);
    if (!name) {
        Console::Error("Scene with build index " + std::to_string(buildIndex) +
                       " couldn't be loaded: not in the build list");
        return;
    }
    LoadScene(*name, mode);
}

// Returns null for a name outside the build list, so callers must check. The operation is shared
// with the queued request, and dropping the returned pointer does not cancel the load.
std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(const std::string& name, LoadSceneMode mode) {
    if (!Known(name)) return nullptr;
    auto op = std::make_shared<AsyncOperation>();
    op->progress_ = 0.9f;  // files are read when activated; "loaded, waiting for activation" at once
    M().pending.push_back(
        {Request::Kind::Load, name, BuildList::IndexOf(name), mode, true, Time::FrameCount(), op});
    return op;
}

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(int buildIndex, LoadSceneMode mode) {
    auto name = BuildList::NameAt(buildIndex);
    if (!name) {
        Console::Error("Scene with build index " + std::to_string(buildIndex) +
                       " couldn't be loaded: not in the build list");
        return nullptr;
    }
    return LoadSceneAsync(*name, mode);
}

// Returns null if no such scene is loaded now. The name is looked up again when the request runs,
// and if the scene has gone by then the operation still completes. Unlike an async load it does
// not wait for the next frame.
std::shared_ptr<AsyncOperation> SceneManager::UnloadSceneAsync(const std::string& name) {
    if (!GetSceneByName(name)) return nullptr;
    auto op = std::make_shared<AsyncOperation>();
    M().pending.push_back(
        {Request::Kind::Unload, name, -1, LoadSceneMode::Additive, true, Time::FrameCount(), op});
    return op;
}

Scene* SceneManager::GetActiveScene() {
    return M().active;
}

// Compares pointers without following them, so null or a scene already unloaded just gives false.
// The persistent scene is refused too, as it is not in the list.
bool SceneManager::SetActiveScene(Scene* scene) {
    for (auto& s : M().scenes)
        if (s.get() == scene) {
            M().active = scene;
            return true;
        }
    return false;
}

int SceneManager::SceneCount() {
    return static_cast<int>(M().scenes.size());
}
Scene* SceneManager::GetSceneAt(int i) {
    auto& s = M().scenes;
    return i >= 0 && i < static_cast<int>(s.size()) ? s[static_cast<std::size_t>(i)].get() : nullptr;
}
// If the same scene was loaded several times, the one loaded first is returned.
Scene* SceneManager::GetSceneByName(std::string_view name) {
    for (auto& s : M().scenes)
        if (s->Name() == name) return s.get();
    return nullptr;
}

// Created on first use, which can be the last step of a reference lookup. It counts as loaded from
// the start, so objects adopted into it are activated at once.
Scene& SceneManager::PersistentScene() {
    auto& p = M().persistent;
    if (!p) {
        p = std::make_unique<Scene>("DontDestroyOnLoad", -1);
        SceneInternals::Loaded(*p) = true;
    }
    return *p;
}

// Loads before returning, bypassing the queue, and lets LoadError reach the caller. In Single mode
// the earlier scenes and their objects are gone when it returns.
Scene& SceneManager::LoadNow(const std::string& name, LoadSceneMode mode) {
    return LoadByName(name, mode);
}

// The scene is named after the file without its extension, "cave" for "levels/cave.json", and has
// index -1 if the build list has no such name.
Scene& SceneManager::LoadFromFile(const fs::path& file, LoadSceneMode mode) {
    json doc = ReadJsonFile(file);
    SceneLoader loader(file.string());
    const std::string name = file.stem().string();
    auto scene = PrepareChecked(doc, name, BuildList::IndexOf(name), file.string(), loader);
    return Activate(std::move(scene), loader, mode);
}

// There is no file here, so the name also stands in for it in error messages.
Scene& SceneManager::LoadFromJson(const json& doc, const std::string& name, LoadSceneMode mode) {
    SceneLoader loader(name);
    auto scene = PrepareChecked(doc, name, BuildList::IndexOf(name), name, loader);
    return Activate(std::move(scene), loader, mode);
}

void SceneManager::OnSceneLoaded(std::function<void(Scene&, LoadSceneMode)> fn) {
    M().loaded.push_back(std::move(fn));
}
void SceneManager::OnSceneUnloaded(std::function<void(Scene&)> fn) {
    M().unloaded.push_back(std::move(fn));
}

// Appends scene by scene in load order, the persistent scene last. It is asked for directly, so
// the walk does not create it.
void SceneManager::AllObjects(std::vector<GameObject*>& out) {
    for (auto& s : M().scenes) s->AllObjects(out);
    if (M().persistent) M().persistent->AllObjects(out);
}

// Returns the first match in AllObjects order and skips inactive objects. Each call gathers every
// object into a new list, so the result is better kept than asked for every frame.
GameObject* SceneManager::FindWithTag(std::string_view tag) {
    std::vector<GameObject*> all;
    AllObjects(all);
    for (GameObject* o : all)
        if (o->ActiveInHierarchy() && o->CompareTag(tag)) return o;
    return nullptr;
}

// Works through the queue in the order of the requests. A failed load is reported and the rest of
// the queue goes on.
void SceneManager::ProcessPending() {
    Manager& m = M();
    if (m.pending.empty()) return;  // the common case: no allocation per frame
    // Requests made while these run (from Awake/OnEnable of the new scene) wait for next frame.
    std::deque<Request> work;
    work.swap(m.pending);
    while (!work.empty()) {
        Request& r = work.front();
        if (r.kind == Request::Kind::Load && r.async) {
            // a background load finishes no earlier than the frame after its request, and a
            // held one keeps everything behind it waiting
            if (r.frame >= Time::FrameCount() || !r.op->allow_) break;
        }
        // Moved out before the pop, which destroys the queue's element; `r` must not be used after
        // that.
        Request req = std::move(r);
        work.pop_front();
        if (req.kind == Request::Kind::Unload) {
            if (Scene* s = GetSceneByName(req.name)) UnloadScene(*s);
        } else {
            // A refused file leaves the scenes that were loaded as they were (nothing of the new
            // one is committed before it has been read whole); the failure is kept for the host.
            try {
                LoadByName(req.name, req.mode);
            } catch (const LoadError& e) {
                Console::Error(std::string("Scene load failed: ") + e.what());
                // Keeps the first failure until the host clears it, so a later one that merely
                // follows from it does not hide the cause.
                if (LastLoadFailureText().empty()) LastLoadFailureText() = e.what();
            }
        }
        if (req.op) {
            // The state is final before the callbacks run, so they see a finished operation. A
            // load that failed also ends as done; LoadFailure tells the difference.
            req.op->done_ = true;
            req.op->progress_ = 1.0f;
            // Moved out first, so a callback that registers another on the same operation does not
            // change the list being walked.
            auto callbacks = std::move(req.op->completed_);
            for (auto& fn : callbacks) fn();
        }
    }
    // what is left waits, ahead of anything asked during this processing
    for (auto it = m.pending.begin(); it != m.pending.end(); ++it) work.push_back(std::move(*it));
    // With A held, B behind it and C requested during this call, the queue becomes A, B, C.
    m.pending.swap(work);
}

// Must not be called while a document is being built, as BuildObject holds references into the
// cache.
void SceneManager::ClearTemplateCache() {
    TemplateCache().clear();
}

const std::string& SceneManager::LoadFailure() {
    return LastLoadFailureText();
}

void SceneManager::ClearLoadFailure() {
    LastLoadFailureText().clear();
}

// Gives a failure caught outside the queue the same treatment as one in ProcessPending, first
// failure kept included.
void SceneManager::ReportLoadFailure(const std::string& error) {
    Console::Error(std::string("Scene load failed: ") + error);
    if (LastLoadFailureText().empty()) LastLoadFailureText() = error;
}

// Drops waiting requests first, then unloads the scenes from the newest to the oldest. The
// listeners are cleared only after that, so they still hear of each scene; the persistent scene
// goes without telling them.
void SceneManager::UnloadAll() {
    Manager& m = M();
    m.pending.clear();
    while (!m.scenes.empty()) UnloadScene(*m.scenes.back());
    if (m.persistent) {
        const std::vector<Ref<GameObject>> roots(m.persistent->Roots().begin(), m.persistent->Roots().end());
        for (const Ref<GameObject>& h : roots)
            if (GameObject* r = h.Get()) Lifecycle::DestroyObjectNow(*r);
        m.persistent.reset();
    }
    m.active = nullptr;
    m.loaded.clear();
    m.unloaded.clear();
    TemplateCache().clear();
}

// Moves a root and its whole subtree to the persistent scene without running callbacks or changing
// the pose. Null, a child object, an object without a scene and one already moved are left as they
// are.
void DontDestroyOnLoad(GameObject* object) {
    if (!object) return;
    if (object->transform().Parent()) {
        Console::Warning("DontDestroyOnLoad only works for root objects ('" + object->Name() + "')");
        return;
    }
    Scene* from = object->GetScene();
    Scene& to = SceneManager::PersistentScene();
    if (from == &to || !from) return;
    std::vector<GameObject*> subtree;
    std::vector<Transform*> stack{&object->transform()};
    // Collects a parent before its children, so the persistent scene also owns them in the order
    // its destructor needs. The list is complete before any object changes hands.
    while (!stack.empty()) {
        Transform* t = stack.back();
        stack.pop_back();
        subtree.push_back(&t->gameObject());
        for (Transform* c : t->Children()) stack.push_back(c);
    }
    for (GameObject* g : subtree) {
        // Own registers the object's id in the new scene and sets scene_. An object that the old
        // scene does not own has nothing to hand over, so only its scene pointer changes.
        if (auto owned = from->Disown(*g))
            to.Own(std::move(owned));
        else
            g->scene_ = &to;
    }
    // Disown does not touch the roots, so the object is taken out of the old list here. Its
    // children are in no root list.
    from->roots_.erase(std::remove(from->roots_.begin(), from->roots_.end(), object), from->roots_.end());
    to.roots_.push_back(object);
}

// ---- copies ---------------------------------------------------------------------------------------

namespace {
// The copy goes to the parent's scene, without a parent to the active one, and to the persistent
// scene if there is neither.
GameObject* CommitCopy(SceneLoader& loader, GameObject* root, Transform* parent, const glm::vec3* pos,
                       const glm::quat* rot) {
    Scene* scene = parent ? parent->gameObject().GetScene() : SceneManager::GetActiveScene();
    if (!scene) scene = &SceneManager::PersistentScene();
    std::vector<GameObject*> created = loader.Commit(*scene, parent);
    // The pose is set after Commit, when the parent is linked, because it is given in world space.
    // It comes before validation and activation so the first callbacks already see it.
    if (pos) root->transform().SetPosition(*pos);
    if (rot) root->transform().SetRotation(*rot);
    loader.RunValidate();
    if (Engine* e = Engine::Get(); e && e->Injector()) e->Injector()->OnObjectsCreated(*scene, created);
    // In a scene still being loaded the copy is left inactive for now.
    if (scene->IsLoaded() && root->ActiveInHierarchy()) Lifecycle::ActivateTree(*root);
    return root;
}

// Wraps the name in a one-member document, so an instance made by code takes the same path in
// BuildObject as one in a scene file. Failures end as a console error and null.
GameObject* CopyTemplate(const Template& source, Transform* parent, const glm::vec3* pos,
                         const glm::quat* rot) {
    const std::string file = SceneLoader::TemplateFile(source.name).string();
    try {
        if (!source.Valid()) throw LoadError("Instantiate: the template reference is empty");
        SceneLoader loader(file);
        GameObject* root = loader.BuildObject(json{{"template", source.name}}, nullptr, "");
        // The template's own references were resolved inside BuildObject, and without overrides
        // this loader has collected none.
        loader.ResolveReferences(nullptr, root);
        return CommitCopy(loader, root, parent, pos, rot);
    } catch (const LoadError& e) {
        Console::Error(e.what());
        return nullptr;
    } catch (const json::exception& e) {
        Console::Error(file + ": " + e.what());
        return nullptr;
    }
}

// Writes the form BuildObject reads, so a copy needs no second way to build objects. No "id" is
// written, so a copy never competes for the original's. `root` stays the same through the
// recursion and decides which references are written relative to it.
json WriteObject(const GameObject& o, const Transform* root) {
    json j = {{"name", o.Name()}, {"tag", o.Tag()}, {"layer", o.Layer()}, {"active", o.ActiveSelf()}};
    const Transform& t = o.transform();
    j["position"] = {t.LocalPosition().x, t.LocalPosition().y, t.LocalPosition().z};
    const glm::quat q = t.LocalRotation();
    j["rotation"] = {q.x, q.y, q.z, q.w};
    j["scale"] = {t.LocalScale().x, t.LocalScale().y, t.LocalScale().z};
    json comps = json::array();
    for (const auto& c : o.Components()) {
        const Component* component = c.get();
        // The transform is already covered by position, rotation and scale, and BuildComponent
        // would refuse it as an entry.
        if (typeid(*component) == typeid(Transform) || c->IsDestroying()) continue;
        const std::string type(c->TypeName());
        // The registry could not create such a component again and the whole copy would be
        // refused, so it is left out with a warning.
        if (type.empty() || !ComponentRegistry::Has(type)) {
            Console::Warning("Instantiate: a component of '" + o.Name() +
                             "' is not registered and is not copied");
            continue;
        }
        json fields = json::object();
        FieldVisitor v(FieldVisitor::Mode::Write, fields, o.Name());
        // Lets ReferenceText write a target inside the copied subtree as "~/...", so the copy
        // refers to its own parts and not to the original's.
        v.SetWriteRoot(root);
        c->Fields(v);
        comps.push_back({{"type", type}, {"enabled", c->Enabled()}, {"fields", fields}});
    }
    j["components"] = comps;
    json children = json::array();
    for (const Transform* child : t.Children())
        if (!child->gameObject().IsDestroying()) children.push_back(WriteObject(child->gameObject(), root));
    j["children"] = children;
    return j;
}

// Writes the original as a document and builds that, so the copy has what the components' Fields
// methods name and no other runtime state.
GameObject* CopyObject(const GameObject& original, Transform* parent, const glm::vec3* pos,
                       const glm::quat* rot) {
    try {
        json doc = WriteObject(original, &original.transform());
        SceneLoader loader("copy of '" + original.Name() + "'");
        GameObject* root = loader.BuildObject(doc, nullptr, "");
        // Renamed before references are resolved, since Lookup tries the loader's roots first.
        // Were the copy of "Enemy" still called "Enemy", a reference to another root of that name
        // would land on the copy. Inner references start with "~" and do not depend on the name.
        root->SetName(original.Name() + "(Clone)");
        loader.ResolveReferences(original.GetScene(), root);
        // The document holds the local pose, which is wrong once the parent is missing: a child at
        // (1,0,0) under an unrotated, unscaled parent at (5,0,0) must become a root at (6,0,0).
        // With a parent given, the local values are kept under it. The scale stays local in both
        // cases.
        if (!pos && !rot && !parent) {
            // same world pose as the original
            const glm::vec3 p = original.transform().Position();
            const glm::quat r = original.transform().Rotation();
            return CommitCopy(loader, root, nullptr, &p, &r);
        }
        return CommitCopy(loader, root, parent, pos, rot);
    } catch (const LoadError& e) {
        Console::Error(e.what());
        return nullptr;
    } catch (const json::exception& e) {
        Console::Error("copy of '" + original.Name() + "': " + e.what());
        return nullptr;
    }
}
}  // namespace

// The counterpart of Lookup: what this writes, Lookup must be able to find. `target` must not be
// null. Targets outside the write root get their full path from the scene root.
std::string ReferenceText(const FieldVisitor& v, const GameObject* target) {
    const Transform* root = v.WriteRoot();
    if (root && target->transform().IsChildOf(root)) {
        if (&target->transform() == root) return "~";
        // Built from the target upwards, each name put in front: for Hand under Arm under the
        // root, "/Hand" becomes "/Arm/Hand" and the result is "~/Arm/Hand". The root's own name is
        // left out, so renaming the copy does no harm.
        std::string rel;
        for (const Transform* t = &target->transform(); t != root; t = t->Parent())
            rel = "/" + t->gameObject().Name() + rel;
        return "~" + rel;
    }
    return target->transform().Path();
}

GameObject* Instantiate(const Template& source, Transform* parent) {
    return CopyTemplate(source, parent, nullptr, nullptr);
}
// Position and rotation are in world space, also when a parent is given.
GameObject* Instantiate(const Template& source, const glm::vec3& position, const glm::quat& rotation,
                        Transform* parent) {
    return CopyTemplate(source, parent, &position, &rotation);
}
// Without a parent the copy appears where the original stands; with one it keeps the original's
// local pose.
GameObject* Instantiate(const GameObject& original, Transform* parent) {
    return CopyObject(original, parent, nullptr, nullptr);
}
GameObject* Instantiate(const GameObject& original, const glm::vec3& position, const glm::quat& rotation,
                        Transform* parent) {
    return CopyObject(original, parent, &position, &rotation);
}

}  // namespace engine
