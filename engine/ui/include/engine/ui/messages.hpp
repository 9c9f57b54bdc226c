#pragma once
// The global message channel: messages with an event name, an optional source object and an
// optional custom object, sent to every listener in the order they subscribed. Delivery is
// synchronous; listeners may send further messages or (un)subscribe while being called.
#include <any>
#include <functional>
#include <string>
#include <string_view>

#include "engine/handle.hpp"
#include "engine/object.hpp"
#include "engine/serialize.hpp"
#include "engine/ui/ui_event.hpp"

namespace engine::ui {

struct UIMessage {
    std::string eventName;
    /// Object the message is about, or null.
    Ref<GameObject> source;
    /// Anything the sender adds (empty when nothing).
    std::any custom;
};

class MessageChannel {
  public:
    using Id = UiEvent<const UIMessage&>::Id;
    /// Adds a listener of every message; the id unsubscribes it.
    static Id Subscribe(std::function<void(const UIMessage&)> listener);
    /// Removes a listener; false when it was not subscribed.
    static bool Unsubscribe(Id id);
    /// Sends a message to every listener.
    static void Send(const UIMessage& message);
    /// Sends a message built from its parts.
    static void Send(std::string_view eventName, GameObject* source = nullptr, std::any custom = {});
    /// Number of listeners.
    static std::size_t ListenerCount();
    /// Drops every listener (tests, engine shutdown).
    static void Clear();
};

/// A component that passes on the messages whose event name matches `eventName` (or every
/// message when listenForAllMessages is set) while it is enabled and active.
class UIMessageListener : public Component {
  public:
    WF_COMPONENT("Engine::UI::UIMessageListener")
    std::string eventName;
    bool listenForAllMessages = false;
    /// Called with each matching message.
    UiEvent<const UIMessage&> onMessage;

    void Fields(FieldVisitor& v) override {
        v.Field("eventName", eventName);
        v.Field("listenForAllMessages", listenForAllMessages);
    }
    /// True when the listener passes this message on.
    bool Matches(const UIMessage& message) const;

  protected:
    void OnEnable() override;
    void OnDisable() override;

  private:
    MessageChannel::Id id_ = 0;
};

}  // namespace engine::ui
