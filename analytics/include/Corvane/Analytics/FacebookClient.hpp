#pragma once
// Our stand-in for the Facebook client library: the four operations the Facebook wrapper uses.
// Each call is kept in the outbox "analytics-facebook.jsonl" and reported to the run trace
// ("analytics", "facebook.<operation>"). Initialisation completes on a later frame (the next
// engine::rx::MainThread::Update) through the callback it was given.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Corvane/Analytics/AnalyticsOutbox.hpp"
#include "Corvane/Analytics/IFacebookAnalyticsWrapper.hpp"

namespace Corvane::Analytics::Services {

class FacebookClient {
  public:
    static constexpr const char* kOutboxFileName = "analytics-facebook.jsonl";

    /// A client with its own state, writing to the outbox file given.
    explicit FacebookClient(std::string outboxFileName = kOutboxFileName);
    FacebookClient(const FacebookClient&) = delete;
    FacebookClient& operator=(const FacebookClient&) = delete;

    /// The process-wide client the game's wrapper uses.
    static FacebookClient& Shared();

    /// True once an initialisation has completed.
    bool IsInitialized() const;
    /// Starts initialisation; `onInitComplete` runs on the next frame, once initialised.
    /// Returns false when the call could not be kept in the outbox.
    bool Init(std::function<void()> onInitComplete);
    /// Reports an app activation. False when the call could not be kept.
    bool ActivateApp();
    /// Logs an app event with an optional value to sum and its parameters, in order. False
    /// when the call could not be kept.
    bool LogAppEvent(const std::optional<std::string>& logEvent, std::optional<float> valueToSum,
                     const FacebookParameters& parameters);

    /// The outbox this client writes to.
    AnalyticsOutbox& Outbox() { return _outbox; }

  private:
    struct State {
        bool initialized = false;
    };
    bool Keep(const char* operation, const nlohmann::ordered_json& line, nlohmann::json traceFields);

    AnalyticsOutbox _outbox;
    std::shared_ptr<State> _state = std::make_shared<State>();
};

}  // namespace Corvane::Analytics::Services
