#pragma once
// Which analytics services this build talks to, read from the resource
// "Corvane/AnalyticsSettings" (assets/Resources/Corvane/AnalyticsSettings.json). The keys are
// issued by the services; a studio enters them in that file or through the environment
// (WISPFALL_GA_GAME_KEY, WISPFALL_GA_SECRET_KEY for the build's target platform,
// WISPFALL_FB_APP_ID), never in code.
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace Corvane::Analytics {

/// The platforms the settings know keys for, plus the rest.
enum class RuntimePlatform { Android, IPhonePlayer, Other };

/// The platform this build is made for; fixed when the build is made.
inline constexpr RuntimePlatform kBuildTargetPlatform = RuntimePlatform::Android;

class AnalyticsSettings {
  public:
    /// Marks a GameAnalytics key that is not set.
    static constexpr const char* kIgnoreKey = "ignore";
    /// Where the settings live among the resources.
    static constexpr const char* kResourcePath = "Corvane/AnalyticsSettings";

    /// Settings with every default: no key, no Facebook identifier, logging off.
    AnalyticsSettings() = default;

    /// The settings of the process, loaded on first use and kept.
    static const AnalyticsSettings& Instance();
    /// Loads the settings resource (uncached). Missing: a log line and the defaults. Malformed:
    /// an error line naming the file and what is wrong, and the defaults. Environment overrides
    /// apply in every case.
    static AnalyticsSettings GetOrCreateInstance();
    /// Reads settings from parsed JSON; nullopt with `problem` filled when a member has the wrong type.
    static std::optional<AnalyticsSettings> FromJson(const nlohmann::json& json, std::string& problem);
    /// Forgets the cached settings so the next Instance() loads again (tests).
    static void ClearInstance();

    /// The Facebook application identifier; nullopt when not set.
    const std::optional<std::string>& FacebookAppId() const { return _facebookAppId; }
    /// Whether the framework writes its log lines.
    bool LoggingEnabled() const { return _loggingEnabled; }
    /// The GameAnalytics game key for a platform; empty when unset ("ignore") or unknown platform.
    std::string GetGameKey(RuntimePlatform platform) const;
    /// The GameAnalytics secret key for a platform; empty when unset ("ignore") or unknown platform.
    std::string GetSecretKey(RuntimePlatform platform) const;

  private:
    void ApplyEnvironment();

    std::string _gameAnalyticsIosGameKey = kIgnoreKey;
    std::string _gameAnalyticsIosSecretKey = kIgnoreKey;
    std::string _gameAnalyticsAndroidGameKey = kIgnoreKey;
    std::string _gameAnalyticsAndroidSecretKey = kIgnoreKey;
    std::optional<std::string> _facebookAppId;
    bool _loggingEnabled = false;
};

}  // namespace Corvane::Analytics
