/*
 * Keeps materials as lists of colours, floats and textures keyed by small integer ids, and loads
 * them from JSON files by name. PropertyId hands out the ids that materials and property blocks
 * share. Materials::Load looks in a registry first, then reads the file through Material::FromJson
 * and registers the result, so users of one name share one object. Instantiate gives a separate
 * copy to change. The field codec at the end stores a material in a scene as its name and loads it
 * again through the same registry.
 */
#include "engine/render/material.hpp"

#include <fstream>
#include <map>

#include "engine/console.hpp"
#include "engine/paths.hpp"

namespace engine {

namespace {
// The two members mirror each other: names[ids[n]] is n. The transparent comparison lets a
// string_view be looked up without building a string.
struct PropertyTable {
    std::map<std::string, int, std::less<>> ids;
    std::vector<std::string> names;
};
// Created on first use, so static initialisers in other source files can ask for ids whatever
// order they run in.
PropertyTable& Table() {
    static PropertyTable t;
    return t;
}

// Holds shared ownership, so a registered material lives until Clear or until another takes its
// name.
std::map<std::string, std::shared_ptr<Material>, std::less<>>& Registry() {
    static std::map<std::string, std::shared_ptr<Material>, std::less<>> r;
    return r;
}

// Three numbers leave alpha at 1: [1, 0, 0] is opaque red. Values are not limited to 0..1.
Color ReadColor(const nlohmann::json& j, const std::string& where, const std::string& key) {
    if (!j.is_array() || (j.size() != 3 && j.size() != 4))
        throw MaterialError(where + ": colour \"" + key + "\": expected [r, g, b] or [r, g, b, a], got " +
                            j.dump());
    float c[4] = {0, 0, 0, 1};
    for (std::size_t i = 0; i < j.size(); ++i) {
        if (!j[i].is_number())
            throw MaterialError(where + ": colour \"" + key + "\": expected numbers, got " + j.dump());
        c[i] = j[i].get<float>();
    }
    return {c[0], c[1], c[2], c[3]};
}

// Material names come from scene files and name a file under assets/Materials: only plain
// names are taken, so a name can never reach outside that folder.
bool SafeName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char ch : name)
        if (ch == '/' || ch == '\\' || ch == '\0' || ch == ':') return false;
    // Refuses two dots anywhere, so a name like "a..b" is turned down as well.
    return name.find("..") == std::string::npos;
}
}  // namespace

// Ids count up from 0 in order of first use and may differ between runs, so files must store the
// name and not the id.
int PropertyId(std::string_view name) {
    PropertyTable& t = Table();
    if (auto it = t.ids.find(name); it != t.ids.end()) return it->second;
    const int id = static_cast<int>(t.names.size());
    t.names.emplace_back(name);
    t.ids.emplace(std::string(name), id);
    return id;
}

// An id that was never given out yields an empty string. The reference points into a growing list:
// copy it if new names may be registered before it is used.
const std::string& PropertyName(int id) {
    static const std::string empty;
    const PropertyTable& t = Table();
    return id >= 0 && id < static_cast<int>(t.names.size()) ? t.names[static_cast<std::size_t>(id)] : empty;
}

int Material::ColorId() {
    // Looked up once and then kept, which works because ids don't change while the program runs.
    static const int id = PropertyId("_Color");
    return id;
}

// A negative stored value means "not set", and the queue then follows the shader, with blended
// ones getting the higher number.
int Material::RenderQueue() const {
    if (renderQueue_ >= 0) return renderQueue_;
    return IsBlended(shader_) ? 3000 : 2000;
}

bool Material::HasProperty(int id) const {
    for (const auto& p : colors_)
        if (p.id == id) return true;
    for (const auto& p : floats_)
        if (p.id == id) return true;
    for (const auto& p : textures_)
        if (p.id == id) return true;
    return false;
}

// A missing colour reads as transparent black, the same as one set to that; HasProperty tells them
// apart.
Color Material::GetColor(int id) const {
    for (const auto& p : colors_)
        if (p.id == id) return p.value;
    return {0, 0, 0, 0};
}

// Replaces the entry with this id or appends one, so an id appears at most once in the list.
void Material::SetColor(int id, const Color& c) {
    for (auto& p : colors_)
        if (p.id == id) {
            p.value = c;
            return;
        }
    colors_.push_back({id, c});
}

float Material::GetFloat(int id) const {
    for (const auto& p : floats_)
        if (p.id == id) return p.value;
    return 0.0f;
}

void Material::SetFloat(int id, float v) {
    for (auto& p : floats_)
        if (p.id == id) {
            p.value = v;
            return;
        }
    floats_.push_back({id, v});
}

// Empty both for a missing entry and for one set to no texture.
const std::string& Material::GetTexture(int id) const {
    static const std::string none;
    for (const auto& p : textures_)
        if (p.id == id) return p.texture;
    return none;
}

void Material::SetTexture(int id, std::string texture) {
    for (auto& p : textures_)
        if (p.id == id) {
            p.texture = std::move(texture);
            return;
        }
    textures_.push_back({id, std::move(texture)});
}

// Copies the values, so later changes don't reach the original. The source name is kept beside the
// "(Instance)" name because that is the one the field codec writes.
std::shared_ptr<Material> Material::Instantiate() const {
    auto copy = std::make_shared<Material>(*this);
    copy->sourceName_ = SourceName();
    copy->name_ = SourceName() + " (Instance)";
    copy->instance_ = true;
    return copy;
}

// Throws at the first problem, with the file and member in the message, so a caller never receives
// a half-read material. Members left out keep the constructor's values.
std::shared_ptr<Material> Material::FromJson(const nlohmann::json& doc, const std::string& name,
                                             const std::string& where) {
    if (!doc.is_object())
        throw MaterialError(where + ": expected an object at the top, got " + KindName(doc));
    auto m = std::make_shared<Material>(name);
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        const std::string& key = it.key();
        const nlohmann::json& v = it.value();
        if (key == "shader") {
            bool found = false;
            if (v.is_string())
                for (const auto& [n, kind] : EnumNames<ShaderKind>::List())
                    if (n == v.get<std::string>()) {
                        m->shader_ = kind;
                        found = true;
                    }
            if (!found)
                throw MaterialError(where +
                                    ": \"shader\": expected one of Lit, Unlit, Transparent, Additive, got " +
                                    v.dump());
        } else if (key == "renderQueue") {
            // A number written with a decimal point, such as 2000.0, is refused too.
            if (!v.is_number_integer() || v.get<int>() < 0)
                throw MaterialError(where + ": \"renderQueue\": expected a whole number 0 or above, got " +
                                    v.dump());
            m->renderQueue_ = v.get<int>();
        } else if (key == "colors") {
            if (!v.is_object())
                throw MaterialError(where + ": \"colors\": expected an object of name: [r, g, b, a]");
            for (auto c = v.begin(); c != v.end(); ++c)
                m->SetColor(c.key(), ReadColor(c.value(), where, c.key()));
        } else if (key == "floats") {
            if (!v.is_object())
                throw MaterialError(where + ": \"floats\": expected an object of name: number");
            for (auto f = v.begin(); f != v.end(); ++f) {
                if (!f.value().is_number())
                    throw MaterialError(where + ": float \"" + f.key() + "\": expected a number, got " +
                                        f.value().dump());
                m->SetFloat(f.key(), f.value().get<float>());
            }
        } else if (key == "textures") {
            if (!v.is_object())
                throw MaterialError(where + ": \"textures\": expected an object of name: texture name");
            for (auto t = v.begin(); t != v.end(); ++t) {
                if (!t.value().is_string() && !t.value().is_null())
                    throw MaterialError(where + ": texture \"" + t.key() +
                                        "\": expected a texture name or null, got " + t.value().dump());
                // null becomes an entry with an empty name, so the property still exists and
                // ToJson writes null again.
                m->SetTexture(t.key(), t.value().is_null() ? std::string() : t.value().get<std::string>());
            }
        } else {
            throw MaterialError(where + ": unknown member \"" + key +
                                "\" (known: shader, renderQueue, colors, floats, textures)");
        }
    }
    return m;
}

// Writes the form FromJson reads, with names in place of ids.
nlohmann::json Material::ToJson() const {
    nlohmann::json j;
    for (const auto& [n, kind] : EnumNames<ShaderKind>::List())
        if (kind == shader_) j["shader"] = std::string(n);
    // Left out when not set, so a reloaded material still takes its queue from the shader.
    if (renderQueue_ >= 0) j["renderQueue"] = renderQueue_;
    nlohmann::json colors = nlohmann::json::object(), floats = nlohmann::json::object(),
                   textures = nlohmann::json::object();
    for (const auto& c : colors_) colors[PropertyName(c.id)] = {c.value.r, c.value.g, c.value.b, c.value.a};
    for (const auto& f : floats_) floats[PropertyName(f.id)] = f.value;
    for (const auto& t : textures_)
        textures[PropertyName(t.id)] =
            t.texture.empty() ? nlohmann::json(nullptr) : nlohmann::json(t.texture);
    j["colors"] = colors;
    j["floats"] = floats;
    j["textures"] = textures;
    return j;
}

// Callers share the returned object, so a change through one shows for the others; use Instantiate
// for a private copy.
std::shared_ptr<Material> Materials::Load(const std::string& name) {
    auto& reg = Registry();
    if (auto it = reg.find(name); it != reg.end()) return it->second;
    // Checked after the registry, since the rule matters only when the name becomes a path: "Wood"
    // becomes Materials/Wood.json.
    if (!SafeName(name))
        throw MaterialError("material \"" + name + "\": not a plain asset name (no folders, no \"..\")");
    const std::filesystem::path file = Paths::AssetsPath() / "Materials" / (name + ".json");
    const std::string where = file.string();
    std::ifstream in(file);
    if (!in) throw MaterialError(where + ": material file not found");
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(in);
    } catch (const std::exception& e) {
        throw MaterialError(where + ": not valid JSON: " + e.what());
    }
    auto m = Material::FromJson(doc, name, where);
    // Registered only after a complete read, so a failed load leaves no entry and the next call
    // tries the file again.
    reg[name] = m;
    return m;
}

// Turns a MaterialError into a console message and a null result, which the caller must check;
// other exceptions pass through.
std::shared_ptr<Material> Materials::TryLoad(const std::string& name) {
    try {
        return Load(name);
    } catch (const MaterialError& e) {
        Console::Error(e.what());
        return nullptr;
    }
}

// Replaces a material of the same name for later loads; holders of the old one keep it. Null is
// ignored.
void Materials::Add(std::shared_ptr<Material> material) {
    if (!material) return;
    Registry()[material->Name()] = std::move(material);
}

// Materials still held elsewhere live on, but the next Load of such a name reads the file again
// and gives a different object.
void Materials::Clear() {
    Registry().clear();
}

// Built once and kept outside the registry, so Clear doesn't affect it and Load doesn't find it by
// name.
const std::shared_ptr<Material>& Materials::Default() {
    static const std::shared_ptr<Material> m = [] {
        auto d = std::make_shared<Material>("Default", ShaderKind::Lit);
        d->SetMainColor(Color::white);
        return d;
    }();
    return m;
}

// ---- property blocks ----

void MaterialPropertyBlock::Clear() {
    colors_.clear();
    floats_.clear();
    textures_.clear();
}

// Same replace-or-append rule as Material::SetColor.
void MaterialPropertyBlock::SetColor(int id, const Color& c) {
    for (auto& p : colors_)
        if (p.id == id) {
            p.value = c;
            return;
        }
    colors_.push_back({id, c});
}

void MaterialPropertyBlock::SetFloat(int id, float v) {
    for (auto& p : floats_)
        if (p.id == id) {
            p.value = v;
            return;
        }
    floats_.push_back({id, v});
}

void MaterialPropertyBlock::SetTexture(int id, std::string texture) {
    for (auto& p : textures_)
        if (p.id == id) {
            p.texture = std::move(texture);
            return;
        }
    textures_.push_back({id, std::move(texture)});
}

bool MaterialPropertyBlock::HasColor(int id) const {
    for (const auto& p : colors_)
        if (p.id == id) return true;
    return false;
}
bool MaterialPropertyBlock::HasFloat(int id) const {
    for (const auto& p : floats_)
        if (p.id == id) return true;
    return false;
}
bool MaterialPropertyBlock::HasTexture(int id) const {
    return GetTexture(id) != nullptr;
}

// Unlike a material, a block returns the caller's fallback when it has no entry, so the material's
// own value can be passed in.
Color MaterialPropertyBlock::GetColor(int id, const Color& fallback) const {
    for (const auto& p : colors_)
        if (p.id == id) return p.value;
    return fallback;
}
float MaterialPropertyBlock::GetFloat(int id, float fallback) const {
    for (const auto& p : floats_)
        if (p.id == id) return p.value;
    return fallback;
}
// Null means the block has no entry, while a pointer to an empty string means it sets no texture.
// The pointer is good until the block next changes.
const std::string* MaterialPropertyBlock::GetTexture(int id) const {
    for (const auto& p : textures_)
        if (p.id == id) return &p.texture;
    return nullptr;
}

// Also lets go of the skybox material.
void RenderSettings::Reset() {
    skyColor_ = {0.19f, 0.30f, 0.47f, 1.0f};
    ambient_ = {0.21f, 0.23f, 0.26f, 1.0f};
    skybox_.reset();
}

// null clears the reference. Load errors are passed to the visitor with the field's place, and out
// keeps its old value when Load throws.
void FieldCodec<std::shared_ptr<Material>>::Read(FieldVisitor& v, const std::string& where,
                                                 const nlohmann::json& j, std::shared_ptr<Material>& out) {
    if (j.is_null()) {
        out.reset();
        return;
    }
    if (!j.is_string()) v.Fail(where, "expected a material name or null, got " + KindName(j));
    try {
        out = Materials::Load(j.get<std::string>());
    } catch (const MaterialError& e) {
        v.Fail(where, e.what());
    }
}

nlohmann::json FieldCodec<std::shared_ptr<Material>>::Write(FieldVisitor&,
                                                            const std::shared_ptr<Material>& value) {
    if (!value) return nullptr;
    // An instance is written under its source's name, because "(Instance)" names no file; values
    // changed on the instance are not saved.
    return value->SourceName();
}

}  // namespace engine
