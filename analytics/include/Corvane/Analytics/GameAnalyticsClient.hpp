#pragma once
// Our stand-in for the GameAnalytics client library: its scene component and the operations
// the GameAnalytics wrapper uses. Each call is kept in the outbox
// "analytics-gameanalytics.jsonl" and reported to the run trace ("analytics",
// "gameanalytics.<operation>"). The game and secret keys stay in the analytics settings; they
// are never written to the outbox, the trace or the console.
#include <cstdint>
#include <optional>
#include <string>

#include "Corvane/Analytics/AnalyticsOutbox.hpp"
#include "Corvane/Analytics/GAProgression.hpp"
#include "engine/object.hpp"
#include "engine/serialize.hpp"

namespace Corvane::Analytics::Services {

/// The client library's component; the wrapper makes sure one object named "GameAnalytics"
/// carries it.
class GameAnalyticsComponent final : public engine::Component {
  public:
    WF_COMPONENT("Corvane::Analytics::Services::GameAnalyticsComponent")
};

class GameAnalyticsClient {
  public:
    static constexpr const char* kOutboxFileName = "analytics-gameanalytics.jsonl";

    /// A client with its own state, writing to the outbox file given.
    explicit GameAnalyticsClient(std::string outboxFileName = kOutboxFileName);
    GameAnalyticsClient(const GameAnalyticsClient&) = delete;
    GameAnalyticsClient& operator=(const GameAnalyticsClient&) = delete;

    /// The process-wide client the game's wrapper uses.
    static GameAnalyticsClient& Shared();

    /// Sets the custom user identifier sent with later events. False when not kept.
    bool SetCustomId(const std::optional<std::string>& customId);
    /// Starts the client. False when the call could not be kept.
    bool Initialize();
    /// SetCustomId then Initialize, both lines kept with one append and one sync of the outbox
    /// (a start of the game pays for one disk flush instead of two). The same lines, traces and
    /// state as the two calls; the difference is that both are kept or neither is. False when
    /// not kept.
    bool StartSession(const std::optional<std::string>& customId);
    /// True after Initialize() or StartSession().
    bool IsInitialized() const { return _initialized; }
    /// A progression event without a score. False when not kept.
    bool AddProgressionEvent(GAProgression status, const std::string& progression01);
    /// A progression event with a score. False when not kept.
    bool AddProgressionEvent(GAProgression status, const std::string& progression01, std::int32_t score);
    /// A design event without a value. False when not kept.
    bool AddDesignEvent(const std::optional<std::string>& eventId);
    /// A design event with a value. False when not kept.
    bool AddDesignEvent(const std::optional<std::string>& eventId, float eventValue);

    /// The outbox this client writes to.
    AnalyticsOutbox& Outbox() { return _outbox; }

  private:
    bool Keep(const char* operation, const nlohmann::ordered_json& line, nlohmann::json traceFields);
    void Traced(const char* operation, nlohmann::json traceFields, bool stored);
    bool Progression(GAProgression status, const std::string& progression01,
                     std::optional<std::int32_t> score);

    AnalyticsOutbox _outbox;
    bool _initialized = false;
};

}  // namespace Corvane::Analytics::Services
