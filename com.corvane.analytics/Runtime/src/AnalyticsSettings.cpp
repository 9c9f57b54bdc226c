/*
 * Loads the analytics keys and switches from a JSON resource, lays environment values over them
 * and hands out the keys per platform. Instance() fills a process-wide cache through
 * GetOrCreateInstance(), which starts from the defaults, replaces them only if FromJson accepts
 * the whole document, and runs ApplyEnvironment last. One member of the wrong type therefore
 * discards every value in the file, not just its own. Unset keys are stored as the "ignore" marker
 * and become empty strings only in the two getters.
 */
#include "Corvane/Analytics/AnalyticsSettings.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>

#include "engine/console.hpp"
#include "engine/paths.hpp"

namespace Corvane::Analytics {
namespace {
// An empty optional means not loaded yet; Instance() and ClearInstance() share this one object.
std::optional<AnalyticsSettings>& Cached() {
    static std::optional<AnalyticsSettings> cached;
    return cached;
}

/// The environment variable's value, or nullopt when it is unset or empty.
std::optional<std::string> Environment(const char* name) {
    const char* value = std::getenv(name);
    // An empty variable counts as unset, so it cannot blank out a key from the file.
    if (!value || !*value) return std::nullopt;
    // Copied at once, because the pointer belongs to the process environment and a later change to
    // that may invalidate it.
    return std::string(value);
}

void ReportMalformed(const std::string& file, const std::string& problem) {
    engine::Console::Error("CORVANE ANALYTICS: Analytics settings " + file + " are malformed: " + problem +
                           ". Using the default settings.");
}

/// Reads a string member into `out`; false (with `problem`) when present with another type.
bool ReadString(const nlohmann::json& json, const char* member, std::string& out, std::string& problem) {
    const auto it = json.find(member);
    // A missing member is no error: `out` keeps what it held, which for a fresh settings object is
    // the "ignore" marker.
    if (it == json.end()) return true;
    if (!it->is_string()) {
        problem = std::string("\"") + member + "\" is not a string";
        return false;
    }
    out = it->get<std::string>();
    return true;
}
}  // namespace

std::optional<AnalyticsSettings> AnalyticsSettings::FromJson(const nlohmann::json& json,
                                                             std::string& problem) {
    // find() on a non-object returns end(), so without this check an array such as [1] would pass
    // as valid settings with every default.
    if (!json.is_object()) {
        problem = "the top level is not a JSON object";
        return std::nullopt;
    }
    AnalyticsSettings settings;
    // Evaluation stops at the first failure, so `problem` names the first bad member in this
    // order.
    if (!ReadString(json, "_gameAnalyticsIosGameKey", settings._gameAnalyticsIosGameKey, problem) ||
        !ReadString(json, "_gameAnalyticsIosSecretKey", settings._gameAnalyticsIosSecretKey, problem) ||
        !ReadString(json, "_gameAnalyticsAndroidGameKey", settings._gameAnalyticsAndroidGameKey, problem) ||
        !ReadString(json, "_gameAnalyticsAndroidSecretKey", settings._gameAnalyticsAndroidSecretKey,
                    problem)) {
        return std::nullopt;
    }
    // Unlike the GameAnalytics keys, this member may be null, which means the same as leaving it
    // out.
    if (const auto it = json.find("_facebookAppId"); it != json.end() && !it->is_null()) {
        if (!it->is_string()) {
            problem = "\"_facebookAppId\" is not a string or null";
            return std::nullopt;
        }
        settings._facebookAppId = it->get<std::string>();
    }
    if (const auto it = json.find("_loggingEnabled"); it != json.end()) {
        // No conversion is made: 1 or "true" in quotes rejects the whole file.
        if (!it->is_boolean()) {
            problem = "\"_loggingEnabled\" is not true or false";
            return std::nullopt;
        }
        settings._loggingEnabled = it->get<bool>();
    }
    return settings;
}

AnalyticsSettings AnalyticsSettings::GetOrCreateInstance() {
    AnalyticsSettings settings;
    const auto file = engine::Paths::Resource(kResourcePath);
    if (!file) {
        // Written whatever the logging switch says: the switch itself lives in the missing file.
        engine::Console::Log("CORVANE ANALYTICS: There's no analytics settings. Creating a new one.");
    } else {
        std::ifstream in(*file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        // Tests `in`, not `text`. A failed open marks `in`, while an empty file marks only `text`,
        // for which no characters were inserted; the empty text then goes to the parser and is
        // reported as not valid JSON.
        if (!in) {
            ReportMalformed(file->string(), "the file cannot be read");
        } else {
            // Two failure paths meet here: parse() throws on bad syntax, while FromJson returns
            // nullopt and fills `problem`. Either way `settings` still holds the defaults.
            try {
                std::string problem;
                if (auto loaded = FromJson(nlohmann::json::parse(text.str()), problem)) {
                    settings = std::move(*loaded);
                } else {
                    ReportMalformed(file->string(), problem);
                }
            } catch (const nlohmann::json::exception& e) {
                ReportMalformed(file->string(), std::string("not valid JSON (") + e.what() + ")");
            }
        }
    }
    // Must stay last: the assignment from the loaded file replaces the whole object and would wipe
    // out earlier overrides.
    settings.ApplyEnvironment();
    return settings;
}

void AnalyticsSettings::ApplyEnvironment() {
    // Only the pair for the build's platform is overridden. With Android as the target,
    // WISPFALL_GA_GAME_KEY lands in `_gameAnalyticsAndroidGameKey` and the iOS keys keep their
    // file values.
    std::string& gameKey = kBuildTargetPlatform == RuntimePlatform::IPhonePlayer
                               ? _gameAnalyticsIosGameKey
                               : _gameAnalyticsAndroidGameKey;
    std::string& secretKey = kBuildTargetPlatform == RuntimePlatform::IPhonePlayer
                                 ? _gameAnalyticsIosSecretKey
                                 : _gameAnalyticsAndroidSecretKey;
    // The value "ignore" works here too: it replaces the file's key, and the getter then reports
    // the key as unset.
    if (auto value = Environment("WISPFALL_GA_GAME_KEY")) gameKey = std::move(*value);
    if (auto value = Environment("WISPFALL_GA_SECRET_KEY")) secretKey = std::move(*value);
    if (auto value = Environment("WISPFALL_FB_APP_ID")) _facebookAppId = std::move(*value);
}

const AnalyticsSettings& AnalyticsSettings::Instance() {
    auto& cached = Cached();
    // Loads once; later changes to the file or the environment go unseen until ClearInstance()
    // runs.
    if (!cached) cached = GetOrCreateInstance();
    return *cached;
}

void AnalyticsSettings::ClearInstance() {
    // Destroys the cached object, so a reference obtained earlier from Instance() must not be used
    // afterwards.
    Cached().reset();
}

namespace {
// The match is exact and case-sensitive: "ignore" gives an empty string, while "Ignore" would be
// returned as a key.
std::string KeyOrEmpty(const std::string& key) {
    return key == AnalyticsSettings::kIgnoreKey ? std::string() : key;
}
}  // namespace

std::string AnalyticsSettings::GetGameKey(RuntimePlatform platform) const {
    switch (platform) {
        case RuntimePlatform::Android:
            return KeyOrEmpty(_gameAnalyticsAndroidGameKey);
        case RuntimePlatform::IPhonePlayer:
            return KeyOrEmpty(_gameAnalyticsIosGameKey);
        // Leads to the empty result below, which makes AnalyticsManager leave out the
        // GameAnalytics provider.
        case RuntimePlatform::Other:
            break;
    }
    return {};
}

// Must pick the same platform's member as GetGameKey, since AnalyticsManager passes one platform
// to both and uses the results as a pair.
std::string AnalyticsSettings::GetSecretKey(RuntimePlatform platform) const {
    switch (platform) {
        case RuntimePlatform::Android:
            return KeyOrEmpty(_gameAnalyticsAndroidSecretKey);
        case RuntimePlatform::IPhonePlayer:
            return KeyOrEmpty(_gameAnalyticsIosSecretKey);
        case RuntimePlatform::Other:
            break;
    }
    return {};
}

}  // namespace Corvane::Analytics
