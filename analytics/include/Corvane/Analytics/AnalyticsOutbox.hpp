#pragma once
// A durable JSON-lines file in the persistent data directory: every service call is appended
// as one line and flushed to disk before the call returns, so a call that was acknowledged
// survives a crash or a power cut. An uploader sends the lines on and trims the file.
#include <filesystem>
#include <nlohmann/json.hpp>
#include <span>
#include <string>

namespace Corvane::Analytics::Services {

class AnalyticsOutbox {
  public:
    /// An outbox file by plain name inside the persistent data directory (looked up at each
    /// append, so a changed data directory is honoured).
    explicit AnalyticsOutbox(std::string fileName);

    /// Appends one line and syncs it to disk. False when that fails: the file is left as it was
    /// and an error line names it.
    bool Append(const nlohmann::ordered_json& line);
    /// Appends several lines with one write and one sync: all of them are kept or none (a
    /// crash before the sync returned may leave the first ones, never a torn line that stays).
    bool AppendLines(std::span<const nlohmann::ordered_json> lines);
    /// The file the next append goes to.
    std::filesystem::path FilePath() const;
    /// Why the last append failed (names the file); empty after one that succeeded.
    const std::string& LastError() const { return _lastError; }

    /// A float as the JSON number with the fewest digits that reads back as the same float
    /// (99.99f is written 99.99, not 99.98999786376953).
    static nlohmann::ordered_json Number(float value);

  private:
    std::string _fileName;
    std::string _lastError;
};

}  // namespace Corvane::Analytics::Services
