#pragma once
// The options page of the debug panel: one process-wide container of designer buttons and
// read-only values, grouped by category and ordered by sort priority within a category.
//
//   "Analytics Utils" (2)       SendGameStartEvent, SendGameCompletedEvent, SendGameFailedEvent,
//                               SendCustomEvent, SendCustomEventWithValue
//   "Framework Lite Utils" (1)  RemoveAllSavedData
//   "Framework Lite Utils" (0)  VersionNumber, BuildNumber
//
// Neither the analytics manager nor the save store belongs to this page: both are handed in
// (or found through the service locator) and held so that they are never reached once their
// owner is gone. The manager is cleared by its owner's dispose step; the store is held weakly.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Corvane/Analytics/AnalyticsManager.hpp"
#include "Corvane/Lite/Utils/ISaveSystem.hpp"

namespace Tamsel {

class DebugOptions {
  public:
    /// The page's title in the debug panel.
    static constexpr const char* kPageTitle = "Options";

    /// The one instance, made on first use.
    static DebugOptions& Current();
    /// Registers Current() as the "Options" page of the debug panel (once; again only if the
    /// panel lost it). Returns the page id.
    static int OnStartup();

    /// Stores the manager the analytics buttons report to (null forgets it).
    static void AddAnalyticsDependencies(Corvane::Analytics::AnalyticsManager* analyticsManager);
    /// Forgets the manager if it is this one (its owner is going away).
    static void RemoveAnalyticsDependencies(const Corvane::Analytics::AnalyticsManager* analyticsManager);
    /// Stores the save store RemoveAllSavedData erases. Held weakly: once its owner drops it,
    /// the page looks it up again.
    static void AddFrameworkLiteDependencies(
        const std::shared_ptr<Corvane::Lite::Utils::ISaveSystem>& saveSystem);

    // ---- "Analytics Utils": without a manager each logs a warning and sends nothing ----
    /// OnGameStarted with level "0".
    void SendGameStartEvent();
    /// OnGameCompleted with score 100 and level "0".
    void SendGameCompletedEvent();
    /// OnGameFailed with level "0" and no score.
    void SendGameFailedEvent();
    /// OnCustomEvent "Analytics:TestEvent".
    void SendCustomEvent();
    /// OnCustomEvent "Analytics:TestEvent:Value" with value 300.
    void SendCustomEventWithValue();

    // ---- "Framework Lite Utils" ----
    /// Erases every key of the save store (the stored one, else the one the service locator
    /// has, which is then stored); without any, warns "Save system not found".
    void RemoveAllSavedData();
    /// The application's version, read each time.
    std::string VersionNumber() const;
    /// The build number of the build-number asset, read each time.
    std::int32_t BuildNumber() const;

    /// Tells the panel (and any other listener) that a shown value changed.
    using PropertyChangedHandler = std::function<void(const std::string& propertyName)>;
    /// Adds a listener; returns an id for RemovePropertyChanged.
    int AddPropertyChanged(PropertyChangedHandler handler);
    void RemovePropertyChanged(int id);
    void OnPropertyChanged(const std::string& propertyName);

  private:
    DebugOptions() = default;
    Corvane::Analytics::AnalyticsManager* Analytics() const;

    static inline Corvane::Analytics::AnalyticsManager* _analyticsManager = nullptr;
    static inline std::weak_ptr<Corvane::Lite::Utils::ISaveSystem> _saveSystem;
    std::vector<std::pair<int, PropertyChangedHandler>> _propertyChanged;
    int _nextHandlerId = 1;
};

/// Registers the page with the debug panel, hooks the project's installer so that the page
/// reaches the project's analytics manager for as long as the project context lives, and
/// registers the TraceProbe component with the scene loader.
void RegisterDebugOptions();

}  // namespace Tamsel
