#pragma once
// The framework's save store: one compact JSON file per store in the persistent data directory,
// every member value a JSON string, loaded whole at construction and rewritten whole (atomically)
// at every save. Optionally keeps an HMAC-MD5 digest of the file in "<fileName>_hash" so that a
// later start can tell whether the file was edited outside the game.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Corvane/Lite/Utils/AtomicFile.hpp"
#include "Corvane/Lite/Utils/HmacMd5.hpp"
#include "Corvane/Lite/Utils/ISaveSystem.hpp"

namespace Corvane::Lite::Utils {

class SaveSystemJson final : public ISaveSystem {
  public:
    static constexpr std::string_view timeStampSaveKey = "_timestamp";
    static constexpr std::string_view versionSaveKey = "_v";

    /// Receives the result of the digest check made at construction.
    using SaveDataValidCallback = std::function<void(bool)>;
    /// Real (unscaled) time since the application started, in seconds.
    using RealtimeClock = std::function<double()>;

    /// Opens the store `fileName` (a plain name inside the persistent data directory; throws
    /// ArgumentError for an empty name, a path separator or ".."), cooldown in seconds.
    explicit SaveSystemJson(std::string fileName = "SaveData", bool saveCooldown = false,
                            float saveCooldownFrequency = 1.0f, bool useHash = true,
                            SaveDataValidCallback saveDataValid = {});
    /// Opens a store without cooldown; pass nullptr for no validity callback.
    SaveSystemJson(std::string fileName, bool useHash, SaveDataValidCallback saveDataValid);

    /// Two stores on one file would overwrite each other silently, so stores are not copied.
    SaveSystemJson(const SaveSystemJson&) = delete;
    SaveSystemJson& operator=(const SaveSystemJson&) = delete;
    SaveSystemJson(SaveSystemJson&&) = default;
    SaveSystemJson& operator=(SaveSystemJson&&) = default;
    ~SaveSystemJson() override = default;

    /// Removes one key and saves; throws ArgumentError for an empty or reserved key.
    void RemoveKey(std::string_view key, SaveMode saveMode = SaveMode::Normal,
                   SavedToFileCallback savedToFileCallback = {}) override;
    /// Removes the stored ones of `keys` and saves once if any was stored.
    void RemoveKeys(const std::vector<std::string>& keys, SaveMode saveMode = SaveMode::Normal,
                    SavedToFileCallback savedToFileCallback = {}) override;
    /// Removes every entry and writes at once (Force); "_v" restarts at "0".
    void RemoveAllData(SavedToFileCallback savedToFileCallback = {}) override;
    /// Whether the key is stored; throws ArgumentError for an empty key.
    bool HasKey(std::string_view key) const override;
    /// Writes the file subject to mode and cooldown; a failed write calls back false and logs.
    void SaveData(SaveMode saveMode = SaveMode::Normal,
                  SavedToFileCallback savedToFileCallback = {}) override;
    /// Why the last write failed, naming the file; empty after a successful write.
    const std::string& LastError() const override { return _lastError; }

    /// True when the file did not exist at construction and was created empty; false after a write.
    bool IsEmptySave() const { return _isEmptySave; }
    /// The store file: the persistent data directory, then the file name.
    const std::filesystem::path& FilePath() const { return _path; }
    /// Replaces the clock the cooldown reads (tests drive it by hand).
    void SetRealtimeClock(RealtimeClock clock);
    /// The engine's unscaled seconds since start: the default cooldown clock. A headless run
    /// advances it by whole frame steps, so the same run holds back the same saves every time.
    static double RealtimeSinceStartup();

  protected:
    std::optional<std::string> GetStoredText(std::string_view key) const override;
    void CheckSettableKey(std::string_view key,
                          const SavedToFileCallback& savedToFileCallback) const override;
    void SetStoredText(std::string_view key, std::string jsonText, SaveMode saveMode,
                       SavedToFileCallback savedToFileCallback) override;

  private:
    using Entry = std::pair<std::string, std::string>;

    void LoadData(const SaveDataValidCallback& saveDataValid);
    void RecoverInterruptedSave();
    std::optional<HmacMd5::Digest> StoredDigest();
    bool IsSaveDataValid(const std::string& bytes);
    static bool ParseFile(const std::string& bytes, std::vector<Entry>& into, std::string& problem);
    bool KeepCopyOfUnreadableFile();
    bool WriteFile(const std::string& bytes);
    bool WriteDigest(const HmacMd5::Digest& digest, AtomicFile::Staged* flushFirst = nullptr);
    bool ReloadBeforeWrite();
    void ReportWriteFailure(const std::string& error, const SavedToFileCallback& savedToFileCallback);
    std::string Serialize() const;
    bool IsReserved(std::string_view key) const;
    Entry* Find(std::string_view key);
    const Entry* Find(std::string_view key) const;
    void Set(std::string_view key, std::string text);
    bool Remove(std::string_view key);

    std::string _fileName = "SaveData";
    bool _saveCooldown = false;
    float _saveCooldownFrequency = 1.0f;
    bool _useHash = true;
    std::vector<std::string> _reservedKeys{std::string(timeStampSaveKey), std::string(versionSaveKey)};
    double _lastSaveTime = 0.0;
    /// A write completed: the cooldown counts from _lastSaveTime, which may be 0 (a write at start).
    bool _hasWritten = false;
    bool _isEmptySave = false;
    /// Every entry in insertion order: key -> JSON text of its value (reserved keys: plain text).
    std::vector<Entry> SavedData;

    std::filesystem::path _path;
    std::string _digestKey;
    RealtimeClock _realtimeClock;
    std::string _lastError;
    /// The file on disk is malformed; a copy is kept before it is first overwritten.
    bool _keepUnreadableCopy = false;
    /// The file could not be read at load: the next save reads it again and replays `_journal`
    /// (this session's sets, and removals as nullopt) over its keys.
    bool _reloadPending = false;
    std::vector<std::pair<std::string, std::optional<std::string>>> _journal;
    /// Digest of the bytes the store file holds now (known once read or written).
    std::optional<HmacMd5::Digest> _onDiskDigest;
    /// The digest companion, opened at the first check or write.
    std::unique_ptr<SaveSystemJson> _companion;
    /// False for a companion: its owner syncs the directory once for both files.
    bool _syncDirectory = true;
    /// Set on the companion for one write: the owner's staged store file, flushed together
    /// with the companion's own before the companion is renamed.
    AtomicFile::Staged* _flushFirst = nullptr;
};

}  // namespace Corvane::Lite::Utils
