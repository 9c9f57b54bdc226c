#include "Corvane/Lite/Utils/SaveSystemJson.hpp"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <limits>
#include <system_error>
#include <utility>

#include "Corvane/Lite/Utils/AtomicFile.hpp"
#include "Corvane/Lite/Utils/FrameworkSettings.hpp"
#include "Corvane/Lite/Utils/HmacMd5.hpp"
#include "engine/console.hpp"
#include "engine/paths.hpp"
#include "engine/time.hpp"
#include "engine/trace.hpp"

namespace Corvane::Lite::Utils {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kLogPrefix = "CORVANE LITE: ";
constexpr std::string_view kHashFileSuffix = "_hash";
constexpr std::string_view kHashKey = "hash";
constexpr std::string_view kKeyMustHaveValue = "Key must have a value";

std::string LogLine(std::string_view text) {
    std::string line(kLogPrefix);
    line += text;
    return line;
}

// The name is joined to the persistent data directory; anything that could step out of it
// or name something other than a plain file (a separator, ".", "..", a NUL byte, an absolute
// path) is refused.
void CheckFileName(const std::string& fileName) {
    if (fileName.empty()) throw ArgumentError("File name must have a value");
    if (const std::string problem = PlainFileNameProblem(fileName); !problem.empty()) {
        std::string shown;
        for (char c : fileName) shown += c == '\0' ? std::string("\\0") : std::string(1, c);
        throw ArgumentError("File name " + shown + " " + problem);
    }
}

// "MM/dd/yyyy HH:mm:ss" in local time.
std::string LocalTimestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[32];
    const std::size_t length = std::strftime(buffer, sizeof buffer, "%m/%d/%Y %H:%M:%S", &local);
    return std::string(buffer, length);
}

std::optional<long long> ParseDecimal(const std::string& text) {
    long long value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
    return value;
}

const char* ModeName(SaveMode mode) {
    switch (mode) {
        case SaveMode::Force:
            return "Force";
        case SaveMode::Skip:
            return "Skip";
        default:
            return "Normal";
    }
}

// The write counter as a number for the trace (null when absent or not a number).
nlohmann::json VersionField(const std::string* text) {
    const auto value = text ? ParseDecimal(*text) : std::nullopt;
    return value ? nlohmann::json(*value) : nlohmann::json();
}

bool IsBlank(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

}  // namespace

const std::string& ISaveSystem::LastError() const {
    static const std::string none;
    return none;
}

SaveSystemJson::SaveSystemJson(std::string fileName, bool saveCooldown, float saveCooldownFrequency,
                               bool useHash, SaveDataValidCallback saveDataValid)
    : _fileName(std::move(fileName)),
      _saveCooldown(saveCooldown),
      _saveCooldownFrequency(saveCooldownFrequency),
      _useHash(useHash),
      _realtimeClock(&SaveSystemJson::RealtimeSinceStartup) {
    CheckFileName(_fileName);
    _path = engine::Paths::PersistentDataPath() / _fileName;
    if (_useHash) _digestKey = std::to_string(FrameworkSettings::Load().saveDigestKey);
    LoadData(saveDataValid);
}

SaveSystemJson::SaveSystemJson(std::string fileName, bool useHash, SaveDataValidCallback saveDataValid)
    : SaveSystemJson(std::move(fileName), false, 1.0f, useHash, std::move(saveDataValid)) {}

double SaveSystemJson::RealtimeSinceStartup() {
    return engine::Time::RealtimeSinceStartup();
}

void SaveSystemJson::SetRealtimeClock(RealtimeClock clock) {
    _realtimeClock = clock ? std::move(clock) : RealtimeClock(&SaveSystemJson::RealtimeSinceStartup);
}

// ---- Loading ----

void SaveSystemJson::LoadData(const SaveDataValidCallback& saveDataValid) {
    // Opening the companion first also clears what an interrupted write of it left behind.
    if (_useHash) (void)StoredDigest();
    RecoverInterruptedSave();
    std::error_code ec;
    if (!fs::exists(_path, ec) && !ec) {
        // The empty file is not flushed (two disk flushes on a first start): see CreateEmpty.
        if (const FileResult created = AtomicFile::CreateEmpty(_path); !created) {
            _lastError = created.error;
            engine::Console::Error(LogLine("Could not create the empty save file: " + created.error));
        }
        _isEmptySave = true;
        if (_useHash) _onDiskDigest = HmacMd5::Compute(_digestKey, "");
        return;
    }

    std::string bytes;
    const FileResult read = AtomicFile::Read(_path, bytes);
    if (_useHash) {
        const bool valid = read.ok && IsSaveDataValid(bytes);
        engine::Console::Log(LogLine(std::string("Save data valid: ") + (valid ? "True" : "False")));
        if (saveDataValid) saveDataValid(valid);
        if (read.ok) _onDiskDigest = HmacMd5::Compute(_digestKey, bytes);
    }
    if (!read) {
        // Reading may work again later (a transient I/O error): the next save reads the file
        // once more and keeps its keys, rather than replacing it with only this session's.
        engine::Console::Error(
            LogLine("Could not read save file: " + read.error +
                    ". Starting with no saved data; the next save reads the file again and keeps its keys."));
        _reloadPending = true;
        return;
    }
    std::string problem;
    if (!ParseFile(bytes, SavedData, problem)) {
        SavedData.clear();
        engine::Console::Error(
            LogLine("Save file " + _path.string() + " is malformed: " + problem +
                    ". Starting with no saved data; the file is kept until the next save."));
        _keepUnreadableCopy = true;
    }
}

std::optional<HmacMd5::Digest> SaveSystemJson::StoredDigest() {
    if (!_companion)
        _companion =
            std::make_unique<SaveSystemJson>(_fileName + std::string(kHashFileSuffix), false, nullptr);
    try {
        auto stored = _companion->GetValue<std::optional<std::vector<std::uint8_t>>>(kHashKey, std::nullopt);
        if (!stored || stored->size() != HmacMd5::Digest().size()) return std::nullopt;
        HmacMd5::Digest digest{};
        std::copy(stored->begin(), stored->end(), digest.begin());
        return digest;
    } catch (const std::runtime_error&) {
        // A companion without a readable digest cannot vouch for the file.
        return std::nullopt;
    }
}

// A save writes its bytes to a flushed temporary file, then the digest companion, then renames
// the temporary file over the store. A crash between the last two steps leaves the new digest
// beside the old file and the new bytes in the temporary file: finishing the rename here makes
// the pair agree again instead of reporting tampering. Every other leftover is removed.
void SaveSystemJson::RecoverInterruptedSave() {
    std::vector<fs::path> temps = AtomicFile::LeftoverTemps(_path);
    if (temps.empty()) return;
    bool changed = false;
    if (_useHash) {
        if (const auto stored = StoredDigest()) {
            std::string current;
            const bool haveCurrent = AtomicFile::Read(_path, current).ok;
            if (!haveCurrent || HmacMd5::Compute(_digestKey, current) != *stored) {
                for (auto it = temps.rbegin(); it != temps.rend(); ++it) {
                    std::string pending;
                    if (!AtomicFile::Read(*it, pending) || HmacMd5::Compute(_digestKey, pending) != *stored)
                        continue;
                    if (const FileResult done = AtomicFile::Commit(*it, _path); done) {
                        engine::Console::Warning(
                            LogLine("Completed the interrupted save of " + _path.string()));
                        changed = true;
                    } else {
                        engine::Console::Error(
                            LogLine("Could not complete the interrupted save: " + done.error));
                    }
                    temps.erase(std::next(it).base());
                    break;
                }
            }
        }
    }
    std::size_t removed = 0;
    for (const fs::path& temp : temps) {
        std::error_code ec;
        if (fs::remove(temp, ec))
            ++removed;
        else if (ec)
            engine::Console::Error(LogLine("Could not remove the temporary file " + temp.string() +
                                           " of an interrupted save: " + ec.message()));
    }
    if (removed > 0) {
        changed = true;
        engine::Console::Warning(LogLine("Removed " + std::to_string(removed) +
                                         " temporary file(s) of interrupted saves of " + _path.string()));
    }
    if (changed)
        if (const FileResult synced = AtomicFile::SyncDirectory(_path.parent_path()); !synced)
            engine::Console::Error(LogLine(synced.error));
}

bool SaveSystemJson::ParseFile(const std::string& bytes, std::vector<Entry>& into, std::string& problem) {
    std::string_view text = bytes;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    if (IsBlank(text)) return true;
    nlohmann::ordered_json json;
    try {
        json = nlohmann::ordered_json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        problem = std::string("not valid JSON (") + e.what() + ")";
        return false;
    }
    if (!json.is_object()) {
        problem = "the top level is not a JSON object";
        return false;
    }
    into.reserve(json.size());
    for (auto& [key, value] : json.items()) {
        if (!value.is_string()) {
            problem = "the value of \"" + key + "\" is not a JSON string";
            return false;
        }
        into.emplace_back(key, value.get<std::string>());
    }
    return true;
}

bool SaveSystemJson::IsSaveDataValid(const std::string& bytes) {
    if (bytes.empty()) return true;
    const auto stored = StoredDigest();
    return stored && *stored == HmacMd5::Compute(_digestKey, bytes);
}

// ---- Reading and changing entries ----

SaveSystemJson::Entry* SaveSystemJson::Find(std::string_view key) {
    const auto it =
        std::find_if(SavedData.begin(), SavedData.end(), [&](const Entry& e) { return e.first == key; });
    return it == SavedData.end() ? nullptr : &*it;
}

const SaveSystemJson::Entry* SaveSystemJson::Find(std::string_view key) const {
    const auto it =
        std::find_if(SavedData.begin(), SavedData.end(), [&](const Entry& e) { return e.first == key; });
    return it == SavedData.end() ? nullptr : &*it;
}

void SaveSystemJson::Set(std::string_view key, std::string text) {
    if (_reloadPending && !IsReserved(key)) _journal.emplace_back(std::string(key), text);
    if (Entry* entry = Find(key)) {
        entry->second = std::move(text);
    } else {
        SavedData.emplace_back(std::string(key), std::move(text));
    }
}

bool SaveSystemJson::Remove(std::string_view key) {
    if (_reloadPending) _journal.emplace_back(std::string(key), std::nullopt);
    const auto it =
        std::find_if(SavedData.begin(), SavedData.end(), [&](const Entry& e) { return e.first == key; });
    if (it == SavedData.end()) return false;
    SavedData.erase(it);
    return true;
}

bool SaveSystemJson::IsReserved(std::string_view key) const {
    return std::find(_reservedKeys.begin(), _reservedKeys.end(), key) != _reservedKeys.end();
}

std::optional<std::string> SaveSystemJson::GetStoredText(std::string_view key) const {
    if (key.empty()) throw ArgumentError(std::string(kKeyMustHaveValue));
    const Entry* entry = Find(key);
    if (!entry) return std::nullopt;
    return entry->second;
}

void SaveSystemJson::CheckSettableKey(std::string_view key,
                                      const SavedToFileCallback& savedToFileCallback) const {
    if (key.empty()) {
        if (savedToFileCallback) savedToFileCallback(false);
        throw ArgumentError(std::string(kKeyMustHaveValue));
    }
    if (IsReserved(key)) {
        if (savedToFileCallback) savedToFileCallback(false);
        throw ArgumentError(std::string(key) + " is reserved for SaveSystem and cannot be set by user");
    }
    // The file is JSON, so a key must be UTF-8 text; otherwise every later write would fail.
    try {
        (void)nlohmann::json(std::string(key)).dump();
    } catch (const nlohmann::json::exception&) {
        if (savedToFileCallback) savedToFileCallback(false);
        throw ArgumentError("Key must be UTF-8 text");
    }
}

void SaveSystemJson::SetStoredText(std::string_view key, std::string jsonText, SaveMode saveMode,
                                   SavedToFileCallback savedToFileCallback) {
    Set(key, std::move(jsonText));
    SaveData(saveMode, std::move(savedToFileCallback));
}

bool SaveSystemJson::HasKey(std::string_view key) const {
    if (key.empty()) throw ArgumentError(std::string(kKeyMustHaveValue));
    return Find(key) != nullptr;
}

void SaveSystemJson::RemoveKey(std::string_view key, SaveMode saveMode,
                               SavedToFileCallback savedToFileCallback) {
    if (IsReserved(key)) {
        if (savedToFileCallback) savedToFileCallback(false);
        throw ArgumentError(std::string(key) + " is reserved for SaveSystem and cannot be removed by user");
    }
    if (key.empty()) {
        if (savedToFileCallback) savedToFileCallback(false);
        throw ArgumentError(std::string(kKeyMustHaveValue));
    }
    if (Remove(key)) {
        SaveData(saveMode, std::move(savedToFileCallback));
    } else if (savedToFileCallback) {
        savedToFileCallback(false);
    }
}

void SaveSystemJson::RemoveKeys(const std::vector<std::string>& keys, SaveMode saveMode,
                                SavedToFileCallback savedToFileCallback) {
    bool removed = false;
    for (const std::string& key : keys) {
        if (key.empty()) throw ArgumentError(std::string(kKeyMustHaveValue));
        if (IsReserved(key)) {
            if (savedToFileCallback) savedToFileCallback(false);
            throw ArgumentError(key + " is reserved for SaveSystem and cannot be removed by user");
        }
        removed |= Remove(key);
    }
    if (removed) SaveData(saveMode, std::move(savedToFileCallback));
}

void SaveSystemJson::RemoveAllData(SavedToFileCallback savedToFileCallback) {
    SavedData.clear();
    // Erasing everything is what the caller wants, readable file or not.
    _reloadPending = false;
    _journal.clear();
    SaveData(SaveMode::Force, std::move(savedToFileCallback));
}

// ---- Writing ----

std::string SaveSystemJson::Serialize() const {
    std::string out = "{";
    for (const auto& [key, text] : SavedData) {
        if (out.size() > 1) out += ',';
        out += nlohmann::json(key).dump();
        out += ':';
        out += nlohmann::json(text).dump();
    }
    out += '}';
    return out;
}

void SaveSystemJson::SaveData(SaveMode saveMode, SavedToFileCallback savedToFileCallback) {
    // The first write is never held back, whatever the clock read at it (0 at start-up).
    const bool coolingDown =
        _hasWritten && _saveCooldown && _lastSaveTime + _saveCooldownFrequency > _realtimeClock();
    if (coolingDown ? saveMode != SaveMode::Force : saveMode == SaveMode::Skip) {
        if (engine::Trace::Enabled()) {
            const Entry* stored = Find(versionSaveKey);
            engine::Trace::Record("save", "held",
                                  {{"file", _fileName},
                                   {"version", VersionField(stored ? &stored->second : nullptr)},
                                   {"mode", ModeName(saveMode)},
                                   {"reason", coolingDown ? "cooldown" : "skip"}});
        }
        return;
    }

    if (_reloadPending && !ReloadBeforeWrite()) {
        ReportWriteFailure(_lastError, savedToFileCallback);
        return;
    }
    Set(timeStampSaveKey, LocalTimestamp());
    std::string version = "0";
    if (const Entry* stored = Find(versionSaveKey)) {
        const auto counter = ParseDecimal(stored->second);
        if (counter && *counter < std::numeric_limits<long long>::max()) {
            version = std::to_string(*counter + 1);
        } else {
            // Not our counter any more (edited by hand?): start counting again.
            engine::Console::Warning(LogLine("Save file " + _path.string() + " has a write counter \"" +
                                             stored->second + "\" that is not a number; restarting it at 0"));
        }
    }
    Set(versionSaveKey, std::move(version));
    _isEmptySave = false;

    if (_keepUnreadableCopy && !KeepCopyOfUnreadableFile()) {
        ReportWriteFailure(_lastError, savedToFileCallback);
        return;
    }
    const std::string bytes = Serialize();
    if (!WriteFile(bytes)) {
        ReportWriteFailure(_lastError, savedToFileCallback);
        return;
    }
    _keepUnreadableCopy = false;
    if (_saveCooldown) _lastSaveTime = _realtimeClock();
    _hasWritten = true;
    if (engine::Trace::Enabled())
        engine::Trace::Record("save", "written",
                              {{"file", _fileName},
                               {"version", VersionField(&Find(versionSaveKey)->second)},
                               {"mode", ModeName(saveMode)}});
    // Only now is the new content in place. A directory that could not be synced is reported,
    // but the save is not called failed: the file already holds the new content.
    _lastError.clear();
    if (_syncDirectory) {
        if (const FileResult synced = AtomicFile::SyncDirectory(_path.parent_path()); !synced) {
            _lastError = synced.error;
            engine::Console::Error(LogLine("Saved " + _path.string() + ", but " + synced.error +
                                           "; a power cut could still lose this save"));
        }
    }
    if (savedToFileCallback) savedToFileCallback(true);
}

// Writes the store file and, with hashing on, its digest companion, so that at every moment a
// crash leaves a pair that agrees (or one that the next open completes, see
// RecoverInterruptedSave): new bytes to a temporary file, the companion's new bytes to its own
// temporary file, both flushed, then the companion renamed, then the store file renamed. The
// directory is synced once afterwards by the caller.
//
// Both temporary files are written (and their write-back started, see AtomicFile::Stage) before
// either is flushed, and flushed one right after the other: the second flush then finds its
// data on the disk already, so the pair costs little more than one file's flush
// (bench/framework-lite). Crash safety is that of
// flushing each before writing the next: nothing is renamed until both are on the disk, so a
// crash before the companion's rename leaves the old pair (plus stray temporaries, removed at
// the next open), one between the two renames leaves the new digest beside a flushed
// temporary store file with the new bytes (completed at the next open), and one after leaves
// the new pair.
bool SaveSystemJson::WriteFile(const std::string& bytes) {
    if (!_useHash) {
        if (!_flushFirst) {
            const FileResult written = AtomicFile::Write(_path, bytes, false);
            if (!written) _lastError = written.error;
            return written.ok;
        }
        // The companion of a pair: the owner's store file first, then this one.
        AtomicFile::Staged mine;
        if (const FileResult staged = AtomicFile::Stage(_path, bytes, mine); !staged) {
            _lastError = staged.error;
            return false;
        }
        if (const FileResult flushed = AtomicFile::Flush(*_flushFirst); !flushed) {
            AtomicFile::Discard(mine);
            _lastError = flushed.error;
            return false;
        }
        if (const FileResult flushed = AtomicFile::Flush(mine); !flushed) {
            _lastError = flushed.error;
            return false;
        }
        if (const FileResult committed = AtomicFile::Commit(std::exchange(mine.temp, {}), _path);
            !committed) {
            _lastError = committed.error;
            return false;
        }
        return true;
    }
    AtomicFile::Staged staged;
    if (const FileResult written = AtomicFile::Stage(_path, bytes, staged); !written) {
        _lastError = written.error;
        return false;
    }
    const HmacMd5::Digest digest = HmacMd5::Compute(_digestKey, bytes);
    if (!WriteDigest(digest, &staged)) {
        AtomicFile::Discard(staged);
        return false;
    }
    // The companion flushed the store file before its own rename; this only guards a write of
    // the companion that ended without reaching it.
    if (const FileResult flushed = AtomicFile::Flush(staged); !flushed) {
        _lastError = flushed.error;
        if (_onDiskDigest && !WriteDigest(*_onDiskDigest))
            _lastError = flushed.error + "; the digest companion could not be restored either: " + _lastError;
        return false;
    }
    if (const FileResult committed = AtomicFile::Commit(std::exchange(staged.temp, {}), _path); !committed) {
        _lastError = committed.error;
        // The companion already names the new bytes; give it the old digest back so that the
        // file that stayed is not taken for a tampered one.
        if (_onDiskDigest && !WriteDigest(*_onDiskDigest))
            _lastError =
                committed.error + "; the digest companion could not be restored either: " + _lastError;
        return false;
    }
    _onDiskDigest = digest;
    return true;
}

bool SaveSystemJson::WriteDigest(const HmacMd5::Digest& digest, AtomicFile::Staged* flushFirst) {
    if (!_companion)
        _companion =
            std::make_unique<SaveSystemJson>(_fileName + std::string(kHashFileSuffix), false, nullptr);
    _companion->_syncDirectory = false;  // the store syncs the directory once for the pair
    _companion->_flushFirst = flushFirst;
    bool written = false;
    _companion->SetValue(kHashKey, std::vector<std::uint8_t>(digest.begin(), digest.end()), SaveMode::Normal,
                         [&written](bool ok) { written = ok; });
    _companion->_flushFirst = nullptr;
    if (!written) _lastError = _companion->LastError();
    return written;
}

// The file could not be read at load. Read it again now and lay this session's changes over
// its keys; if it still cannot be read, the save fails rather than dropping them.
bool SaveSystemJson::ReloadBeforeWrite() {
    std::string bytes;
    std::error_code ec;
    if (!fs::exists(_path, ec) && !ec) {
        bytes.clear();  // gone meanwhile: nothing on disk to keep
    } else if (const FileResult read = AtomicFile::Read(_path, bytes); !read) {
        _lastError = read.error + " (the file is not replaced, so that the keys it holds are not lost)";
        return false;
    }
    std::vector<Entry> base;
    std::string problem;
    if (!ParseFile(bytes, base, problem)) {
        engine::Console::Error(LogLine("Save file " + _path.string() + " is malformed: " + problem +
                                       ". A copy is kept before it is replaced."));
        _keepUnreadableCopy = true;
        base.clear();
    }
    if (_useHash) _onDiskDigest = HmacMd5::Compute(_digestKey, bytes);
    std::vector<std::pair<std::string, std::optional<std::string>>> journal;
    journal.swap(_journal);
    _reloadPending = false;
    SavedData = std::move(base);
    for (auto& [key, text] : journal) {
        if (text)
            Set(key, std::move(*text));
        else
            Remove(key);
    }
    return true;
}

bool SaveSystemJson::KeepCopyOfUnreadableFile() {
    std::string old;
    if (const FileResult read = AtomicFile::Read(_path, old); !read) {
        std::error_code ec;
        if (!fs::exists(_path, ec) && !ec) {
            _keepUnreadableCopy = false;  // gone meanwhile: nothing left to keep
            return true;
        }
        _lastError = "cannot keep a copy of the unreadable file before replacing it: " + read.error;
        return false;
    }
    fs::path copy = _path;
    copy += ".corrupt";
    std::error_code ec;
    for (int n = 1; fs::exists(copy, ec); ++n) {
        copy = _path;
        copy += ".corrupt." + std::to_string(n);
    }
    if (const FileResult written = AtomicFile::Write(copy, old, false); !written) {
        _lastError = "cannot keep a copy of the unreadable file before replacing it: " + written.error;
        return false;
    }
    engine::Console::Warning(
        LogLine("Kept a copy of the unreadable save file " + _path.string() + " as " + copy.string()));
    _keepUnreadableCopy = false;
    return true;
}

void SaveSystemJson::ReportWriteFailure(const std::string& error,
                                        const SavedToFileCallback& savedToFileCallback) {
    _lastError = error;
    engine::Console::Error(LogLine("Save failed: " + error));
    if (savedToFileCallback) savedToFileCallback(false);
}

}  // namespace Corvane::Lite::Utils
