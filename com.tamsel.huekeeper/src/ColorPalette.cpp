/*
 * Loads colour id lists, palettes and project setups from JSON, keeps them in process-wide stores,
 * and pushes the active colours to the scene. Loading runs downwards: a setup loads its id list
 * and palette by name, and a palette loads its own id list. Each by-name loader looks in its store
 * first and adds an asset only after it was read completely. Read errors travel up as
 * PaletteError, gaining the name of the file that made the reference. The field codecs at the end
 * connect palettes and colour ids to component fields.
 */
#include "huekeeper/ColorPalette.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "engine/paths.hpp"
#include "engine/scene.hpp"
#include "huekeeper/PaletteSetters.hpp"

namespace com::tamsel::huekeeper {

namespace fs = std::filesystem;

namespace {

const engine::Color kBlack{0.0f, 0.0f, 0.0f, 1.0f};

// The stores are function-local statics, built on first call, so they are ready even for code that
// runs during static initialisation.
std::map<std::string, std::shared_ptr<ColorPaletteSettings>>& SettingsStore() {
    static std::map<std::string, std::shared_ptr<ColorPaletteSettings>> s;
    return s;
}
std::map<std::string, std::shared_ptr<ColorPalette>>& PaletteStore() {
    static std::map<std::string, std::shared_ptr<ColorPalette>> s;
    return s;
}
// A list and not a map: setups with equal names can coexist, and load order matters because the
// first one is chosen.
std::vector<std::shared_ptr<ProjectColorSetup>>& SetupStore() {
    static std::vector<std::shared_ptr<ProjectColorSetup>> s;
    return s;
}

// Asset names come from scene and asset files: keep them inside their folder.
void CheckName(const std::string& name, const std::string& what) {
    // The ".." test looks anywhere in the name, so "a..b" is refused as well as "..".
    if (name.empty() || name.find_first_of("/\\") != std::string::npos ||
        name.find("..") != std::string::npos)
        throw PaletteError(what + " name \"" + name + "\" is not a plain name");
}

nlohmann::json ReadFile(const fs::path& file) {
    std::ifstream in(file);
    if (!in) throw PaletteError(file.generic_string() + ": cannot be read");
    try {
        return nlohmann::json::parse(in);
    } catch (const nlohmann::json::parse_error& e) {
        throw PaletteError(file.generic_string() + ": not valid JSON (" + e.what() + ")");
    }
}

// Unknown members are errors, so a misspelt "colorId" is reported instead of being read as a
// missing one. A new member in a file format has to be added to its caller's list too.
void CheckMembers(const nlohmann::json& doc, const std::string& where,
                  std::initializer_list<std::string_view> known) {
    if (!doc.is_object())
        throw PaletteError(where + ": expected a JSON object, got " + engine::KindName(doc));
    for (const auto& [key, value] : doc.items())
        if (std::find(known.begin(), known.end(), key) == known.end())
            throw PaletteError(where + ": unknown member \"" + key + "\"");
}

engine::Color ReadColor(const nlohmann::json& j, const std::string& where) {
    if (!j.is_array() || (j.size() != 3 && j.size() != 4))
        throw PaletteError(where + ": expected [r, g, b] or [r, g, b, a], got " + j.dump());
    for (const auto& c : j)
        if (!c.is_number()) throw PaletteError(where + ": expected numbers, got " + j.dump());
    // Three numbers mean an opaque colour: [1, 0, 0] becomes (1, 0, 0, 1).
    return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>(),
            j.size() == 4 ? j[3].get<float>() : 1.0f};
}

// A missing key gives the fallback, but a key that is present with the wrong kind of value throws,
// null included. Callers for which null means "none" therefore test for it before calling.
template <class T>
T Get(const nlohmann::json& doc, const char* key, const std::string& where, T fallback) {
    if (!doc.contains(key)) return fallback;
    const auto& j = doc[key];
    // bool has to be tested first: it is an arithmetic type too, and would otherwise be required
    // to be a JSON number.
    if constexpr (std::is_same_v<T, bool>) {
        if (!j.is_boolean())
            throw PaletteError(where + ": \"" + key + "\" must be true or false, got " + j.dump());
    } else if constexpr (std::is_arithmetic_v<T>) {
        if (!j.is_number()) throw PaletteError(where + ": \"" + key + "\" must be a number, got " + j.dump());
    } else {
        if (!j.is_string()) throw PaletteError(where + ": \"" + key + "\" must be a name, got " + j.dump());
    }
    return j.get<T>();
}

}  // namespace

// ---- ColorPaletteSettings ---------------------------------------------------------------------

std::shared_ptr<ColorPaletteSettings> ColorPaletteSettings::FromJson(const nlohmann::json& doc,
                                                                     const std::string& name,
                                                                     const std::string& where) {
    CheckMembers(doc, where, {"colorIds"});
    auto s = std::make_shared<ColorPaletteSettings>();
    s->name = name;
    // A file without "colorIds" is valid and gives an empty list.
    if (doc.contains("colorIds")) {
        const auto& ids = doc["colorIds"];
        if (!ids.is_array())
            throw PaletteError(where + ": \"colorIds\" must be a list of names, got " + ids.dump());
        for (const auto& id : ids) {
            if (!id.is_string())
                throw PaletteError(where + ": \"colorIds\" holds " + id.dump() + ", not a name");
            s->colorIds.push_back(id.get<std::string>());
        }
    }
    return s;
}

std::shared_ptr<ColorPaletteSettings> ColorPaletteSettings::Load(const std::string& name) {
    CheckName(name, "colour id list");
    auto& store = SettingsStore();
    if (auto it = store.find(name); it != store.end()) return it->second;
    const fs::path file = engine::Paths::AssetsPath() / "Palettes" / "Settings" / (name + ".json");
    auto s = FromJson(ReadFile(file), name, file.generic_string());
    // Stored only once reading has succeeded, so a failed load leaves no entry and the next call
    // reads the file again.
    store[name] = s;
    return s;
}

// ---- ColorPalette ------------------------------------------------------------------------------

void ColorPalette::Init() {
    // Old entries go even when there is no id list, which leaves the palette empty.
    colorProperties.clear();
    if (!settings) return;
    for (const auto& id : settings->colorIds) colorProperties.emplace_back(id, kBlack);
}

// Matching is by position, not by name. With entries Floor=red, Wall=blue and ids Ground, Wall,
// Sky, the result is Ground=red, Wall=blue, Sky=black. Taking an id out of the middle moves
// colours: A, B, C cut to A, C gives C the colour B had. Without an id list the entries stay as
// they are.
void ColorPalette::UpdatePropertiesIfSettingsChanged() {
    if (!settings) return;
    const auto& ids = settings->colorIds;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i < colorProperties.size())
            colorProperties[i].colorId = ids[i];  // a renamed id keeps its colour
        else
            colorProperties.emplace_back(ids[i], kBlack);
    }
    if (colorProperties.size() > ids.size()) colorProperties.resize(ids.size());
}

// The colours applied are those of the setup's active palette, which need not be this one.
void ColorPalette::UpdateColorsInScene() {
    _projectColorSetup = ProjectColorSetup::Find();
    if (_projectColorSetup) _projectColorSetup->UpdateSceneMaterialColors();
}

// The pointer refers into colorProperties, so it is valid only until that vector is changed or the
// palette is destroyed. With duplicate ids, later entries are never returned.
const ColorProperty* ColorPalette::Find(std::string_view colorId) const {
    for (const auto& p : colorProperties)
        if (p.colorId == colorId) return &p;
    return nullptr;
}

std::shared_ptr<ColorPalette> ColorPalette::FromJson(const nlohmann::json& doc, const std::string& name,
                                                     const std::string& where) {
    CheckMembers(doc, where, {"settings", "colorProperties"});
    auto p = std::make_shared<ColorPalette>();
    p->name = name;
    if (doc.contains("settings") && !doc["settings"].is_null()) {
        const std::string settings = Get<std::string>(doc, "settings", where, {});
        try {
            // A broken id list makes the palette fail as well. The rethrown message starts with
            // the palette's file, followed by the cause in the id list.
            p->settings = ColorPaletteSettings::Load(settings);
        } catch (const PaletteError& e) {
            throw PaletteError(where + ": \"settings\": " + e.what());
        }
    }
    if (doc.contains("colorProperties")) {
        const auto& list = doc["colorProperties"];
        if (!list.is_array())
            throw PaletteError(where + ": \"colorProperties\" must be a list, got " + list.dump());
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string at = where + ": colorProperties[" + std::to_string(i) + "]";
            const auto& e = list[i];
            CheckMembers(e, at, {"colorId", "color"});
            if (!e.contains("colorId") || !e["colorId"].is_string())
                throw PaletteError(at + ": needs \"colorId\", a name");
            // Ids are taken as written and not compared with the id list; an entry without "color"
            // is opaque black.
            p->colorProperties.emplace_back(
                e["colorId"].get<std::string>(),
                e.contains("color") ? ReadColor(e["color"], at + ": \"color\"") : kBlack);
        }
    }
    return p;
}

std::shared_ptr<ColorPalette> ColorPalette::Load(const std::string& name) {
    CheckName(name, "palette");
    auto& store = PaletteStore();
    // Palettes registered by Add are found here too, without a file. Callers share one object, so
    // a change to it is seen by all who hold it.
    if (auto it = store.find(name); it != store.end()) return it->second;
    const fs::path file = engine::Paths::AssetsPath() / "Palettes" / (name + ".json");
    auto p = FromJson(ReadFile(file), name, file.generic_string());
    store[name] = p;
    return p;
}

void ColorPalette::Add(std::shared_ptr<ColorPalette> palette) {
    // std::move is only a cast here; the pointer is emptied inside the assignment, after
    // palette->name has given the key. An existing palette of that name is replaced in the store,
    // while its holders keep the old object.
    if (palette) PaletteStore()[palette->name] = std::move(palette);
}

void ClearPaletteAssets() {
    SettingsStore().clear();
    PaletteStore().clear();
    SetupStore().clear();
    // The cached instance is weak, but a palette's _projectColorSetup can keep a setup alive after
    // the store is cleared. Without this reset, Instance() could go on returning the old setup.
    ProjectColorSetup::ResetInstance();
}

// ---- ProjectColorSetup -------------------------------------------------------------------------

void ProjectColorSetup::UpdateSceneMaterialColors() {
    std::vector<RendererPaletteBase*> setters;
    engine::SceneManager::FindObjectsOfType(setters);
    for (RendererPaletteBase* s : setters) s->SetPaletteColor();
}

void ProjectColorSetup::Add(std::shared_ptr<ProjectColorSetup> setup) {
    if (setup) SetupStore().push_back(std::move(setup));
}

// Returns a copy of the list, so setups added later do not show up in it; the setups themselves
// are shared.
std::vector<std::shared_ptr<ProjectColorSetup>> ProjectColorSetup::Loaded() {
    return SetupStore();
}

std::shared_ptr<ProjectColorSetup> ProjectColorSetup::FromJson(const nlohmann::json& doc,
                                                               const std::string& name,
                                                               const std::string& where) {
    CheckMembers(doc, where,
                 {"type", "paletteSettings", "activePalette", "checkContrast", "modifyProperties",
                  "brightness", "saturation", "contrast"});
    auto s = std::make_shared<ProjectColorSetup>();
    s->name = name;
    // Failures in the referenced assets are rethrown with this setup's file in front, so the
    // message shows which setup asked for them.
    try {
        if (doc.contains("paletteSettings") && !doc["paletteSettings"].is_null())
            s->paletteSettings =
                ColorPaletteSettings::Load(Get<std::string>(doc, "paletteSettings", where, {}));
        if (doc.contains("activePalette") && !doc["activePalette"].is_null())
            s->activePalette = ColorPalette::Load(Get<std::string>(doc, "activePalette", where, {}));
    } catch (const PaletteError& e) {
        throw PaletteError(where + ": " + e.what());
    }
    s->checkContrast = Get<bool>(doc, "checkContrast", where, false);
    s->modifyProperties = Get<bool>(doc, "modifyProperties", where, false);
    s->brightness = Get<float>(doc, "brightness", where, 1.0f);
    s->saturation = Get<float>(doc, "saturation", where, 1.0f);
    s->contrast = Get<float>(doc, "contrast", where, 1.0f);
    return s;
}

std::vector<std::shared_ptr<ProjectColorSetup>> ProjectColorSetup::LoadFromResources() {
    const fs::path root = engine::Paths::AssetsPath() / "Resources";
    std::error_code ec;
    // No Resources folder is not an error: the result is an empty list.
    if (!fs::is_directory(root, ec)) return {};
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(root, ec))
        if (e.is_regular_file() && e.path().extension() == ".json") files.push_back(e.path());
    std::sort(files.begin(), files.end());  // a stable order whatever the file system lists
    for (const fs::path& file : files) {
        const std::string where = file.generic_string();
        try {
            const nlohmann::json doc = ReadFile(file);
            // The type is checked before FromJson, because assets of other types have members that
            // CheckMembers would refuse. A file without "type" is passed over silently.
            if (!doc.is_object() || !doc.contains("type") || doc["type"] != kTypeName) continue;
            Add(FromJson(doc, file.stem().string(), where));
        } catch (const PaletteError& e) {
            // a broken setup must not take the game down: report it and look at the others
            engine::Console::Error(e.what());
        }
    }
    // This is the whole store, including setups added by code. Each call appends what it finds,
    // and Instance() calls it only while nothing is loaded.
    return SetupStore();
}

// Instance() has to come first: it is the step that loads from Resources when the store is empty,
// whereas Loaded() only reports what is there.
std::shared_ptr<ProjectColorSetup> ProjectColorSetup::Find() {
    if (auto s = Instance()) return s;
    auto loaded = Loaded();
    return loaded.empty() ? nullptr : loaded.front();
}

}  // namespace com::tamsel::huekeeper

namespace engine {

void FieldCodec<std::shared_ptr<com::tamsel::huekeeper::ColorPalette>>::Read(
    FieldVisitor& v, const std::string& where, const nlohmann::json& j,
    std::shared_ptr<com::tamsel::huekeeper::ColorPalette>& out) {
    if (j.is_null()) {
        out.reset();
        return;
    }
    if (!j.is_string()) v.Fail(where, "expected a palette name or null, got " + KindName(j));
    // A PaletteError carries the asset's file, and Fail adds the field that named it.
    try {
        out = com::tamsel::huekeeper::ColorPalette::Load(j.get<std::string>());
    } catch (const com::tamsel::huekeeper::PaletteError& e) {
        v.Fail(where, e.what());
    }
}

nlohmann::json FieldCodec<std::shared_ptr<com::tamsel::huekeeper::ColorPalette>>::Write(
    FieldVisitor&, const std::shared_ptr<com::tamsel::huekeeper::ColorPalette>& value) {
    // Only the name is written, so a palette made by code must be registered with Add, or have a
    // file, to be read back.
    if (!value) return nullptr;
    return value->name;
}

void FieldCodec<com::tamsel::huekeeper::ColorId>::Read(FieldVisitor& v, const std::string& where,
                                                       const nlohmann::json& j,
                                                       com::tamsel::huekeeper::ColorId& out) {
    // The short form sets only the id; index keeps the value it had.
    if (j.is_string()) {
        out.value = j.get<std::string>();
        return;
    }
    if (!j.is_object() || !j.contains("value") || !j["value"].is_string())
        v.Fail(where, "expected a colour id (a name, or {\"index\", \"value\"}), got " + j.dump());
    out.value = j["value"].get<std::string>();
    // "index" is optional, and leaving it out keeps the old value as well.
    if (j.contains("index")) {
        if (!j["index"].is_number_integer())
            v.Fail(where, "\"index\" must be a whole number, got " + j["index"].dump());
        out.index = j["index"].get<std::int32_t>();
    }
}

nlohmann::json FieldCodec<com::tamsel::huekeeper::ColorId>::Write(
    FieldVisitor&, const com::tamsel::huekeeper::ColorId& value) {
    // A braced list of pairs that each begin with a string becomes a JSON object. The long form is
    // written even for an id read as a plain string: "Ground" comes back as index 0, if that was
    // unchanged, and value "Ground".
    return {{"index", value.index}, {"value", value.value}};
}

}  // namespace engine
