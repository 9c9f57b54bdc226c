#pragma once
// The key-value preferences store. Every value keeps the type it was written with; reading it
// as another type returns the caller's default. Each change is committed to an SQLite file in
// the persistent data directory before the call returns, so a crash or a killed process never
// loses an acknowledged write. A store that cannot be opened is tried again at each use; while
// it is closed reads give their defaults, and a key read that way is not overwritten once the
// store opens again if it holds a value. Main thread only.
#include <filesystem>
#include <string>
#include <string_view>

namespace engine {

class Prefs {
  public:
    /// File name of the store inside the persistent data directory.
    static constexpr std::string_view kFileName = "prefs.sqlite3";

    /// Stores an integer under the key; false (with an error line) when it could not be stored.
    static bool SetInt(std::string_view key, int value);
    /// The integer under the key, or `defaultValue` when missing or stored with another type.
    static int GetInt(std::string_view key, int defaultValue = 0);
    /// Stores a float under the key; false (with an error line) when it could not be stored.
    static bool SetFloat(std::string_view key, float value);
    /// The float under the key, or `defaultValue` when missing or stored with another type.
    static float GetFloat(std::string_view key, float defaultValue = 0.0f);
    /// Stores a string under the key; false (with an error line) when it could not be stored.
    static bool SetString(std::string_view key, std::string_view value);
    /// The string under the key, or `defaultValue` when missing or stored with another type.
    static std::string GetString(std::string_view key, std::string_view defaultValue = {});
    /// The integer under the key; when the key is absent, stores `defaultValue` and returns it.
    /// A value already stored (of any type) is never replaced; while the store cannot be
    /// opened the default is returned and nothing is written.
    static int GetOrCreateInt(std::string_view key, int defaultValue);
    /// True when the key holds a value of any type.
    static bool HasKey(std::string_view key);
    /// Removes the key and its value; false (with an error line) when it could not be removed.
    static bool DeleteKey(std::string_view key);
    /// Removes every key; false (with an error line) when they could not be removed.
    static bool DeleteAll();
    /// Flush for callers that expect one; every change is already durable, so it does nothing.
    static void Save();

    /// Closes the store and opens it again in the current persistent data directory, as after
    /// a restart of the game.
    static void Reopen();
    /// Closes the store; the next call opens it again (required before fork()).
    static void Close();
    /// The database file in use (opens the store when it is closed).
    static std::filesystem::path FilePath();
};

}  // namespace engine
