#pragma once
// The game's bridge to the Facebook client: starts it (again on every focus change, as the
// service wants an activation report each time the app comes back) and sends app events with
// the user identifier first among the parameters.
#include <memory>
#include <optional>
#include <string>

#include "Corvane/Analytics/FacebookClient.hpp"
#include "Corvane/Analytics/IFacebookAnalyticsWrapper.hpp"
#include "engine/rx.hpp"

namespace Corvane::Analytics {

class FacebookAnalyticsWrapper final : public IFacebookAnalyticsWrapper {
  public:
    /// Uses the process-wide Facebook client.
    FacebookAnalyticsWrapper();
    /// Uses the client given (it must outlive this wrapper).
    explicit FacebookAnalyticsWrapper(Services::FacebookClient& client);
    FacebookAnalyticsWrapper(const FacebookAnalyticsWrapper&) = delete;
    FacebookAnalyticsWrapper& operator=(const FacebookAnalyticsWrapper&) = delete;

    /// Keeps the identifier, starts the client and follows application focus from now on.
    void Initialize(const std::optional<std::string>& customUserId) override;
    /// Logs an app event: "custom_user_id" first (when set), then the non-null parameters in order.
    void SendEvent(const std::optional<std::string>& eventName,
                   const std::optional<FacebookParameters>& parameters) override;

    /// True once Initialize() ran.
    bool InitCalled() const { return _state->_initCalled; }
    /// True while a client initialisation is under way.
    bool IsInitializing() const { return _state->_isInitializing; }

  private:
    struct State {
        std::optional<std::string> _customUserId;
        bool _initCalled = false;
        bool _isInitializing = false;
    };
    static void InitialisationStep(Services::FacebookClient& client, const std::shared_ptr<State>& state);

    Services::FacebookClient* _client;
    // Shared with the client's completion callback, which may run after this wrapper is gone.
    std::shared_ptr<State> _state = std::make_shared<State>();
    engine::rx::Disposable _focusSubscription;
};

}  // namespace Corvane::Analytics
