/*
 * Builds the framework settings from an optional JSON resource, starting from the defaults and
 * overwriting the digest key once the value has passed its checks. Each failure is reported and
 * returns the untouched defaults, so loading does not stop the caller. Nothing is cached here:
 * every Load call looks up and reads the file again. SaveSystemJson uses the key for its digests,
 * so changing it makes digests stored under the old key disagree.
 */
#include "Corvane/Lite/Utils/FrameworkSettings.hpp"

#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "engine/console.hpp"
#include "engine/paths.hpp"

namespace Corvane::Lite::Utils {
namespace {
constexpr const char* kResourcePath = "Corvane/FrameworkSettings";
constexpr const char* kDigestKeyMember = "saveDigestKey";

void ReportMalformed(const std::string& file, const std::string& problem) {
    engine::Console::Error("CORVANE LITE: Framework settings " + file + " are malformed: " + problem +
                           ". Using the default settings; the default save digest key is in use.");
}
}  // namespace

FrameworkSettings FrameworkSettings::Load() {
    FrameworkSettings settings;
    const auto file = engine::Paths::Resource(kResourcePath);
    if (!file) {
        // Say so: files saved under another build's key would all read as tampered with.
        engine::Console::Warning(std::string("CORVANE LITE: No framework settings at resource \"") +
                                 kResourcePath + "\"; the default save digest key is in use.");
        return settings;
    }

    std::ifstream in(*file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in) {
        ReportMalformed(file->string(), "the file cannot be read");
        return settings;
    }
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(text.str());
    } catch (const nlohmann::json::exception& e) {
        ReportMalformed(file->string(), std::string("not valid JSON (") + e.what() + ")");
        return settings;
    }
    if (!json.is_object()) {
        ReportMalformed(file->string(), "the top level is not a JSON object");
        return settings;
    }
    // A JSON object without this member is accepted silently and keeps the default key.
    if (const auto it = json.find(kDigestKeyMember); it != json.end()) {
        // is_number_integer is also true for unsigned values, so the second branch excludes them
        // and handles just the negative range. 2147483647 passes the first branch, 2147483648
        // fails both.
        const bool fits =
            (it->is_number_unsigned() &&
             it->get<std::uint64_t>() <= std::uint64_t{std::numeric_limits<std::int32_t>::max()}) ||
            (it->is_number_integer() && !it->is_number_unsigned() &&
             it->get<std::int64_t>() >= std::numeric_limits<std::int32_t>::min() &&
             it->get<std::int64_t>() <= std::numeric_limits<std::int32_t>::max());
        if (!fits) {
            ReportMalformed(file->string(),
                            std::string("\"") + kDigestKeyMember + "\" is not a 32-bit integer");
            return settings;
        }
        // The range check above makes this narrowing lossless.
        settings.saveDigestKey = static_cast<std::int32_t>(it->get<std::int64_t>());
    }
    return settings;
}

}  // namespace Corvane::Lite::Utils
