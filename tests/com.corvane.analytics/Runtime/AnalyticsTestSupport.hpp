/*
 * Gives the analytics tests a manager wired to recording fakes, and turns what happens into plain
 * strings that can be compared as lists. Settings picks which providers will exist, Rig builds the
 * manager from it, and each call a provider makes on a fake adds a line to the journal.
 * ConsoleTexts reads the log side, and DrainQueue resets the queue that managers share. Absent
 * values get marks of their own, so a test can tell them from empty or zero ones.
 */
#pragma once
// Fake service wrappers that write every call they receive, as one readable line each, into a
// journal shared by both, so tests see the order across providers.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Corvane/Analytics/AnalyticsManager.hpp"
#include "Corvane/Analytics/AnalyticsSettings.hpp"
#include "engine/console.hpp"

namespace analytics_test {

using namespace Corvane::Analytics;

inline std::string Text(const std::optional<std::string>& s) {
    return s ? *s : std::string("<null>");
}

inline std::string Number(float value) {
    char buffer[32];
    // %g drops trailing zeros and keeps six significant digits: 2.0f gives "2", 250.5f gives
    // "250.5" and 99.99f gives "99.99" despite its inexact binary value.
    std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(value));
    return buffer;
}

// Keeps the held type visible: the string 3 prints in quotes, the float 3 as 3f, and anything else
// as null.
inline std::string Value(const FacebookParameterValue& value) {
    if (const auto* s = std::get_if<std::string>(&value)) return "\"" + *s + "\"";
    if (const auto* f = std::get_if<float>(&value)) return Number(*f) + "f";
    return "null";
}

struct Journal {
    std::vector<std::string> calls;
};

class FakeFacebook final : public IFacebookAnalyticsWrapper {
  public:
    explicit FakeFacebook(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}
    void Initialize(const std::optional<std::string>& customUserId) override {
        journal_->calls.push_back("fb.Initialize " + Text(customUserId));
    }
    void SendEvent(const std::optional<std::string>& eventName,
                   const std::optional<FacebookParameters>& parameters) override {
        // A missing parameter list prints as null and an empty one as [], so the two stay
        // distinct.
        std::string line = "fb.SendEvent " + Text(eventName) + " ";
        if (!parameters) {
            line += "null";
        } else {
            line += "[";
            // Parameters are written in the order received, unsorted, which lets tests check that
            // order.
            for (std::size_t i = 0; i < parameters->size(); ++i) {
                if (i) line += ", ";
                line += (*parameters)[i].first + "=" + Value((*parameters)[i].second);
            }
            line += "]";
        }
        journal_->calls.push_back(line);
    }

  private:
    std::shared_ptr<Journal> journal_;
};

class FakeGameAnalytics final : public IGameAnalyticsWrapper {
  public:
    explicit FakeGameAnalytics(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}
    void Instantiate(const std::optional<std::string>& customUserId) override {
        journal_->calls.push_back("ga.Instantiate " + Text(customUserId));
    }
    void SendProgressEvent(GAProgression status, const std::string& progress,
                           std::optional<std::int32_t> score) override {
        // Status, level, then score, as in "ga.Progress Fail 1 12"; an absent score gives "-",
        // which cannot be mistaken for 0.
        journal_->calls.push_back("ga.Progress " + std::string(GAProgressionName(status)) + " " + progress +
                                  " " + (score ? std::to_string(*score) : std::string("-")));
    }
    void SendDesignEvent(const std::optional<std::string>& eventName,
                         std::optional<float> eventValue) override {
        journal_->calls.push_back("ga.Design " + Text(eventName) + " " +
                                  (eventValue ? Number(*eventValue) : "-"));
    }

  private:
    std::shared_ptr<Journal> journal_;
};

/// Settings from JSON text; fails the test when the text is refused.
inline AnalyticsSettings Settings(bool facebook, bool gameAnalytics, bool logging) {
    // Keys for a service that is switched off are left out altogether, so FromJson falls back to
    // its own defaults for them.
    nlohmann::json json = {{"_loggingEnabled", logging}};
    if (facebook) json["_facebookAppId"] = "dev-facebook-app";
    if (gameAnalytics) {
        json["_gameAnalyticsAndroidGameKey"] = "dev-game-key";
        json["_gameAnalyticsAndroidSecretKey"] = "dev-secret-key";
    }
    std::string problem;
    return AnalyticsSettings::FromJson(json, problem).value();
}

/// A manager with both fakes writing into one journal.
struct Rig {
    // Must stay declared before manager: members are initialised in declaration order, and the
    // manager's fakes copy this pointer.
    std::shared_ptr<Journal> journal = std::make_shared<Journal>();
    std::unique_ptr<AnalyticsManager> manager;

    explicit Rig(const AnalyticsSettings& settings)
        : manager(std::make_unique<AnalyticsManager>(settings, std::make_shared<FakeGameAnalytics>(journal),
                                                     std::make_shared<FakeFacebook>(journal))) {}
};

/// The console lines written since the last clear, texts only.
inline std::vector<std::string> ConsoleTexts() {
    std::vector<std::string> texts;
    for (const auto& line : engine::Console::Lines()) texts.push_back(line.text);
    return texts;
}

/// Empties the process-wide queue left by an earlier test, so each test starts clean.
inline void DrainQueue() {
    // Any manager can empty the shared queue, so a bare one will do. Entries of managers still
    // alive are sent to their own providers, so call this before building a Rig.
    AnalyticsManager drain(AnalyticsSettings{}, nullptr, nullptr);
    drain.PublisherInitialize(true);
}

}  // namespace analytics_test
