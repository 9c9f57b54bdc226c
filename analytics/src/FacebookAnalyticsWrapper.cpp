#include "Corvane/Analytics/FacebookAnalyticsWrapper.hpp"

#include <algorithm>

#include "Corvane/Analytics/EventStrings.hpp"

namespace Corvane::Analytics {

FacebookAnalyticsWrapper::FacebookAnalyticsWrapper() : _client(&Services::FacebookClient::Shared()) {}

FacebookAnalyticsWrapper::FacebookAnalyticsWrapper(Services::FacebookClient& client) : _client(&client) {}

void FacebookAnalyticsWrapper::InitialisationStep(Services::FacebookClient& client,
                                                  const std::shared_ptr<State>& state) {
    if (client.IsInitialized()) {
        client.ActivateApp();
        return;
    }
    if (state->_isInitializing) return;
    state->_isInitializing = true;
    // The client only runs this while it exists, so holding it by reference is safe.
    client.Init([weak = std::weak_ptr<State>(state), &client] {
        if (const auto s = weak.lock()) s->_isInitializing = false;
        client.ActivateApp();
    });
}

void FacebookAnalyticsWrapper::Initialize(const std::optional<std::string>& customUserId) {
    _state->_customUserId = customUserId;
    InitialisationStep(*_client, _state);
    _state->_initCalled = true;
    // One subscription however often Initialize runs: a second one would report every
    // activation twice.
    if (_focusSubscription.IsDisposed()) {
        _focusSubscription =
            engine::rx::AppEvents::Focus().Subscribe([client = _client, state = _state](bool) {
                if (state->_initCalled) InitialisationStep(*client, state);
            });
    }
}

void FacebookAnalyticsWrapper::SendEvent(const std::optional<std::string>& eventName,
                                         const std::optional<FacebookParameters>& parameters) {
    FacebookParameters sent;
    const auto& userId = _state->_customUserId;
    if (userId && !userId->empty()) sent.emplace_back(std::string(EventStrings::attrCustomUserId), *userId);
    if (parameters) {
        for (const auto& [key, value] : *parameters) {
            if (std::holds_alternative<std::nullptr_t>(value)) continue;
            // A key given twice keeps its first value, as a dictionary would refuse the second.
            const bool present =
                std::any_of(sent.begin(), sent.end(), [&k = key](const auto& p) { return p.first == k; });
            if (!present) sent.emplace_back(key, value);
        }
    }
    _client->LogAppEvent(eventName, std::nullopt, sent);
}

}  // namespace Corvane::Analytics
