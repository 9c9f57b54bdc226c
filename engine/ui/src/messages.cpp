/*
 * Broadcasts UI messages through one process-wide channel. Listener components subscribe while
 * enabled; Send hands a message to the subscribers, and a listener component checks it in Matches
 * before raising its own event.
 */
#include "engine/ui/messages.hpp"

namespace engine::ui {

namespace {
UiEvent<const UIMessage&>& Channel() {
    // Created on first use, so a subscription made during another source file's static
    // initialisation still finds a constructed channel.
    static UiEvent<const UIMessage&> channel;
    return channel;
}
}  // namespace

MessageChannel::Id MessageChannel::Subscribe(std::function<void(const UIMessage&)> listener) {
    return Channel().AddListener(std::move(listener));
}
bool MessageChannel::Unsubscribe(Id id) {
    return Channel().RemoveListener(id);
}
void MessageChannel::Send(const UIMessage& message) {
    Channel().Invoke(message);
}
void MessageChannel::Send(std::string_view eventName, GameObject* source, std::any custom) {
    UIMessage m{std::string(eventName), Ref<GameObject>(source), std::move(custom)};
    Channel().Invoke(m);
}
std::size_t MessageChannel::ListenerCount() {
    return Channel().ListenerCount();
}
void MessageChannel::Clear() {
    Channel().RemoveAllListeners();
}

bool UIMessageListener::Matches(const UIMessage& message) const {
    return listenForAllMessages || message.eventName == eventName;
}

void UIMessageListener::OnEnable() {
    // Captures a handle instead of this, so a call after the component is gone does nothing.
    Ref<UIMessageListener> self(this);
    id_ = MessageChannel::Subscribe([self](const UIMessage& m) {
        if (UIMessageListener* l = self.Get(); l && l->Matches(m)) l->onMessage.Invoke(m);
    });
}

void UIMessageListener::OnDisable() {
    MessageChannel::Unsubscribe(id_);
    id_ = 0;
}

}  // namespace engine::ui
