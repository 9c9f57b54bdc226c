#pragma once
// Materials: named colour, float and texture properties plus a shader kind. A material asset
// lives in assets/Materials/<Name>.json (format in docs/render.md) and is loaded once; every
// renderer naming it shares that one object, so changing it changes them all. A renderer
// that asks for its own material gets a copy (an instance) that only it uses. Property
// blocks override values per renderer without making an instance.
//
// Property names are interned to small integer ids (PropertyId) so lookups on the draw path
// compare integers and never allocate.
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.hpp"
#include "engine/serialize.hpp"

namespace engine {

/// How the renderer draws a material: lit and unlit are opaque; transparent is alpha-blended
/// and additive adds its colour; both of those are drawn after the opaque ones, back to front.
enum class ShaderKind { Lit, Unlit, Transparent, Additive };

/// True for the kinds drawn in the blended pass.
inline bool IsBlended(ShaderKind k) {
    return k == ShaderKind::Transparent || k == ShaderKind::Additive;
}

/// The id of a property name ("_Color" -> a small integer); the same name always gives the same id.
int PropertyId(std::string_view name);
/// The name behind an id (empty for an unknown id).
const std::string& PropertyName(int id);

/// A material load error: names the file and what is wrong.
class MaterialError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class Material {
  public:
    struct ColorProperty {
        int id;
        Color value;
    };
    struct FloatProperty {
        int id;
        float value;
    };
    struct TextureProperty {
        int id;
        std::string texture;  // texture asset name; empty = no texture
    };

    /// An empty lit material named "Material".
    Material() = default;
    /// An empty material with a name and shader kind.
    explicit Material(std::string name, ShaderKind shader = ShaderKind::Lit)
        : name_(std::move(name)), shader_(shader) {}

    /// The asset name ("Ghost"); an instance is named "Ghost (Instance)".
    const std::string& Name() const { return name_; }
    /// Renames the material.
    void SetName(std::string name) { name_ = std::move(name); }
    /// How the material is drawn.
    ShaderKind Shader() const { return shader_; }
    /// Changes how the material is drawn.
    void SetShader(ShaderKind kind) { shader_ = kind; }
    /// Draw order inside its pass (lower first); opaque default 2000, blended 3000.
    int RenderQueue() const;
    /// Sets the draw order inside its pass (-1: the kind's default).
    void SetRenderQueue(int queue) { renderQueue_ = queue; }
    /// True for a per-renderer copy.
    bool IsInstance() const { return instance_; }

    /// True when the material has a property of that name (of any kind).
    bool HasProperty(std::string_view name) const { return HasProperty(PropertyId(name)); }
    /// The same by property id.
    bool HasProperty(int id) const;

    /// Colour property; clear black (0,0,0,0) when it has none.
    Color GetColor(std::string_view name = "_Color") const { return GetColor(PropertyId(name)); }
    /// The same by property id.
    Color GetColor(int id) const;
    /// Sets (or adds) a colour property.
    void SetColor(std::string_view name, const Color& c) { SetColor(PropertyId(name), c); }
    /// The same by property id.
    void SetColor(int id, const Color& c);
    /// Shortcut for "_Color".
    Color MainColor() const { return GetColor(ColorId()); }
    /// Sets "_Color".
    void SetMainColor(const Color& c) { SetColor(ColorId(), c); }

    /// Float property; 0 when it has none.
    float GetFloat(std::string_view name) const { return GetFloat(PropertyId(name)); }
    /// The same by property id.
    float GetFloat(int id) const;
    /// Sets (or adds) a float property.
    void SetFloat(std::string_view name, float v) { SetFloat(PropertyId(name), v); }
    /// The same by property id.
    void SetFloat(int id, float v);

    /// Texture property (a texture asset name); empty when none.
    const std::string& GetTexture(std::string_view name) const { return GetTexture(PropertyId(name)); }
    /// The same by property id.
    const std::string& GetTexture(int id) const;
    /// Sets (or adds) a texture property; an empty name removes the texture but keeps the slot.
    void SetTexture(std::string_view name, std::string texture) {
        SetTexture(PropertyId(name), std::move(texture));
    }
    /// The same by property id.
    void SetTexture(int id, std::string texture);

    /// Every colour property, in the order they were added.
    const std::vector<ColorProperty>& Colors() const { return colors_; }
    /// Every float property, in the order they were added.
    const std::vector<FloatProperty>& Floats() const { return floats_; }
    /// Every texture property, in the order they were added.
    const std::vector<TextureProperty>& Textures() const { return textures_; }

    /// A per-renderer copy of this material (same values, its own storage).
    std::shared_ptr<Material> Instantiate() const;
    /// The asset this instance was copied from (itself for an asset).
    const std::string& SourceName() const { return sourceName_.empty() ? name_ : sourceName_; }

    /// Reads a material from its JSON form; `where` names the file in error messages.
    static std::shared_ptr<Material> FromJson(const nlohmann::json& doc, const std::string& name,
                                              const std::string& where);
    /// The JSON form (the same format the asset files use).
    nlohmann::json ToJson() const;

    /// Id of "_Color".
    static int ColorId();

  private:
    std::string name_ = "Material";
    std::string sourceName_;
    ShaderKind shader_ = ShaderKind::Lit;
    int renderQueue_ = -1;
    bool instance_ = false;
    std::vector<ColorProperty> colors_;
    std::vector<FloatProperty> floats_;
    std::vector<TextureProperty> textures_;
};

/// The material assets of assets/Materials/, each loaded once and shared.
class Materials {
  public:
    /// The shared asset by name; loads assets/Materials/<name>.json on first use.
    /// Throws MaterialError naming the file when it is missing or malformed.
    static std::shared_ptr<Material> Load(const std::string& name);
    /// The asset when it is loaded or loadable; null (and an error line naming the file) otherwise.
    static std::shared_ptr<Material> TryLoad(const std::string& name);
    /// Registers a material made by code under its name (tests, generated materials).
    static void Add(std::shared_ptr<Material> material);
    /// Forgets every loaded asset (after the assets folder changed; tests).
    static void Clear();
    /// The engine's fallback: lit white, used for renderers without a material.
    static const std::shared_ptr<Material>& Default();
};

/// Per-renderer overrides read on top of the material without copying it.
class MaterialPropertyBlock {
  public:
    /// True when the block overrides nothing.
    bool IsEmpty() const { return colors_.empty() && floats_.empty() && textures_.empty(); }
    /// Removes every override.
    void Clear();

    /// Overrides a colour (by name).
    void SetColor(std::string_view name, const Color& c) { SetColor(PropertyId(name), c); }
    /// Overrides a colour (by property id).
    void SetColor(int id, const Color& c);
    /// Overrides a float (by name).
    void SetFloat(std::string_view name, float v) { SetFloat(PropertyId(name), v); }
    /// Overrides a float (by property id).
    void SetFloat(int id, float v);
    /// Overrides a texture (by name); an empty name draws without a texture.
    void SetTexture(std::string_view name, std::string texture) {
        SetTexture(PropertyId(name), std::move(texture));
    }
    /// Overrides a texture (by property id).
    void SetTexture(int id, std::string texture);

    /// True when the block overrides that colour.
    bool HasColor(int id) const;
    /// True when the block overrides that float.
    bool HasFloat(int id) const;
    /// True when the block overrides that texture.
    bool HasTexture(int id) const;
    /// The override, or `fallback` when the block has none.
    Color GetColor(int id, const Color& fallback = {}) const;
    /// The float override, or `fallback`.
    float GetFloat(int id, float fallback = 0.0f) const;
    /// The texture override, or null.
    const std::string* GetTexture(int id) const;
    /// Colour override by name (clear black when none).
    Color GetColor(std::string_view name) const { return GetColor(PropertyId(name)); }
    /// Float override by name (0 when none).
    float GetFloat(std::string_view name) const { return GetFloat(PropertyId(name)); }

    /// The colour overrides.
    const std::vector<Material::ColorProperty>& Colors() const { return colors_; }
    /// The float overrides.
    const std::vector<Material::FloatProperty>& Floats() const { return floats_; }
    /// The texture overrides.
    const std::vector<Material::TextureProperty>& Textures() const { return textures_; }

  private:
    std::vector<Material::ColorProperty> colors_;
    std::vector<Material::FloatProperty> floats_;
    std::vector<Material::TextureProperty> textures_;
};

/// Scene-wide look: the sky (a colour, or a sky material whose "_SkyColor1" / "_SkyColor2"
/// give the top and horizon colours), ambient light. Fog is not supported and always off.
class RenderSettings {
  public:
    /// The sky colour used when no sky material is set (and the clear colour of the frame).
    static Color SkyColor() { return skyColor_; }
    /// Sets the sky colour.
    static void SetSkyColor(const Color& c) { skyColor_ = c; }
    /// Ambient light colour added to lit materials.
    static Color AmbientLight() { return ambient_; }
    /// Sets the ambient light colour.
    static void SetAmbientLight(const Color& c) { ambient_ = c; }
    /// The scene's sky material (shared asset; changes to it show at once), or null.
    static const std::shared_ptr<Material>& Skybox() { return skybox_; }
    /// Installs a sky material (null: plain sky colour).
    static void SetSkybox(std::shared_ptr<Material> material) { skybox_ = std::move(material); }
    /// Always false: the renderer has no fog.
    static bool Fog() { return false; }
    /// Back to the defaults (engine start, tests).
    static void Reset();

  private:
    static inline Color skyColor_{0.19f, 0.30f, 0.47f, 1.0f};
    static inline Color ambient_{0.21f, 0.23f, 0.26f, 1.0f};
    static inline std::shared_ptr<Material> skybox_;
};

/// Designer field holding a material asset: the asset name as a string (or null for none).
template <>
struct FieldCodec<std::shared_ptr<Material>> {
    /// Loads the named asset; a missing or bad file fails the field with the file named.
    static void Read(FieldVisitor& v, const std::string& where, const nlohmann::json& j,
                     std::shared_ptr<Material>& out);
    /// Writes the asset name (an instance writes the asset it was copied from).
    static nlohmann::json Write(FieldVisitor&, const std::shared_ptr<Material>& value);
};

}  // namespace engine

WF_ENUM_NAMES(engine::ShaderKind, {"Lit", engine::ShaderKind::Lit}, {"Unlit", engine::ShaderKind::Unlit},
              {"Transparent", engine::ShaderKind::Transparent}, {"Additive", engine::ShaderKind::Additive});
