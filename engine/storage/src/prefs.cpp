#include "engine/prefs.hpp"

#include <sqlite3.h>

#include <cmath>
#include <ctime>
#include <set>
#include <string>
#include <system_error>

#include "engine/console.hpp"
#include "engine/paths.hpp"

namespace engine {
namespace fs = std::filesystem;
namespace {

// Stored type tags. A value keeps the tag it was written with, so a read with another
// getter can tell it apart and return the default instead of a converted value.
enum class ValueType : int { Int = 1, Float = 2, String = 3 };

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS prefs ("
    " key TEXT PRIMARY KEY NOT NULL,"
    " type INTEGER NOT NULL,"
    " value)";

struct Statements {
    sqlite3_stmt* get = nullptr;
    sqlite3_stmt* set = nullptr;
    sqlite3_stmt* has = nullptr;
    sqlite3_stmt* erase = nullptr;
    sqlite3_stmt* eraseAll = nullptr;
    sqlite3_stmt* create = nullptr;
};

struct PrefsState {
    sqlite3* db = nullptr;
    Statements st;
    fs::path file;
    // Failed opens since the store was last open; each use tries again, so one bad moment
    // (a full disk, a lock held too long) does not turn the store off for the whole session.
    int failedOpens = 0;
    // Keys read as their defaults while the store could not be opened. A later write to one of
    // them could be derived from that default (coins added to a balance read as 0), so it must
    // not replace a value that was on disk all along.
    std::set<std::string, std::less<>> servedDefaults;

    ~PrefsState() { CloseDb(); }

    void CloseDb() {
        for (sqlite3_stmt* s : {st.get, st.set, st.has, st.erase, st.eraseAll, st.create})
            sqlite3_finalize(s);
        st = {};
        if (db) sqlite3_close(db);
        db = nullptr;
    }
};

PrefsState& State() {
    static PrefsState state;
    return state;
}

// Why an open failed: a damaged file is moved aside and replaced, anything else (no space,
// no permission, a lock held too long) leaves the file alone.
enum class OpenResult { Ok, Damaged, Failed };

bool IsDamagedCode(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

OpenResult TryOpen(PrefsState& s, std::string& what) {
    const std::string name = s.file.string();
    int rc = sqlite3_open_v2(name.c_str(), &s.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        what = s.db ? sqlite3_errmsg(s.db) : sqlite3_errstr(rc);
        s.CloseDb();
        return OpenResult::Failed;
    }
    sqlite3_extended_result_codes(s.db, 1);
    sqlite3_busy_timeout(s.db, 2000);

    auto fail = [&](int code) {
        what = sqlite3_errmsg(s.db);
        s.CloseDb();
        return IsDamagedCode(code) ? OpenResult::Damaged : OpenResult::Failed;
    };
    // Look before writing anything: a damaged or foreign file must reach the aside copy as it
    // was found.
    sqlite3_stmt* check = nullptr;
    rc = sqlite3_prepare_v2(s.db, "PRAGMA quick_check", -1, &check, nullptr);
    if (rc != SQLITE_OK) return fail(rc);
    rc = sqlite3_step(check);
    std::string verdict;
    if (rc == SQLITE_ROW) {
        const auto* text = sqlite3_column_text(check, 0);
        verdict = text ? reinterpret_cast<const char*>(text) : "";
    }
    sqlite3_finalize(check);
    if (rc != SQLITE_ROW) return fail(rc);
    if (verdict != "ok") {
        what = "integrity check failed: " + verdict;
        s.CloseDb();
        return OpenResult::Damaged;
    }
    sqlite3_stmt* probe = nullptr;
    rc = sqlite3_prepare_v2(s.db, "SELECT key, type, value FROM prefs LIMIT 0", -1, &probe, nullptr);
    sqlite3_finalize(probe);
    if (rc != SQLITE_OK) {
        sqlite3_stmt* table = nullptr;
        sqlite3_prepare_v2(s.db, "SELECT 1 FROM sqlite_master WHERE name = 'prefs'", -1, &table, nullptr);
        const bool foreign = table && sqlite3_step(table) == SQLITE_ROW;
        sqlite3_finalize(table);
        if (foreign) {
            what = "its 'prefs' table has an unexpected layout";
            s.CloseDb();
            return OpenResult::Damaged;
        }
    }

    // WAL with full sync: a commit is on disk before the call returns, and a process killed
    // mid-write leaves either the old or the new value, never a torn file.
    for (const char* sql : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL", kSchema}) {
        rc = sqlite3_exec(s.db, sql, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return fail(rc);
    }

    struct {
        sqlite3_stmt** stmt;
        const char* sql;
    } const prepared[] = {
        {&s.st.get, "SELECT type, value FROM prefs WHERE key = ?1"},
        {&s.st.set,
         "INSERT INTO prefs(key, type, value) VALUES(?1, ?2, ?3)"
         " ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value"},
        {&s.st.has, "SELECT 1 FROM prefs WHERE key = ?1"},
        {&s.st.erase, "DELETE FROM prefs WHERE key = ?1"},
        {&s.st.eraseAll, "DELETE FROM prefs"},
        {&s.st.create, "INSERT INTO prefs(key, type, value) VALUES(?1, ?2, ?3) ON CONFLICT(key) DO NOTHING"},
    };
    for (const auto& p : prepared) {
        rc = sqlite3_prepare_v3(s.db, p.sql, -1, SQLITE_PREPARE_PERSISTENT, p.stmt, nullptr);
        if (rc != SQLITE_OK) return fail(rc);
    }
    return OpenResult::Ok;
}

// A free name beside the damaged file: "<file>.corrupt-YYYYMMDD-HHMMSS[-N]".
fs::path AsideName(const fs::path& file) {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    const std::string base = file.string() + ".corrupt-" + stamp;
    fs::path aside = base;
    std::error_code ec;
    for (int n = 1; fs::exists(aside, ec) || fs::exists(aside.string() + "-wal", ec); ++n)
        aside = base + "-" + std::to_string(n);
    return aside;
}

// Moves the damaged file and its journal companions aside (they are kept for inspection,
// never deleted). False when the main file could not be moved.
bool MoveAside(const fs::path& file, fs::path& aside, std::string& error) {
    aside = AsideName(file);
    std::error_code ec;
    fs::rename(file, aside, ec);
    if (ec) {
        error = ec.message();
        return false;
    }
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        const fs::path companion = file.string() + suffix;
        if (fs::exists(companion, ec)) fs::rename(companion, aside.string() + suffix, ec);
    }
    return true;
}

// SQLite gives each connection's page cache a first block of 20 pages and links them all up
// at once, writing into every one: some 40 of a headless start's page faults for a store of
// three pages. Without it, pages are allocated as they are read. This is process-wide and only
// takes before SQLite's first use, so it is asked for once, before the first open (later it is
// refused and changes nothing).
void UseLeanPageCache() {
    static const bool asked = [] {
        sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
        return true;
    }();
    (void)asked;
}

void Open(PrefsState& s) {
    UseLeanPageCache();
    s.file = Paths::PersistentDataPath() / Prefs::kFileName;
    std::string what;
    OpenResult result = TryOpen(s, what);
    if (result == OpenResult::Damaged) {
        fs::path aside;
        std::string moveError;
        if (!MoveAside(s.file, aside, moveError)) {
            what = "it is damaged (" + what + ") and could not be moved aside (" + moveError + ")";
            result = OpenResult::Failed;
        } else {
            Console::Error("Prefs: preferences file '" + s.file.string() + "' is damaged (" + what +
                           "); moved it to '" + aside.string() + "' and started an empty store");
            result = TryOpen(s, what);
        }
    }
    if (result == OpenResult::Ok) {
        if (s.failedOpens > 0)
            Console::Warning("Prefs: opened preferences file '" + s.file.string() + "' after " +
                             std::to_string(s.failedOpens) +
                             " failed attempt(s); stored progress is read again");
        s.failedOpens = 0;
        return;
    }
    if (s.failedOpens++ == 0)
        Console::Error("Prefs: cannot open preferences file '" + s.file.string() + "': " + what +
                       "; until it opens, reads give their defaults and nothing stored is changed "
                       "(it is tried again at each use)");
}

PrefsState* Ready() {
    auto& s = State();
    if (!s.db) Open(s);
    return s.db ? &s : nullptr;
}

void BindKey(sqlite3_stmt* stmt, std::string_view key) {
    // A default-constructed view has no data pointer, which SQLite would bind as NULL.
    sqlite3_bind_text(stmt, 1, key.data() ? key.data() : "", static_cast<int>(key.size()), SQLITE_STATIC);
}

// Runs a statement that changes the store; the statement is always left reset and unbound.
// The error text is built only on failure, so a successful change allocates nothing.
template <class Describe>
bool Change(PrefsState& s, sqlite3_stmt* stmt, Describe describe) {
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (rc == SQLITE_DONE) return true;
    Console::Error("Prefs: could not " + describe() + " in '" + s.file.string() +
                   "': " + sqlite3_errmsg(s.db));
    return false;
}

// Whether the store holds the key.
bool IsStored(PrefsState& s, std::string_view key) {
    BindKey(s.st.has, key);
    const bool found = sqlite3_step(s.st.has) == SQLITE_ROW;
    sqlite3_reset(s.st.has);
    sqlite3_clear_bindings(s.st.has);
    return found;
}

bool Store(std::string_view key, ValueType type, auto bindValue) {
    PrefsState* s = Ready();
    if (!s) {
        Console::Error("Prefs: could not store '" + std::string(key) +
                       "': the preferences store is not open");
        return false;
    }
    if (!s->servedDefaults.empty()) {
        if (auto it = s->servedDefaults.find(key); it != s->servedDefaults.end()) {
            s->servedDefaults.erase(it);
            if (IsStored(*s, key)) {
                Console::Error("Prefs: did not store '" + std::string(key) + "' in '" + s->file.string() +
                               "': it was read as its default while the store could not be opened, and the "
                               "value stored before is kept");
                return false;
            }
        }
    }
    sqlite3_stmt* stmt = s->st.set;
    BindKey(stmt, key);
    sqlite3_bind_int(stmt, 2, static_cast<int>(type));
    bindValue(stmt);
    return Change(*s, stmt, [key] { return "store '" + std::string(key) + "'"; });
}

void NoteServedDefault(std::string_view key) {
    auto& served = State().servedDefaults;
    if (served.find(key) == served.end()) served.emplace(key);
}

// Looks the key up and hands the value column to `read` when the stored type matches.
template <class T, class Read>
T Fetch(std::string_view key, ValueType type, T fallback, Read read) {
    PrefsState* s = Ready();
    if (!s) {
        NoteServedDefault(key);
        return fallback;
    }
    sqlite3_stmt* stmt = s->st.get;
    BindKey(stmt, key);
    T result = std::move(fallback);
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW && sqlite3_column_int(stmt, 0) == static_cast<int>(type))
        read(stmt, result);
    else if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        NoteServedDefault(key);  // the caller gets the default although a value may be stored
        Console::Error("Prefs: could not read '" + std::string(key) + "' from '" + s->file.string() +
                       "': " + sqlite3_errmsg(s->db));
    }
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return result;
}

}  // namespace

bool Prefs::SetInt(std::string_view key, int value) {
    return Store(key, ValueType::Int, [value](sqlite3_stmt* stmt) { sqlite3_bind_int(stmt, 3, value); });
}

int Prefs::GetInt(std::string_view key, int defaultValue) {
    return Fetch(key, ValueType::Int, defaultValue, [](sqlite3_stmt* stmt, int& out) {
        if (sqlite3_column_type(stmt, 1) != SQLITE_INTEGER) return;
        const sqlite3_int64 v = sqlite3_column_int64(stmt, 1);
        if (v >= INT32_MIN && v <= INT32_MAX) out = static_cast<int>(v);
    });
}

bool Prefs::SetFloat(std::string_view key, float value) {
    return Store(key, ValueType::Float,
                 [value](sqlite3_stmt* stmt) { sqlite3_bind_double(stmt, 3, static_cast<double>(value)); });
}

float Prefs::GetFloat(std::string_view key, float defaultValue) {
    return Fetch(key, ValueType::Float, defaultValue, [](sqlite3_stmt* stmt, float& out) {
        // SQLite stores NaN as NULL; keep it a NaN rather than the default.
        if (sqlite3_column_type(stmt, 1) == SQLITE_NULL)
            out = std::nanf("");
        else if (sqlite3_column_type(stmt, 1) == SQLITE_FLOAT)
            out = static_cast<float>(sqlite3_column_double(stmt, 1));
    });
}

bool Prefs::SetString(std::string_view key, std::string_view value) {
    return Store(key, ValueType::String, [value](sqlite3_stmt* stmt) {
        sqlite3_bind_text(stmt, 3, value.data() ? value.data() : "", static_cast<int>(value.size()),
                          SQLITE_STATIC);
    });
}

std::string Prefs::GetString(std::string_view key, std::string_view defaultValue) {
    return Fetch(key, ValueType::String, std::string(defaultValue), [](sqlite3_stmt* stmt, std::string& out) {
        if (sqlite3_column_type(stmt, 1) != SQLITE_TEXT) return;
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
        out.assign(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(stmt, 1)));
    });
}

bool Prefs::HasKey(std::string_view key) {
    PrefsState* s = Ready();
    if (!s) {
        NoteServedDefault(key);
        return false;
    }
    return IsStored(*s, key);
}

int Prefs::GetOrCreateInt(std::string_view key, int defaultValue) {
    PrefsState* s = Ready();
    if (!s) {
        NoteServedDefault(key);
        return defaultValue;
    }
    if (IsStored(*s, key)) return GetInt(key, defaultValue);
    // A default holds nothing the player did: if a power cut takes it, the next start creates
    // it again, the same. So it is committed without waiting for the disk (synchronous=NORMAL;
    // in WAL mode the commit is still atomic, and the next full commit or the checkpoint at
    // close makes it durable), where a first start would otherwise wait for one flush per key.
    // Every other change keeps synchronous=FULL: if it cannot be restored, the store is closed
    // so that the next use reopens it with FULL.
    const bool relaxed =
        sqlite3_exec(s->db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr) == SQLITE_OK;
    // Insert only when absent: a default never replaces what is stored, even if the key could
    // not be seen a moment ago.
    sqlite3_stmt* stmt = s->st.create;
    BindKey(stmt, key);
    sqlite3_bind_int(stmt, 2, static_cast<int>(ValueType::Int));
    sqlite3_bind_int(stmt, 3, defaultValue);
    const bool created = Change(*s, stmt, [key] { return "create '" + std::string(key) + "'"; });
    if (relaxed && sqlite3_exec(s->db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr) != SQLITE_OK) {
        Console::Error("Prefs: could not turn full sync back on for '" + s->file.string() +
                       "': " + sqlite3_errmsg(s->db) + "; the store is opened again at its next use");
        s->CloseDb();
    }
    if (!created) return defaultValue;
    return GetInt(key, defaultValue);
}

bool Prefs::DeleteKey(std::string_view key) {
    PrefsState* s = Ready();
    if (!s) return false;
    BindKey(s->st.erase, key);
    return Change(*s, s->st.erase, [key] { return "delete '" + std::string(key) + "'"; });
}

bool Prefs::DeleteAll() {
    PrefsState* s = Ready();
    if (!s) return false;
    return Change(*s, s->st.eraseAll, [] { return std::string("delete every key"); });
}

void Prefs::Save() {}

void Prefs::Reopen() {
    Close();
    Ready();
}

void Prefs::Close() {
    auto& s = State();
    s.CloseDb();
    s.failedOpens = 0;
    s.servedDefaults.clear();
}

std::filesystem::path Prefs::FilePath() {
    Ready();
    return State().file;
}

}  // namespace engine
