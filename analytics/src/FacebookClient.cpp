/*
 * Turns each Facebook call into one JSON line, appends it to the outbox and mirrors it to the run
 * trace, all through Keep. The caller gets back the outcome of the append, and the trace carries
 * the same outcome as "stored". Initialisation has two halves: Init records the call at once, and
 * a callback posted to the main thread sets the shared flag later.
 */
#include "Corvane/Analytics/FacebookClient.hpp"

#include <utility>

#include "Corvane/Analytics/EventStrings.hpp"
#include "engine/rx.hpp"
#include "engine/trace.hpp"

namespace Corvane::Analytics::Services {
namespace {
// A float goes through Number, so 99.99f is written as 99.99; a value that is neither text nor
// float becomes JSON null.
nlohmann::ordered_json ParameterJson(const FacebookParameterValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    if (const auto* number = std::get_if<float>(&value)) return AnalyticsOutbox::Number(*number);
    return nullptr;
}

nlohmann::ordered_json NullableText(const std::optional<std::string>& text) {
    return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}
}  // namespace

FacebookClient::FacebookClient(std::string outboxFileName) : _outbox(std::move(outboxFileName)) {}

FacebookClient& FacebookClient::Shared() {
    // Never destroyed: like the real library it lives as long as the process.
    static auto* client = new FacebookClient();
    return *client;
}

bool FacebookClient::IsInitialized() const {
    return _state->initialized;
}

// The append runs first because the trace entry reports its result. With tracing off, the trace
// fields are dropped and only the outbox sees the call.
bool FacebookClient::Keep(const char* operation, const nlohmann::ordered_json& line,
                          nlohmann::json traceFields) {
    const bool stored = _outbox.Append(line);
    if (engine::Trace::Enabled()) {
        if (traceFields.is_null()) traceFields = nlohmann::json::object();
        traceFields["stored"] = stored;
        engine::Trace::Record("analytics", std::string("facebook.") + operation, traceFields);
    }
    return stored;
}

bool FacebookClient::Init(std::function<void()> onInitComplete) {
    const bool stored = Keep("init", {{"call", "init"}}, nullptr);
    // Posted even when the append failed, so a full disk does not hold up initialisation; the
    // caller learns of the failure from the return value alone.
    engine::rx::MainThread::Post(
        [weak = std::weak_ptr<State>(_state), onInitComplete = std::move(onInitComplete)] {
            const auto state = weak.lock();
            if (!state) return;  // the client is gone
            state->initialized = true;
            engine::Trace::Record("analytics", "facebook.init_complete");
            if (onInitComplete) onInitComplete();
        });
    return stored;
}

bool FacebookClient::ActivateApp() {
    return Keep("activate_app", {{"call", "activate_app"}}, nullptr);
}

bool FacebookClient::LogAppEvent(const std::optional<std::string>& logEvent, std::optional<float> valueToSum,
                                 const FacebookParameters& parameters) {
    nlohmann::ordered_json line = {
        {"call", "log_app_event"},
        {"event", NullableText(logEvent)},
        {"value_to_sum", valueToSum ? AnalyticsOutbox::Number(*valueToSum) : nullptr},
        {"parameters", nlohmann::ordered_json::object()}};
    // The trace shows the same call without the user identifier.
    nlohmann::json traced = nlohmann::json::object();
    // The outbox line keeps the parameters in the order given, and a repeated key would overwrite
    // the earlier value in its place.
    for (const auto& [key, value] : parameters) {
        line["parameters"][key] = ParameterJson(value);
        if (key != EventStrings::attrCustomUserId) traced[key] = ParameterJson(value);
    }
    return Keep(
        "log_app_event", line,
        {{"event", NullableText(logEvent)}, {"value_to_sum", line["value_to_sum"]}, {"parameters", traced}});
}

}  // namespace Corvane::Analytics::Services
