// The driver of the I/O fault sweep (scripts/fault-sweep runs it under fault_shim):
//   storage_fault prepare <dir>          the old content: a save pair, a preference, an outbox line
//   storage_fault act <dir> <results>    changes all three (run under the shim); writes what
//                                        each call reported to <results>
//   storage_fault verify <dir> <results> opens everything as the next start would and checks
//                                        that the old content is whole, a failure was reported
//                                        as one, and a reported success holds the new content
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Corvane/Analytics/AnalyticsOutbox.hpp"
#include "Corvane/Lite/Utils/SaveSystemJson.hpp"
#include "engine/console.hpp"
#include "engine/paths.hpp"
#include "engine/prefs.hpp"

namespace fs = std::filesystem;
using Corvane::Lite::Utils::SaveMode;
using Corvane::Lite::Utils::SaveSystemJson;

namespace {
constexpr const char* kOutbox = "fault-outbox.jsonl";

int Fail(const std::string& what) {
    std::fprintf(stderr, "storage_fault: FAIL: %s\n", what.c_str());
    return 1;
}

bool Saved(SaveSystemJson& store, const std::string& value) {
    bool ok = false;
    store.SetValue("k", value, SaveMode::Normal, [&ok](bool saved) { ok = saved; });
    return ok;
}

std::vector<std::string> Lines(const fs::path& file, bool& torn) {
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    torn = !text.empty() && text.back() != '\n';
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(text.substr(start, nl - start));
    return lines;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Fail("usage: storage_fault prepare|act|verify <dir> [results]");
    const std::string mode = argv[1];
    const fs::path dir = argv[2];
    engine::Console::SetEcho(false);
    engine::Paths::SetPersistentDataPath(dir);

    if (mode == "prepare") {
        fs::create_directories(dir);
        SaveSystemJson store("SaveData");
        if (!Saved(store, "old")) return Fail("prepare: save");
        if (!engine::Prefs::SetInt("k", 1)) return Fail("prepare: prefs");
        if (!Corvane::Analytics::Services::AnalyticsOutbox(kOutbox).Append({{"n", 1}}))
            return Fail("prepare: outbox");
        return 0;
    }
    if (mode == "count") {  // one save of an existing pair, for the shim's directory-sync count
        SaveSystemJson store("SaveData");
        return Saved(store, "counted") ? 0 : Fail("count: the save failed");
    }
    if (argc < 4) return Fail("missing the results file");
    const fs::path results = argv[3];
    if (mode == "act-files") {  // the save pair and a new outbox only: their directory syncs are ours
        nlohmann::json reported;
        {
            SaveSystemJson store("SaveData");
            reported["save"] = Saved(store, "new");
            reported["saveError"] = store.LastError();
        }
        Corvane::Analytics::Services::AnalyticsOutbox outbox("fault-new.jsonl");
        reported["outbox"] = outbox.Append({{"n", 1}});
        reported["outboxError"] = outbox.LastError();
        std::ofstream(results) << reported.dump();
        return 0;
    }
    if (mode == "verify-files") {
        nlohmann::json reported;
        {
            std::ifstream in(results);
            reported = nlohmann::json::parse(in, nullptr, false);
        }
        if (!reported.is_object()) return Fail("act-files left no results (it crashed?)");
        std::vector<bool> valid;
        SaveSystemJson store("SaveData", true, [&valid](bool v) { valid.push_back(v); });
        if (valid != std::vector<bool>{true}) return Fail("the save store reads as tampered with");
        if (store.GetValue<std::string>("k", "") != (reported["save"].get<bool>() ? "new" : "old"))
            return Fail("the save store does not hold what its save reported");
        bool torn = false;
        const auto lines = Lines(dir / "fault-new.jsonl", torn);
        if (reported["outbox"].get<bool>() && (lines.size() != 1 || torn))
            return Fail("the new outbox lost its line");
        // A directory that could not be synced is said out loud, even where the content is in place.
        if (const char* failed = std::getenv("WF_FAULT_FAILED_DIRSYNC"); failed && *failed == '1') {
            const bool said =
                !reported["save"].get<bool>() || !reported["saveError"].get<std::string>().empty() ||
                !reported["outbox"].get<bool>() || !reported["outboxError"].get<std::string>().empty();
            if (!said) return Fail("a failed directory sync was reported nowhere");
        }
        return 0;
    }
    if (mode == "act") {
        nlohmann::json reported;
        {
            SaveSystemJson store("SaveData");
            reported["save"] = Saved(store, "new");
            reported["saveError"] = store.LastError();
        }
        reported["prefs"] = engine::Prefs::SetInt("k", 2);
        engine::Prefs::Close();
        Corvane::Analytics::Services::AnalyticsOutbox outbox(kOutbox);
        reported["outbox"] = outbox.Append({{"n", 2}});
        reported["outboxError"] = outbox.LastError();
        std::ofstream(results) << reported.dump();
        return 0;
    }
    if (mode != "verify") return Fail("unknown mode " + mode);
    nlohmann::json reported;
    {
        std::ifstream in(results);
        reported = nlohmann::json::parse(in, nullptr, false);
    }
    if (!reported.is_object()) return Fail("act left no results (it crashed?)");

    engine::Console::ClearLines();
    std::vector<bool> valid;
    SaveSystemJson store("SaveData", true, [&valid](bool v) { valid.push_back(v); });
    if (valid != std::vector<bool>{true}) return Fail("the save store reads as tampered with");
    const std::string value = store.GetValue<std::string>("k", "");
    const std::string expected = reported["save"].get<bool>() ? "new" : "old";
    if (value != expected)
        return Fail("the save store holds \"" + value + "\" but the save reported " +
                    (reported["save"].get<bool>() ? "success" : "failure"));

    engine::Prefs::Reopen();
    const int pref = engine::Prefs::GetInt("k", -1);
    // SQLite may keep a commit whose final sync failed; a failure must never leave a third value.
    if (reported["prefs"].get<bool>() ? pref != 2 : (pref != 1 && pref != 2))
        return Fail("the preference holds " + std::to_string(pref));
    engine::Prefs::Close();

    bool torn = false;
    const auto lines = Lines(dir / kOutbox, torn);
    const bool appended = reported["outbox"].get<bool>();
    const bool whole = !lines.empty() && lines[0] == R"({"n":1})" &&
                       (lines.size() == 1 ? !appended : lines.size() == 2 && lines[1] == R"({"n":2})");
    if (!whole) return Fail("the outbox lost or damaged a line (" + std::to_string(lines.size()) + " lines)");
    if (appended && torn) return Fail("the outbox ends in a torn line after a reported append");

    for (const auto& line : engine::Console::Lines())
        if (line.level == engine::LogLevel::Error && line.text.find("damaged") != std::string::npos)
            return Fail("a store was found damaged: " + line.text);
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().find(".tmp.") != std::string::npos)
            return Fail("a temporary file is left after opening: " + e.path().filename().string());
    return 0;
}
