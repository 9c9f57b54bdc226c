#include "Corvane/Analytics/GameAnalyticsWrapper.hpp"

#include "engine/scene.hpp"

namespace Corvane::Analytics {

GameAnalyticsWrapper::GameAnalyticsWrapper() : _client(&Services::GameAnalyticsClient::Shared()) {}

GameAnalyticsWrapper::GameAnalyticsWrapper(Services::GameAnalyticsClient& client) : _client(&client) {}

void GameAnalyticsWrapper::Instantiate(const std::optional<std::string>& customUserId) {
    if (auto* found = engine::SceneManager::FindObjectOfType<Services::GameAnalyticsComponent>()) {
        found->gameObject().SetName("GameAnalytics");
    } else {
        engine::GameObject& object = engine::CreateObject("GameAnalytics");
        object.AddComponent<Services::GameAnalyticsComponent>();
        object.SetActive(true);
    }
    // The service ties the session to the identifier it has when it starts, so it goes first;
    // both calls are kept with one sync of the outbox.
    _client->StartSession(customUserId);
}

void GameAnalyticsWrapper::SendProgressEvent(GAProgression status, const std::string& progress,
                                             std::optional<std::int32_t> score) {
    if (score) {
        _client->AddProgressionEvent(status, progress, *score);
    } else {
        _client->AddProgressionEvent(status, progress);
    }
}

void GameAnalyticsWrapper::SendDesignEvent(const std::optional<std::string>& eventName,
                                           std::optional<float> eventValue) {
    if (eventValue) {
        _client->AddDesignEvent(eventName, *eventValue);
    } else {
        _client->AddDesignEvent(eventName);
    }
}

}  // namespace Corvane::Analytics
