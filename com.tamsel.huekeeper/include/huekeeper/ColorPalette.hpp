#pragma once
// Palettes: designer assets that map colour ids (names) to colours, the id list every palette
// of a project follows, and the project-wide setup that names the active palette.
//
// Files (JSON, loaded as typed assets, each once per process):
//   assets/Palettes/Settings/<Name>.json  {"colorIds": ["Ground", "Wall", ...]}
//   assets/Palettes/<Name>.json           {"settings": "<settings name>",
//                                          "colorProperties": [{"colorId": "Ground", "color": [r, g, b, a]}]}
//   assets/Resources/**/<any>.json        {"type": "com.tamsel.huekeeper.ProjectColorSetup",
//                                          "paletteSettings": "<settings>", "activePalette": "<palette>",
//                                          ...}
// A missing or malformed file raises PaletteError naming the file and what is wrong; nothing
// already loaded is dropped.
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/console.hpp"
#include "engine/math.hpp"
#include "engine/serialize.hpp"

namespace com::tamsel::huekeeper {

class PaletteError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

/// A colour id as a setter names it. `index` is kept for the editor's list; only `value` is read.
struct ColorId {
    std::int32_t index = 0;
    std::string value;
};

struct ColorProperty {
    std::string colorId;
    engine::Color color{0.0f, 0.0f, 0.0f, 1.0f};
    ColorProperty() = default;
    ColorProperty(std::string id, const engine::Color& c) : colorId(std::move(id)), color(c) {}
};

/// The colour ids every palette of a project defines, in display order.
class ColorPaletteSettings {
  public:
    std::string name;
    std::vector<std::string> colorIds;

    /// The asset by name (assets/Palettes/Settings/<name>.json), loaded once.
    static std::shared_ptr<ColorPaletteSettings> Load(const std::string& name);
    /// Reads the JSON form; `where` names the file in errors.
    static std::shared_ptr<ColorPaletteSettings> FromJson(const nlohmann::json& doc, const std::string& name,
                                                          const std::string& where);
};

class ProjectColorSetup;

class ColorPalette {
  public:
    std::string name;
    std::shared_ptr<ProjectColorSetup> _projectColorSetup;  // set by UpdateColorsInScene
    std::shared_ptr<ColorPaletteSettings> settings;
    std::vector<ColorProperty> colorProperties;

    /// One opaque black entry per id of `settings`, in order.
    void Init();
    /// Renames entries to the ids by position, appends black entries for new ids and drops
    /// entries past the last id, so colours follow renames and survive appends.
    void UpdatePropertiesIfSettingsChanged();
    /// Finds the setup and applies its active palette to the loaded scenes.
    void UpdateColorsInScene();

    /// The first colour with that id (exact, case-sensitive), or null.
    const ColorProperty* Find(std::string_view colorId) const;

    /// The asset by name (assets/Palettes/<name>.json), loaded once and shared.
    static std::shared_ptr<ColorPalette> Load(const std::string& name);
    /// Reads the JSON form; `where` names the file in errors.
    static std::shared_ptr<ColorPalette> FromJson(const nlohmann::json& doc, const std::string& name,
                                                  const std::string& where);
    /// Registers a palette made by code so it can be named in scene files.
    static void Add(std::shared_ptr<ColorPalette> palette);
};

/// Forgets every loaded palette, id list and setup, and the cached setup instance (tests, or
/// after the assets folder changed).
void ClearPaletteAssets();

/// The one asset of a type, found among the loaded ones or else loaded from the resources
/// folders, then cached. T provides kTypeName, Loaded() (the loaded assets) and
/// LoadFromResources() (every asset of T under assets/Resources).
template <class T>
class SingletonAsset {
  public:
    static std::shared_ptr<T> Instance() {
        if (auto cached = s_Instance.lock()) return cached;
        std::vector<std::shared_ptr<T>> all = T::Loaded();
        if (all.empty()) all = T::LoadFromResources();
        if (all.empty()) {
            engine::Console::Error("[SingletonAsset] Something is wrong. Can't find the object - " +
                                   std::string(T::kTypeName) + ". Make sure it's on the Resources folder.");
            return nullptr;
        }
        if (all.front()) s_Instance = all.front();
        if (all.size() > 1)
            engine::Console::Error("[SingletonAsset] You have more than 1 object of type - " +
                                   std::string(T::kTypeName) + ". Choosing first.");
        return s_Instance.lock();
    }
    /// Drops the cached instance (the next Instance() looks again).
    static void ResetInstance() { s_Instance.reset(); }

  protected:
    // Weak: an asset that was unloaded reads as gone, as a destroyed one would.
    static inline std::weak_ptr<T> s_Instance;
};

class ProjectColorSetup : public SingletonAsset<ProjectColorSetup> {
  public:
    static constexpr std::string_view kTypeName = "com.tamsel.huekeeper.ProjectColorSetup";

    std::string name;
    std::shared_ptr<ColorPaletteSettings> paletteSettings;
    std::shared_ptr<ColorPalette> activePalette;
    // Stored for the editor's contrast helpers; nothing reads them while the game runs.
    bool checkContrast = false;
    bool modifyProperties = false;
    float brightness = 1.0f;
    float saturation = 1.0f;
    float contrast = 1.0f;

    /// Calls SetPaletteColor on every palette setter of the active objects of the loaded scenes.
    void UpdateSceneMaterialColors();

    /// Registers a setup made by code as loaded (tests, tools).
    static void Add(std::shared_ptr<ProjectColorSetup> setup);
    /// The setups loaded so far, in load order.
    static std::vector<std::shared_ptr<ProjectColorSetup>> Loaded();
    /// Loads every setup file under assets/Resources (files of other types are skipped; a
    /// malformed setup file is reported on the console with its path and skipped).
    static std::vector<std::shared_ptr<ProjectColorSetup>> LoadFromResources();
    /// Reads the JSON form; `where` names the file in errors.
    static std::shared_ptr<ProjectColorSetup> FromJson(const nlohmann::json& doc, const std::string& name,
                                                       const std::string& where);
    /// Instance(), or else the first loaded setup.
    static std::shared_ptr<ProjectColorSetup> Find();
};

}  // namespace com::tamsel::huekeeper

namespace engine {
/// Designer field holding a palette: its asset name (or null).
template <>
struct FieldCodec<std::shared_ptr<com::tamsel::huekeeper::ColorPalette>> {
    static void Read(FieldVisitor& v, const std::string& where, const nlohmann::json& j,
                     std::shared_ptr<com::tamsel::huekeeper::ColorPalette>& out);
    static nlohmann::json Write(FieldVisitor&,
                                const std::shared_ptr<com::tamsel::huekeeper::ColorPalette>& value);
};
/// A colour id field: {"index": 0, "value": "Ground"}, or just the id as a string.
template <>
struct FieldCodec<com::tamsel::huekeeper::ColorId> {
    static void Read(FieldVisitor& v, const std::string& where, const nlohmann::json& j,
                     com::tamsel::huekeeper::ColorId& out);
    static nlohmann::json Write(FieldVisitor&, const com::tamsel::huekeeper::ColorId& value);
};
}  // namespace engine
