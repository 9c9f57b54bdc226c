/*
 * Writes each GameAnalytics call to the outbox as a JSON line and then traces it with the outcome
 * of the write. Single calls go through Keep, which appends and traces in one go. StartSession
 * bypasses Keep, because it writes two lines with one append and still traces them as two
 * operations. The custom identifier reaches the outbox only; its trace entry says no more than
 * whether one was set.
 */
#include "Corvane/Analytics/GameAnalyticsClient.hpp"

#include <utility>

#include "engine/trace.hpp"

namespace Corvane::Analytics::Services {
namespace {
nlohmann::ordered_json NullableText(const std::optional<std::string>& text) {
    return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}
}  // namespace

GameAnalyticsClient::GameAnalyticsClient(std::string outboxFileName) : _outbox(std::move(outboxFileName)) {}

GameAnalyticsClient& GameAnalyticsClient::Shared() {
    // Never destroyed: like the real library it lives as long as the process.
    static auto* client = new GameAnalyticsClient();
    return *client;
}

// Kept apart from the append so that StartSession can trace twice after a single write. Null
// fields stand for an operation with nothing to report beyond "stored".
void GameAnalyticsClient::Traced(const char* operation, nlohmann::json traceFields, bool stored) {
    if (!engine::Trace::Enabled()) return;
    if (traceFields.is_null()) traceFields = nlohmann::json::object();
    traceFields["stored"] = stored;
    engine::Trace::Record("analytics", std::string("gameanalytics.") + operation, traceFields);
}

bool GameAnalyticsClient::Keep(const char* operation, const nlohmann::ordered_json& line,
                               nlohmann::json traceFields) {
    const bool stored = _outbox.Append(line);
    Traced(operation, std::move(traceFields), stored);
    return stored;
}

namespace {
// The identifier goes to the outbox, which the service needs; the trace only says whether one was set.
nlohmann::ordered_json CustomIdLine(const std::optional<std::string>& customId) {
    return {{"call", "set_custom_id"}, {"custom_id", NullableText(customId)}};
}
// An empty identifier counts as not set here, while the outbox line still holds it as an empty
// string.
nlohmann::json CustomIdTrace(const std::optional<std::string>& customId) {
    return {{"has_custom_id", customId && !customId->empty()}};
}
}  // namespace

bool GameAnalyticsClient::SetCustomId(const std::optional<std::string>& customId) {
    return Keep("set_custom_id", CustomIdLine(customId), CustomIdTrace(customId));
}

bool GameAnalyticsClient::Initialize() {
    // Set before the append, so the client counts as initialised even when this returns false.
    _initialized = true;
    return Keep("initialize", {{"call", "initialize"}}, nullptr);
}

bool GameAnalyticsClient::StartSession(const std::optional<std::string>& customId) {
    _initialized = true;
    // The identifier line must stay ahead of the initialize line, as the file is read in order and
    // the session starts with the identifier known by then.
    const nlohmann::ordered_json lines[] = {CustomIdLine(customId), {{"call", "initialize"}}};
    const bool stored = _outbox.AppendLines(lines);
    // Both entries carry the same result, since AppendLines reports one outcome for the pair.
    Traced("set_custom_id", CustomIdTrace(customId), stored);
    Traced("initialize", nullptr, stored);
    return stored;
}

// Both public overloads end here. Without a score the key is left out altogether, so a score of 0
// stays distinct from no score. The numeric status goes to the outbox only; the trace has just the
// name.
bool GameAnalyticsClient::Progression(GAProgression status, const std::string& progression01,
                                      std::optional<std::int32_t> score) {
    nlohmann::ordered_json line = {{"call", "progression"},
                                   {"status", GAProgressionName(status)},
                                   {"status_value", static_cast<std::int32_t>(status)},
                                   {"progression01", progression01}};
    if (score) line["score"] = *score;
    nlohmann::json traced = {{"status", GAProgressionName(status)}, {"progression01", progression01}};
    if (score) traced["score"] = *score;
    return Keep("progression", line, std::move(traced));
}

bool GameAnalyticsClient::AddProgressionEvent(GAProgression status, const std::string& progression01) {
    return Progression(status, progression01, std::nullopt);
}

bool GameAnalyticsClient::AddProgressionEvent(GAProgression status, const std::string& progression01,
                                              std::int32_t score) {
    return Progression(status, progression01, score);
}

bool GameAnalyticsClient::AddDesignEvent(const std::optional<std::string>& eventId) {
    return Keep("design", {{"call", "design"}, {"event_id", NullableText(eventId)}},
                {{"event_id", NullableText(eventId)}});
}

bool GameAnalyticsClient::AddDesignEvent(const std::optional<std::string>& eventId, float eventValue) {
    // Converted once so the outbox and the trace show the same number. NaN or infinity gives null,
    // but the "value" key is still written.
    const auto value = AnalyticsOutbox::Number(eventValue);
    return Keep("design", {{"call", "design"}, {"event_id", NullableText(eventId)}, {"value", value}},
                {{"event_id", NullableText(eventId)}, {"value", value}});
}

}  // namespace Corvane::Analytics::Services
