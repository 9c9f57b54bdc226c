#pragma once
// A store of named values kept in memory and written to a file. Values are kept as JSON text
// and decoded on each read (see SaveValueCodec.hpp for the supported types).
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Corvane/Lite/Utils/SaveErrors.hpp"
#include "Corvane/Lite/Utils/SaveValueCodec.hpp"

namespace Corvane::Lite::Utils {

enum class SaveMode : std::int32_t {
    Normal = 0,  ///< Write unless the cooldown is running.
    Force = 1,   ///< Write even during the cooldown.
    Skip = 2,    ///< Never write; the change stays in memory.
};

/// Called with true after a completed write, false when an operation refuses its key, removes
/// nothing, or its write fails. Not called when a save is held back by Skip or the cooldown.
using SavedToFileCallback = std::function<void(bool)>;

class ISaveSystem {
  public:
    virtual ~ISaveSystem() = default;

    /// The stored value decoded as T, or `defaultValue` when the key is not stored or does not
    /// decode. Throws ArgumentError for an empty key, SaveDecodeError when the text does not decode
    /// and the default is null, SaveNullValueError when the stored value and the default are null.
    template <class T>
    T GetValue(std::string_view key, T defaultValue = T{}) const;

    /// Stores the value under `key` and saves with `saveMode`. Throws ArgumentError (after calling
    /// the callback with false) for an empty or reserved key or a value that cannot be encoded.
    template <class T>
    void SetValue(std::string_view key, const T& value, SaveMode saveMode = SaveMode::Normal,
                  SavedToFileCallback savedToFileCallback = {});

    /// Removes one key and saves; calls back false when the key is not stored.
    virtual void RemoveKey(std::string_view key, SaveMode saveMode = SaveMode::Normal,
                           SavedToFileCallback savedToFileCallback = {}) = 0;
    /// Removes several keys and saves once if any was stored.
    virtual void RemoveKeys(const std::vector<std::string>& keys, SaveMode saveMode = SaveMode::Normal,
                            SavedToFileCallback savedToFileCallback = {}) = 0;
    /// Removes every entry, the reserved ones included, and writes at once.
    virtual void RemoveAllData(SavedToFileCallback savedToFileCallback = {}) = 0;
    /// Whether the key is stored. Throws ArgumentError for an empty key.
    virtual bool HasKey(std::string_view key) const = 0;
    /// Writes the file, subject to the mode and the cooldown.
    virtual void SaveData(SaveMode saveMode = SaveMode::Normal,
                          SavedToFileCallback savedToFileCallback = {}) = 0;
    /// Why the last write failed (names the file); empty after a write that succeeded.
    virtual const std::string& LastError() const;

  protected:
    /// The JSON text stored under `key`, or nullopt. Throws ArgumentError for an empty key.
    virtual std::optional<std::string> GetStoredText(std::string_view key) const = 0;
    /// Refuses a key that may not be set: calls back false, then throws ArgumentError.
    virtual void CheckSettableKey(std::string_view key,
                                  const SavedToFileCallback& savedToFileCallback) const = 0;
    /// Stores JSON text under a key already checked by CheckSettableKey, then saves.
    virtual void SetStoredText(std::string_view key, std::string jsonText, SaveMode saveMode,
                               SavedToFileCallback savedToFileCallback) = 0;
};

template <class T>
T ISaveSystem::GetValue(std::string_view key, T defaultValue) const {
    using Codec = SaveValueCodec<T>;
    const std::optional<std::string> text = GetStoredText(key);
    if (!text) return defaultValue;
    T decoded{};
    bool notNull = false;
    try {
        nlohmann::json json;
        try {
            json = nlohmann::json::parse(*text);
        } catch (const nlohmann::json::exception& e) {
            throw SaveDecodeError(e.what());
        }
        notNull = Codec::Decode(json, decoded);
    } catch (const SaveDecodeError&) {
        if (Codec::IsNull(defaultValue)) throw;
        return defaultValue;
    }
    if (!notNull) {
        if (!Codec::IsNull(defaultValue)) return defaultValue;
        throw SaveNullValueError("Trying to get value of type " + Codec::TypeName() +
                                 " from save system. The saved value and default value was null");
    }
    return decoded;
}

template <class T>
void ISaveSystem::SetValue(std::string_view key, const T& value, SaveMode saveMode,
                           SavedToFileCallback savedToFileCallback) {
    CheckSettableKey(key, savedToFileCallback);
    std::string text;
    try {
        text = SaveValueCodec<T>::Encode(value);
    } catch (const nlohmann::json::exception& e) {
        // Text that is not UTF-8 cannot go into a JSON file; refuse it rather than alter it.
        if (savedToFileCallback) savedToFileCallback(false);
        throw ArgumentError("Value for key " + std::string(key) + " cannot be saved: " + e.what());
    }
    SetStoredText(key, std::move(text), saveMode, std::move(savedToFileCallback));
}

}  // namespace Corvane::Lite::Utils
