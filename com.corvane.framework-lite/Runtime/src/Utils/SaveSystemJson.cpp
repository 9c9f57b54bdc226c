#include "Corvane/Lite/Utils/SaveSystemJson.hpp"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <limits>
#include <system_error>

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
// (a separator, "..", or an absolute path) is refused.
void CheckFileName(const std::string& fileName) {
    if (fileName.empty()) throw ArgumentError("File name must have a value");
    if (fileName.find('/') != std::string::npos || fileName.find('\\') != std::string::npos ||
        fileName.find("..") != std::string::npos) {
        throw ArgumentError("File name " + fileName +
                            " must be a plain name inside the persistent data directory (no path "
                            "separators and no \"..\")");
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
        case SaveMode::Force: return "Force";
        case SaveMode::Skip: return "Skip";
        default: return "Normal";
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
    std::error_code ec;
    if (!fs::exists(_path, ec) && !ec) {
        if (const FileResult created = AtomicFile::Write(_path, {}); !created) {
            _lastError = created.error;
            engine::Console::Error(LogLine("Could not create the empty save file: " + created.error));
        }
        _isEmptySave = true;
        return;
    }

    std::string bytes;
    const FileResult read = AtomicFile::Read(_path, bytes);
    if (_useHash) {
        const bool valid = read.ok && IsSaveDataValid(bytes);
        engine::Console::Log(LogLine(std::string("Save data valid: ") + (valid ? "True" : "False")));
        if (saveDataValid) saveDataValid(valid);
    }
    if (!read) {
        engine::Console::Error(
            LogLine("Could not read save file: " + read.error +
                    ". Starting with no saved data; the file is kept until the next save."));
        _keepUnreadableCopy = true;
        return;
    }
    std::string problem;
    if (!ParseFile(bytes, problem)) {
        SavedData.clear();
        engine::Console::Error(
            LogLine("Save file " + _path.string() + " is malformed: " + problem +
                    ". Starting with no saved data; the file is kept until the next save."));
        _keepUnreadableCopy = true;
    }
}

bool SaveSystemJson::ParseFile(const std::string& bytes, std::string& problem) {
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
    SavedData.reserve(json.size());
    for (auto& [key, value] : json.items()) {
        if (!value.is_string()) {
            problem = "the value of \"" + key + "\" is not a JSON string";
            return false;
        }
        SavedData.emplace_back(key, value.get<std::string>());
    }
    return true;
}

bool SaveSystemJson::IsSaveDataValid(const std::string& bytes) const {
    if (bytes.empty()) return true;
    SaveSystemJson companion(_fileName + std::string(kHashFileSuffix), false, nullptr);
    std::optional<std::vector<std::uint8_t>> stored;
    try {
        stored = companion.GetValue<std::optional<std::vector<std::uint8_t>>>(kHashKey, std::nullopt);
    } catch (const std::runtime_error&) {
        // A companion without a readable digest cannot vouch for the file.
        return false;
    }
    if (!stored) return false;
    const auto digest = HmacMd5::Compute(_digestKey, bytes);
    return stored->size() == digest.size() && std::equal(digest.begin(), digest.end(), stored->begin());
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
    if (Entry* entry = Find(key)) {
        entry->second = std::move(text);
    } else {
        SavedData.emplace_back(std::string(key), std::move(text));
    }
}

bool SaveSystemJson::Remove(std::string_view key) {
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
    if (const FileResult written = AtomicFile::Write(_path, bytes); !written) {
        ReportWriteFailure(written.error, savedToFileCallback);
        return;
    }
    _keepUnreadableCopy = false;
    _lastError.clear();
    if (_saveCooldown) _lastSaveTime = _realtimeClock();
    _hasWritten = true;
    if (engine::Trace::Enabled())
        engine::Trace::Record("save", "written",
                              {{"file", _fileName},
                               {"version", VersionField(&Find(versionSaveKey)->second)},
                               {"mode", ModeName(saveMode)}});
    // The callback comes last so that "true" also covers the digest: a store whose digest
    // could not be written would be reported as tampered with on the next start.
    if (_useHash && !WriteDigest(bytes)) {
        ReportWriteFailure(_lastError, savedToFileCallback);
        return;
    }
    if (savedToFileCallback) savedToFileCallback(true);
}

bool SaveSystemJson::WriteDigest(const std::string& bytes) {
    const auto digest = HmacMd5::Compute(_digestKey, bytes);
    SaveSystemJson companion(_fileName + std::string(kHashFileSuffix), false, nullptr);
    bool written = false;
    companion.SetValue(kHashKey, std::vector<std::uint8_t>(digest.begin(), digest.end()), SaveMode::Normal,
                       [&written](bool ok) { written = ok; });
    if (!written) _lastError = companion.LastError();
    return written;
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
    if (const FileResult written = AtomicFile::Write(copy, old); !written) {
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
