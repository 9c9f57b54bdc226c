/*
 * Keeps one shared build number, read from a JSON resource on the first call to Instance and held
 * until UnloadInstance. A missing file or member gives build 0 without an error, while unreadable
 * or malformed content is reported to the console and also gives 0, so callers get a usable object
 * in these cases.
 */
#include "Corvane/Lite/Utils/BuildNumberContainer.hpp"

#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "engine/console.hpp"
#include "engine/paths.hpp"

namespace Corvane::Lite::Utils {
namespace {
constexpr const char* kResourcePath = "Corvane/BuildNumber";
constexpr const char* kBuildNumberMember = "_buildNumber";

void Malformed(const std::string& file, const std::string& problem) {
    engine::Console::Error("CORVANE LITE: Build number container " + file + " is malformed: " + problem +
                           ". Using build number 0.");
}
}  // namespace

const BuildNumberContainer& BuildNumberContainer::Instance() {
    if (!_instance) _instance = GetOrCreateInstance();
    return *_instance;
}

// Destroys the shared object, so references obtained earlier from Instance dangle. The next
// Instance call reads the file again.
void BuildNumberContainer::UnloadInstance() {
    _instance.reset();
}

std::unique_ptr<BuildNumberContainer> BuildNumberContainer::GetOrCreateInstance() {
    auto asset = std::make_unique<BuildNumberContainer>();
    const auto file = engine::Paths::Resource(kResourcePath);
    if (!file) {
        engine::Console::Log("CORVANE LITE: There's no build number container. Creating a new one.");
        return asset;
    }
    const auto fallback = [&](const std::string& problem) {
        Malformed(file->string(), problem);
        return std::make_unique<BuildNumberContainer>();
    };
    std::ifstream in(*file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // Tests the input stream rather than text: copying an empty file sets the fail bit on text
    // alone, and that case is then reported as invalid JSON.
    if (!in) return fallback("the file cannot be read");
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(text.str());
    } catch (const nlohmann::json::exception& e) {
        return fallback(std::string("not valid JSON (") + e.what() + ")");
    }
    if (!doc.is_object()) return fallback("the top level is not a JSON object");
    const auto it = doc.find(kBuildNumberMember);
    if (it == doc.end()) return asset;  // a new asset: build 0
    // The unsigned case is compared as uint64 first, because 18446744073709551615 read as int64
    // would become -1 and pass. A value such as 5.0 is a float and is refused.
    const bool fits =
        it->is_number_integer() &&
        (it->is_number_unsigned()
             ? it->get<std::uint64_t>() <= std::uint64_t{std::numeric_limits<std::int32_t>::max()}
             : it->get<std::int64_t>() >= std::numeric_limits<std::int32_t>::min() &&
                   it->get<std::int64_t>() <= std::numeric_limits<std::int32_t>::max());
    if (!fits)
        return fallback(std::string("\"") + kBuildNumberMember + "\" is not a 32-bit whole number, got " +
                        it->dump());
    asset->_buildNumber = static_cast<std::int32_t>(it->get<std::int64_t>());
    return asset;
}

}  // namespace Corvane::Lite::Utils
