/*
 * Drives a JSON key/value save store through its public calls and checks the bytes on disk, the
 * callbacks, the console and what a second store reads back. A change goes to memory first, then
 * the save mode and the cooldown decide whether it is written. With the digest in use, a save
 * replaces the companion file first and the store file second, so a crash can fall between the
 * two. Validity checks, recovery and removal of temporaries happen when a store opens, which is
 * why many tests close a store and open another on the same directory.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "Corvane/Lite/Utils/AtomicFile.hpp"
#include "Corvane/Lite/Utils/Base64.hpp"
#include "Corvane/Lite/Utils/FrameworkSettings.hpp"
#include "Corvane/Lite/Utils/SaveSystemJson.hpp"
#include "SaveTestSupport.hpp"
#include "engine/engine.hpp"
#include "engine/trace.hpp"

using namespace Corvane::Lite::Utils;
using namespace savetest;
using ::testing::HasSubstr;

namespace {

// RFC 2104 written out over plain MD5, independent of the store's own HMAC helper.
std::vector<std::uint8_t> ReferenceHmacMd5(const std::string& key, const std::string& data) {
    auto md5 = [](const std::string& bytes) {
        std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
        unsigned int length = 0;
        // The call sets length to the 16 bytes of an MD5 digest; the returned string is cut to
        // that, not to the larger buffer.
        EVP_Digest(bytes.data(), bytes.size(), out.data(), &length, EVP_md5(), nullptr);
        return std::string(reinterpret_cast<const char*>(out.data()), length);
    };
    // A key over 64 bytes is replaced by its 16-byte digest, and either kind is then padded with
    // zeros to one full block.
    std::string block = key.size() > 64 ? md5(key) : key;
    block.resize(64, '\0');
    std::string inner(64, '\0'), outer(64, '\0');
    for (int i = 0; i < 64; ++i) {
        inner[i] = static_cast<char>(block[i] ^ 0x36);
        outer[i] = static_cast<char>(block[i] ^ 0x5c);
    }
    // The inner digest covers the data and the outer one covers the inner digest, each behind its
    // own masked copy of the key block.
    const std::string digest = md5(outer + md5(inner + data));
    return {digest.begin(), digest.end()};
}

// A clock that moves when a test assigns now. Fn captures this, so the object must stay in place
// and outlive the calls of any store using it; the tests declare it before the store for that
// reason.
struct ManualClock {
    double now = 10.0;
    SaveSystemJson::RealtimeClock Fn() {
        return [this] { return now; };
    }
};

// Records each callback result in order. An empty list means that no callback came, which the
// tests keep apart from a single false. Fn captures this, so the log must still exist when the
// store calls back.
struct CallbackLog {
    std::vector<bool> calls;
    SavedToFileCallback Fn() {
        return [this](bool ok) { calls.push_back(ok); };
    }
};

class SaveSystemJsonTest : public SaveDirTest {
  protected:
    // Reads straight from disk, not through a store, so changes that are held in memory do not
    // show up here.
    std::string FileBytes(const std::string& name = "SaveData") const { return ReadFile(data / name); }
};

}  // namespace

// ---- File format ----

TEST_F(SaveSystemJsonTest, FileIsCompactJsonOfStringsInInsertionOrderWithReservedKeysLast) {
    SaveSystemJson store("SaveData", false, 1.0f, false);
    // The first write adds the two reserved keys behind the keys present at that moment and starts
    // the counter at 0.
    store.SetValue("LiteSamples_HeroHealth", 120);
    const std::string first = FileBytes();
    EXPECT_TRUE(std::regex_match(
        first,
        std::regex(
            R"(\{"LiteSamples_HeroHealth":"120","_timestamp":"\d\d/\d\d/\d{4} \d\d:\d\d:\d\d","_v":"0"\})")))
        << first;

    store.SetValue("name", std::string("abc"));
    store.SetValue("flag", false);
    store.SetValue("bytes", std::vector<std::uint8_t>{0, 1, 2, 255});
    store.SetValue("nothing", std::optional<std::string>{});
    store.SetValue("quote", std::string("a\"b\\c\n\xC3\xA9"));
    store.SetValue("LiteSamples_HeroHealth", -7);  // set again: keeps its place
    // Six more writes take the counter from 0 to 6. Each value is JSON text stored inside a JSON
    // string, so abc is quoted once as a value and escaped once more in the file. Keys added later
    // follow the reserved ones, which keep the place they got at the first write.
    EXPECT_EQ(WithoutTimestamps(FileBytes()),
              R"({"LiteSamples_HeroHealth":"-7","_timestamp":"TS","_v":"6","name":"\"abc\"","flag":"false",)"
              R"("bytes":"\"AAEC/w==\"","nothing":"null","quote":"\"a\\\"b\\\\c\\n)"
              "\xC3\xA9"
              R"(\""})");
}

TEST_F(SaveSystemJsonTest, ValuesRoundTripThroughTheFileAndFileOrderIsKept) {
    {
        // The inner scope ends this store before the next one opens, so the values below can come
        // from nowhere but the file.
        SaveSystemJson store("SaveData", false, 1.0f, false);
        store.SetValue("z", std::string("text with \"quotes\" and \xE2\x82\xAC"));
        store.SetValue("a", 2147483647);
        store.SetValue("m", std::vector<std::uint8_t>{9, 8, 7});
        store.SetValue("f", 0.25);
        store.SetValue("j", nlohmann::json{{"x", 1}, {"y", {true, nullptr}}});
    }
    SaveSystemJson reopened("SaveData", false, 1.0f, false);
    EXPECT_FALSE(reopened.IsEmptySave());
    EXPECT_EQ(reopened.GetValue<std::string>("z"), "text with \"quotes\" and \xE2\x82\xAC");
    EXPECT_EQ(reopened.GetValue<int>("a"), 2147483647);
    EXPECT_EQ(reopened.GetValue<std::vector<std::uint8_t>>("m"), (std::vector<std::uint8_t>{9, 8, 7}));
    EXPECT_EQ(reopened.GetValue<double>("f"), 0.25);
    EXPECT_EQ(reopened.GetValue<nlohmann::json>("j"), (nlohmann::json{{"x", 1}, {"y", {true, nullptr}}}));
    // Five SetValue calls count 0 to 4. Reserved keys can be read like others, though they cannot
    // be set.
    EXPECT_EQ(reopened.GetValue<int>("_v"), 4);
    // Rewrites the loaded keys without changing any, which shows that loading kept the file's
    // order; the counter moves on to 5.
    reopened.SaveData(SaveMode::Force);
    const std::string bytes = FileBytes();
    // The reserved keys joined at the first write, right after "z".
    EXPECT_LT(bytes.find("\"z\""), bytes.find("\"_timestamp\""));
    EXPECT_LT(bytes.find("\"_v\""), bytes.find("\"a\""));
    EXPECT_LT(bytes.find("\"a\""), bytes.find("\"m\""));
    EXPECT_LT(bytes.find("\"f\""), bytes.find("\"j\""));
    EXPECT_THAT(bytes, HasSubstr(R"("_v":"5")"));
}

TEST_F(SaveSystemJsonTest, MissingFileIsCreatedEmptyAndFlagsEmptySaveUntilFirstWrite) {
    SaveSystemJson store("Fresh", false, 1.0f, false);
    EXPECT_TRUE(store.IsEmptySave());
    ASSERT_TRUE(fs::exists(data / "Fresh"));
    // Opening creates the file with no bytes at all, not with an empty JSON object.
    EXPECT_EQ(fs::file_size(data / "Fresh"), 0u);
    store.SetValue("k", 1, SaveMode::Skip);
    // The flag follows the file, not memory: k is set, but Skip wrote nothing, so the save still
    // counts as empty.
    EXPECT_TRUE(store.IsEmptySave());
    store.SaveData();
    EXPECT_FALSE(store.IsEmptySave());
    EXPECT_FALSE(SaveSystemJson("Fresh", false, 1.0f, false).IsEmptySave());
}

TEST_F(SaveSystemJsonTest, RemoveAllDataLeavesOnlyReservedKeysWithCounterZero) {
    SaveSystemJson store("SaveData", false, 1.0f, false);
    store.SetValue("a", 1);
    store.SetValue("b", 2);
    CallbackLog log;
    // The counter stands at 1 after two writes. Clearing writes at once and starts again at 0
    // instead of going on to 2.
    store.RemoveAllData(log.Fn());
    EXPECT_EQ(log.calls, std::vector<bool>{true});
    EXPECT_EQ(WithoutTimestamps(FileBytes()), R"({"_timestamp":"TS","_v":"0"})");
    EXPECT_FALSE(store.HasKey("a"));
}

TEST_F(SaveSystemJsonTest, CounterThatIsNotANumberRestartsAtZero) {
    // The counter text seven is neither a number nor valid JSON. The save must still succeed, keep
    // k, and leave a message in the console.
    WriteFile(data / "SaveData", R"({"k":"1","_timestamp":"x","_v":"seven"})");
    SaveSystemJson store("SaveData", false, 1.0f, false);
    store.SaveData();
    EXPECT_EQ(WithoutTimestamps(FileBytes()), R"({"k":"1","_timestamp":"TS","_v":"0"})");
    EXPECT_TRUE(engine::Console::Contains("CORVANE LITE: "));
}

// ---- Reading values ----

TEST_F(SaveSystemJsonTest, GetValueFallsBackToDefaultOnlyWhereItShould) {
    // Every value here is a string, so the file itself loads without error. The faults lie in the
    // text inside the strings and show up when a value is decoded.
    WriteFile(
        data / "SaveData",
        R"({"zero":"0","falsy":"false","nul":"null","word":"\"abc\"","big":"3000000000","bad":"{oops"})");
    SaveSystemJson store("SaveData", false, 1.0f, false);

    // A stored 0 or false is a real value and must win over the default; a test for truthiness
    // would wrongly return 5 and true.
    EXPECT_EQ(store.GetValue<int>("zero", 5), 0);
    EXPECT_EQ(store.GetValue<int>("missing", 5), 5);
    EXPECT_FALSE(store.GetValue<bool>("falsy", true));
    EXPECT_EQ(store.GetValue<int>("word", 7), 7);  // wrong type: default
    EXPECT_EQ(store.GetValue<int>("big", 7), 7);   // does not fit an int: default, not a wrapped number
    // The same stored text fits a 64-bit type, so the fallback above depends on the requested
    // type, not on the value.
    EXPECT_EQ(store.GetValue<long long>("big"), 3000000000LL);
    EXPECT_EQ(store.GetValue<int>("bad", 7), 7);  // not JSON: default
    // A stored null gives way to a default that is not null, both for a plain string and for an
    // optional one.
    EXPECT_EQ(store.GetValue<std::string>("nul", "dflt"), "dflt");
    EXPECT_EQ(store.GetValue<std::optional<std::string>>("nul", std::string("dflt")), "dflt");
    // A missing key with a null default quietly gives null. A key stored as null with a null
    // default raises instead, as checked next.
    EXPECT_EQ(store.GetValue<std::optional<std::string>>("missing", std::nullopt), std::nullopt);

    try {
        (void)store.GetValue<std::optional<std::string>>("nul", std::nullopt);
        FAIL() << "expected SaveNullValueError";
    } catch (const SaveNullValueError& e) {
        EXPECT_STREQ(
            e.what(),
            "Trying to get value of type std::string from save system. The saved value and default value "
            "was null");
    }
    // With a null default the decoding error reaches the caller.
    EXPECT_THROW((void)store.GetValue<std::optional<int>>("word", std::nullopt), SaveDecodeError);
    // With the default 7 above, this same key gave 7; here there is no usable default to hide the
    // failure.
    EXPECT_THROW((void)store.GetValue<std::optional<int>>("bad", std::nullopt), SaveDecodeError);
}

// ---- Key rules ----

TEST_F(SaveSystemJsonTest, RefusedKeysRaiseFixedArgumentErrorsAndCallBackFalse) {
    SaveSystemJson store("SaveData", false, 1.0f, false);
    store.SetValue("keep", 1);
    const std::string before = FileBytes();

    // One refused call with its exact message. The callsBack flag says whether the callback hears
    // false before the exception leaves the call; RemoveKeys with an empty key reports through the
    // exception alone.
    struct Case {
        const char* label;
        std::function<void(SaveSystemJson&, SavedToFileCallback)> call;
        const char* message;
        bool callsBack;
    };
    const std::vector<Case> cases = {
        {"SetValue empty", [](auto& s, auto cb) { s.SetValue("", 1, SaveMode::Normal, cb); },
         "Key must have a value", true},
        {"SetValue _v", [](auto& s, auto cb) { s.SetValue("_v", 1, SaveMode::Force, cb); },
         "_v is reserved for SaveSystem and cannot be set by user", true},
        {"SetValue _timestamp",
         [](auto& s, auto cb) { s.SetValue("_timestamp", std::string("x"), SaveMode::Normal, cb); },
         "_timestamp is reserved for SaveSystem and cannot be set by user", true},
        {"RemoveKey _timestamp", [](auto& s, auto cb) { s.RemoveKey("_timestamp", SaveMode::Normal, cb); },
         "_timestamp is reserved for SaveSystem and cannot be removed by user", true},
        {"RemoveKey empty", [](auto& s, auto cb) { s.RemoveKey("", SaveMode::Normal, cb); },
         "Key must have a value", true},
        {"RemoveKeys reserved",
         [](auto& s, auto cb) {
             // The unknown key comes first, so the list must be walked past it before the reserved
             // key is refused.
             s.RemoveKeys({"nope", "_v"}, SaveMode::Normal, cb);
         },
         "_v is reserved for SaveSystem and cannot be removed by user", true},
        {"RemoveKeys empty",
         [](auto& s, auto cb) {
             s.RemoveKeys({"nope", ""}, SaveMode::Normal, cb);
         },
         "Key must have a value", false},
        {"HasKey empty", [](auto& s, auto) { (void)s.HasKey(""); }, "Key must have a value", false},
        {"GetValue empty", [](auto& s, auto) { (void)s.template GetValue<int>("", 3); },
         "Key must have a value", false},
        {"SetValue non-UTF-8 key", [](auto& s, auto cb) { s.SetValue("bad\xFF", 1, SaveMode::Normal, cb); },
         "Key must be UTF-8 text", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CallbackLog log;
        try {
            c.call(store, log.Fn());
            // Reached when the call did not throw. ADD_FAILURE lets the loop go on to the
            // remaining cases, where FAIL would leave the test.
            ADD_FAILURE() << "expected an argument error";
        } catch (const std::invalid_argument& e) {
            // The catch takes the standard base class, so this confirms the more specific type
            // that callers may also catch.
            EXPECT_NE(dynamic_cast<const ArgumentError*>(&e), nullptr);
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(log.calls, c.callsBack ? std::vector<bool>{false} : std::vector<bool>{});
    }
    // None of the refused calls may have written; even a save with unchanged keys would show here
    // through its counter.
    EXPECT_EQ(FileBytes(), before);
    EXPECT_TRUE(store.HasKey("_v"));
}

TEST_F(SaveSystemJsonTest, RemovingKeysWritesOnlyWhenSomethingWasStored) {
    SaveSystemJson store("SaveData", false, 1.0f, false);
    store.SetValue("a", 1);
    store.SetValue("b", 2);
    store.SetValue("c", 3);
    const std::string before = FileBytes();

    CallbackLog missing;
    // A single missing key calls back false, while a list in which no key is stored makes no
    // callback at all. Neither writes.
    store.RemoveKey("zzz", SaveMode::Normal, missing.Fn());
    EXPECT_EQ(missing.calls, std::vector<bool>{false});
    CallbackLog none;
    store.RemoveKeys({"x", "y"}, SaveMode::Normal, none.Fn());
    EXPECT_TRUE(none.calls.empty());
    EXPECT_EQ(FileBytes(), before);

    CallbackLog some;
    store.RemoveKeys({"a", "x", "c"}, SaveMode::Normal, some.Fn());
    EXPECT_EQ(some.calls, std::vector<bool>{true});
    // Adding a, b and c used counters 0 to 2, so removing two keys in one call is one write,
    // number 3. The reserved keys stay ahead of b because they joined after a.
    EXPECT_EQ(WithoutTimestamps(FileBytes()), R"({"_timestamp":"TS","_v":"3","b":"2"})");

    // Keys removed before a refused one stay removed in memory but are not written.
    EXPECT_THROW(store.RemoveKeys({"b", ""}), ArgumentError);
    // The list is handled in order and b went before the empty key raised, so memory and file now
    // differ until the next successful save.
    EXPECT_FALSE(store.HasKey("b"));
    EXPECT_THAT(FileBytes(), HasSubstr(R"("b":"2")"));
}

// ---- Modes and cooldown ----

TEST_F(SaveSystemJsonTest, CooldownHoldsBackNormalButNotForceOrTheFirstSave) {
    ManualClock clock;
    // The second argument turns the cooldown on and the third is its length in seconds.
    SaveSystemJson store("SaveData", true, 1.0f, false);
    store.SetRealtimeClock(clock.Fn());

    CallbackLog first;
    store.SetValue("a", 1, SaveMode::Normal, first.Fn());
    // No earlier write exists to wait for, so the first save goes through at once.
    EXPECT_EQ(first.calls, std::vector<bool>{true});

    clock.now = 10.5;
    CallbackLog held;
    store.SetValue("b", 2, SaveMode::Normal, held.Fn());
    // Only 0.5 s have passed since the write at 10.0. A held save gives no callback, not a false
    // one, since nothing failed.
    EXPECT_TRUE(held.calls.empty());
    EXPECT_THAT(FileBytes(), Not(HasSubstr("\"b\"")));
    EXPECT_EQ(store.GetValue<int>("b"), 2);

    CallbackLog forced;
    store.SetValue("c", 3, SaveMode::Force, forced.Fn());  // also writes the held-back "b"
    EXPECT_EQ(forced.calls, std::vector<bool>{true});
    EXPECT_THAT(FileBytes(), HasSubstr(R"("b":"2","c":"3")"));

    // The forced write at 10.5 restarted the cooldown. Measured from the first write at 10.0 this
    // would be 1.2 s and would have been let through.
    clock.now = 11.2;  // 0.7 s after the forced write
    store.SetValue("d", 4);
    EXPECT_THAT(FileBytes(), Not(HasSubstr("\"d\"")));
    clock.now = 12.0;  // 1.5 s after it
    // A save writes the whole store, so d, held back at 11.2, reaches the file together with e.
    store.SetValue("e", 5);
    EXPECT_THAT(FileBytes(), HasSubstr(R"("d":"4","e":"5")"));
}

TEST_F(SaveSystemJsonTest, CooldownRunsOnTheEngineClockFromAFirstWriteAtTimeZero) {
    // No clock given: the store reads the engine's unscaled time, which a headless run
    // advances by its steps alone. The first write happens at time 0, before any frame.
    engine::Engine eng;
    // A write at time 0 must still count as a write. If 0 also stood for "never saved", the second
    // save below would go through too early.
    SaveSystemJson store("SaveData", true, 1.0f, false);
    store.SetValue("a", 1);
    ASSERT_THAT(FileBytes(), HasSubstr("\"a\""));
    eng.Step(0.5f);
    store.SetValue("b", 2);
    EXPECT_THAT(FileBytes(), Not(HasSubstr("\"b\""))) << "0.5 s after a write at time 0 the cooldown runs";
    // The steps add up to 1.5 s since the write, past the 1.0 s cooldown, and the held b goes out
    // with c.
    eng.Step(1.0f);
    store.SetValue("c", 3);
    EXPECT_THAT(FileBytes(), HasSubstr(R"("b":"2","c":"3")")) << "1.5 s after it the save goes through";
}

TEST_F(SaveSystemJsonTest, WritesAndHeldBackSavesAreTracedWithFileVersionAndMode) {
    engine::Trace::SetCapture(true);
    engine::Trace::ClearLines();
    // The clock stays at 10.0 for the whole test, so the cooldown is still running for each call
    // after the first.
    ManualClock clock;
    SaveSystemJson store("SaveData", true, 1.0f, false);
    store.SetRealtimeClock(clock.Fn());
    store.SetValue("a", 1);                  // written, version 0
    store.SetValue("b", 2);                  // held by the cooldown
    store.SetValue("c", 3, SaveMode::Skip);  // held by its mode
    store.RemoveAllData();                   // forced: the counter starts again
    const auto lines = engine::Trace::Find("save");
    // The lines are already copied out. Closing before the ASSERT matters because a failed ASSERT
    // returns from the test and would leave the trace open.
    engine::Trace::Close();
    // Also guards the loop below, which indexes the expected list by position.
    ASSERT_EQ(lines.size(), 4u);
    // The held lines name the counter of the file as it stands (0, from the first write).
    const std::vector<std::tuple<std::string, int, std::string, std::string>> expected = {
        {"written", 0, "Normal", ""},
        {"held", 0, "Normal", "cooldown"},
        {"held", 0, "Skip", "cooldown"},
        {"written", 0, "Force", ""}};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto& [name, version, mode, reason] = expected[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(lines[i]["name"], name);
        EXPECT_EQ(lines[i]["fields"]["file"], "SaveData");
        EXPECT_EQ(lines[i]["fields"]["version"], version);
        EXPECT_EQ(lines[i]["fields"]["mode"], mode);
        // Written lines have no expected reason; the field is checked for held saves alone.
        if (!reason.empty()) {
            EXPECT_EQ(lines[i]["fields"]["reason"], reason);
        }
    }
}

TEST_F(SaveSystemJsonTest, SkipNeverWritesWithOrWithoutCooldown) {
    for (const bool cooldown : {false, true}) {
        SCOPED_TRACE(cooldown ? "with cooldown" : "without cooldown");
        // Separate names give each pass a file of its own, so the size check of the second does
        // not depend on the first.
        const std::string name = cooldown ? "WithCooldown" : "NoCooldown";
        ManualClock clock;
        SaveSystemJson store(name, cooldown, 1.0f, false);
        store.SetRealtimeClock(clock.Fn());
        CallbackLog log;
        store.SetValue("k", 1, SaveMode::Skip, log.Fn());
        // 90 s later the cooldown is long over, so it can no longer be what holds the save back.
        clock.now = 100.0;
        store.SetValue("k", 2, SaveMode::Skip, log.Fn());
        EXPECT_TRUE(log.calls.empty());
        EXPECT_EQ(fs::file_size(data / name), 0u);
        EXPECT_EQ(store.GetValue<int>("k"), 2);
    }
}

// ---- Digest companion ----

TEST_F(SaveSystemJsonTest, DigestFileHoldsHmacMd5OfTheStoreFileUnderTheConfiguredKey) {
    // Written before the store opens so that the store finds this key. The negative number shows
    // that the key enters the digest as decimal text, minus sign included.
    WriteSettings(R"({"saveDigestKey": -123456})");
    SaveSystemJson store("SaveData");
    store.SetValue("LiteSamples_HeroHealth", 120);
    store.SetValue("name", std::string("abc"));

    const std::string companion = FileBytes("SaveData_hash");
    std::smatch m;
    // The companion uses the store's own format: the digest is Base64 text as a JSON string inside
    // a JSON string, hence the escaped quotes.
    ASSERT_TRUE(std::regex_match(
        companion, m,
        std::regex(R"re(\{"hash":"\\"([A-Za-z0-9+/=]+)\\"","_timestamp":"[^"]+","_v":"(\d+)"\})re")))
        << companion;
    EXPECT_EQ(m[2].str(), "1");  // one companion write per store write
    // The digest covers the exact bytes of the store file, so it also changes with the timestamp
    // and the counter.
    EXPECT_EQ(Base64::Decode(m[1].str()), ReferenceHmacMd5("-123456", FileBytes()));

    std::vector<bool> valid;
    // The result arrives through the callback while the store is being constructed, so the vector
    // must exist before it.
    SaveSystemJson reopened("SaveData", true, [&](bool ok) { valid.push_back(ok); });
    EXPECT_EQ(valid, std::vector<bool>{true});
    EXPECT_TRUE(engine::Console::Contains("CORVANE LITE: Save data valid: True"));
}

TEST_F(SaveSystemJsonTest, TamperedFileIsReportedInvalidAndStillLoaded) {
    {
        SaveSystemJson store("SaveData");
        store.SetValue("LiteSamples_HeroHealth", 120);
    }
    std::string bytes = FileBytes();
    // Turns 120 into 121. The value stands before the timestamp, so find hits it first, and the
    // file stays well-formed JSON of the same length. The digest is thus the one thing that can
    // reveal the change.
    bytes[bytes.find("120") + 2] = '1';
    WriteFile(data / "SaveData", bytes);
    engine::Console::ClearLines();

    std::vector<bool> valid;
    SaveSystemJson reopened("SaveData", true, [&](bool ok) { valid.push_back(ok); });
    EXPECT_EQ(valid, std::vector<bool>{false});
    EXPECT_TRUE(engine::Console::Contains("CORVANE LITE: Save data valid: False"));
    // A failed check is a report, not a refusal: the changed value is loaded as it stands.
    EXPECT_EQ(reopened.GetValue<int>("LiteSamples_HeroHealth"), 121);
}

TEST_F(SaveSystemJsonTest, ValidityOfEmptyFilesAndMissingDigests) {
    struct Case {
        const char* label;
        std::string storeBytes;
        // Null means that no companion file is created at all, which differs from a companion
        // without a usable hash.
        std::optional<std::string> companionBytes;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"empty store, no companion", "", std::nullopt, true},
        {"empty store, wrong digest", "", R"({"hash":"\"AAAA\""})", true},
        {"data, no companion", R"({"k":"1"})", std::nullopt, false},
        {"data, companion without hash", R"({"k":"1"})", R"({"_v":"0"})", false},
        {"data, null hash", R"({"k":"1"})", R"({"hash":"null"})", false},
        {"data, hash not Base64", R"({"k":"1"})", R"({"hash":"\"%%\""})", false},
        {"data, malformed companion", R"({"k":"1"})", "{", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Wipes files left by the previous case, so a case without a companion really has none.
        fs::remove_all(data);
        fs::create_directories(data);
        WriteFile(data / "SaveData", c.storeBytes);
        if (c.companionBytes) WriteFile(data / "SaveData_hash", *c.companionBytes);
        std::vector<bool> valid;
        SaveSystemJson store("SaveData", true, [&](bool ok) { valid.push_back(ok); });
        // An empty store counts as valid whatever the companion says, while data needs a matching
        // digest. Exactly one callback is expected, even when the companion cannot be parsed.
        EXPECT_EQ(valid, std::vector<bool>{c.valid});
    }
}

TEST_F(SaveSystemJsonTest, DigestKeySettingFallsBackToTheDefault) {
    const std::string defaultKey = std::to_string(FrameworkSettings::kDefaultSaveDigestKey);
    // The shipped resource carries the same value as the code's fallback.
    Corvane::Lite::Utils::FrameworkSettings shipped;
    engine::Paths::SetAssetsPath(fs::path(WF_SOURCE_DIR) / "assets");
    shipped = FrameworkSettings::Load();
    EXPECT_EQ(shipped.saveDigestKey, FrameworkSettings::kDefaultSaveDigestKey);
    // Goes back to the fixture's assets, where the cases below place or remove their own settings
    // file.
    engine::Paths::SetAssetsPath(assets);

    struct Case {
        const char* label;
        std::optional<std::string> resource;
        bool reportsError;
    };
    const std::vector<Case> cases = {
        {"missing", std::nullopt, false},
        {"not JSON", "{ saveDigestKey: 5", true},
        {"not an object", "[5]", true},
        {"not an integer", R"({"saveDigestKey": "5"})", true},
        {"out of range", R"({"saveDigestKey": 4294967296})", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(data);
        fs::create_directories(data);
        // Removes the settings of the previous case; removing a file that does not exist is no
        // error here.
        fs::remove(assets / "Resources/Corvane/FrameworkSettings.json");
        if (c.resource) WriteSettings(*c.resource);
        engine::Console::ClearLines();
        SaveSystemJson store("SaveData");
        store.SetValue("k", 1);
        // A missing resource is a normal state and reports no error, while a damaged one must be
        // named by its path. Both end up with the default key.
        EXPECT_EQ(ConsoleHasError((assets / "Resources/Corvane/FrameworkSettings.json").string()),
                  c.reportsError);
        // The companion can be opened as a store in its own right, which lets GetValue decode the
        // Base64 text back into digest bytes.
        const auto stored =
            SaveSystemJson("SaveData_hash", false, nullptr).GetValue<std::vector<std::uint8_t>>("hash");
        EXPECT_EQ(stored, ReferenceHmacMd5(defaultKey, FileBytes()));
    }
}

// ---- Malformed and unreadable files ----

TEST_F(SaveSystemJsonTest, MalformedFileLoadsEmptyIsReportedAndKeptUntilReplacedWithACopy) {
    // Pairs file content with a part of the expected message. The cases go from text that does not
    // parse, through JSON that is not an object, to members that are not strings.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"{", "not valid JSON"},
        {"[1,2]", "not a JSON object"},
        {"null", "not a JSON object"},
        {R"({"a":1})", "\"a\" is not a JSON string"},
        {R"({"a":"1","b":{"c":"d"}})", "\"b\" is not a JSON string"},
        {"garbage\x01", "not valid JSON"},
    };
    for (const auto& [bytes, problem] : cases) {
        SCOPED_TRACE(bytes);
        fs::remove_all(data);
        fs::create_directories(data);
        WriteFile(data / "SaveData", bytes);
        engine::Console::ClearLines();

        SaveSystemJson store("SaveData", false, 1.0f, false);
        // In the fifth case a is fine and b is not; one bad member discards the whole load instead
        // of keeping the good part.
        EXPECT_FALSE(store.HasKey("a"));
        // The file has bytes in it, so it is not an empty save although no key was loaded.
        EXPECT_FALSE(store.IsEmptySave());
        EXPECT_TRUE(ConsoleHasError((data / "SaveData").string()));
        EXPECT_TRUE(ConsoleHasError(problem));
        EXPECT_EQ(FileBytes(), bytes);  // nothing overwritten by loading or by a held-back save
        store.SetValue("x", 1, SaveMode::Skip);
        EXPECT_EQ(FileBytes(), bytes);

        store.SetValue("x", 1);
        // The first real write must keep the unreadable bytes under another name before replacing
        // them, since they may be the user's only data.
        EXPECT_EQ(ReadFile(data / "SaveData.corrupt"), bytes);
        // Nothing was loaded, so no counter carries over and the new file starts at 0.
        EXPECT_EQ(WithoutTimestamps(FileBytes()), R"({"x":"1","_timestamp":"TS","_v":"0"})");
        store.SetValue("y", 2);  // only the first overwrite keeps a copy
        EXPECT_FALSE(fs::exists(data / "SaveData.corrupt.1"));
    }
}

TEST_F(SaveSystemJsonTest, EarlierCopiesOfUnreadableFilesAreNotOverwritten) {
    WriteFile(data / "SaveData.corrupt", "first");
    WriteFile(data / "SaveData", "second{");
    SaveSystemJson store("SaveData", false, 1.0f, false);
    store.SaveData();
    EXPECT_EQ(ReadFile(data / "SaveData.corrupt"), "first");
    // The plain name is taken, so the copy gets the suffix 1 and the older copy stays intact.
    EXPECT_EQ(ReadFile(data / "SaveData.corrupt.1"), "second{");
}

TEST_F(SaveSystemJsonTest, EmptyOrBlankOrBomPrefixedFilesAreNotMalformed) {
    for (const std::string& bytes :
         {std::string(""), std::string(" \n"), std::string("\xEF\xBB\xBF{\"k\":\"3\"}")}) {
        fs::remove_all(data);
        fs::create_directories(data);
        WriteFile(data / "SaveData", bytes);
        engine::Console::ClearLines();
        SaveSystemJson store("SaveData", false, 1.0f, false);
        EXPECT_FALSE(ConsoleHasError("SaveData"));
        // An empty or blank file has no k and gives the int default 0; the third file, which opens
        // with a UTF-8 byte order mark, must load and give 3.
        EXPECT_EQ(store.GetValue<int>("k"), bytes.empty() || bytes[0] == ' ' ? 0 : 3);
        store.SaveData();
        // These files are not malformed, so replacing them leaves no copy behind.
        EXPECT_FALSE(fs::exists(data / "SaveData.corrupt"));
    }
}

// ---- File names and write failures ----

TEST_F(SaveSystemJsonTest, FileNamesThatCouldLeaveTheDataDirectoryAreRefused) {
    // The check refuses separators of either kind and any two dots in a row, so x..y is turned
    // down although it would stay inside the directory.
    for (const std::string name : {"", "a/b", "../Escaped", "..", "sub\\file", "/tmp/abs", "x..y"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(SaveSystemJson store(name), ArgumentError);
        EXPECT_THROW(SaveSystemJson store(name, false, nullptr), ArgumentError);
    }
    EXPECT_FALSE(fs::exists(root / "Escaped"));
    // Refusal comes before any file is created, so the directory stays empty.
    EXPECT_EQ(std::distance(fs::directory_iterator(data), fs::directory_iterator()), 0);
}

TEST_F(SaveSystemJsonTest, FailedWriteIsReportedAndNeverAsSuccess) {
    // A parent that is a regular file fails even for root, unlike a read-only directory.
    WriteFile(root / "not-a-dir", "x");
    engine::Paths::SetPersistentDataPath(root / "not-a-dir" / "data");
    SaveSystemJson store("SaveData", false, 1.0f, false);
    // Opening already touches the disk and reports the problem, but it does not throw; the store
    // stays usable in memory.
    EXPECT_TRUE(ConsoleHasError("not-a-dir"));

    engine::Console::ClearLines();
    CallbackLog log;
    store.SetValue("k", 1, SaveMode::Normal, log.Fn());
    EXPECT_EQ(log.calls, std::vector<bool>{false});
    EXPECT_THAT(store.LastError(), HasSubstr((root / "not-a-dir" / "data" / "SaveData").string()));
    EXPECT_TRUE(ConsoleHasError("CORVANE LITE: Save failed: "));
    EXPECT_EQ(store.GetValue<int>("k"), 1);  // the change stays in memory

    // The path is a static setting, so it is put back to the fixture's directory before the test
    // ends.
    engine::Paths::SetPersistentDataPath(data);
}

TEST_F(SaveSystemJsonTest, FailedDigestWriteFailsTheSave) {
    fs::create_directories(data / "SaveData_hash");  // a directory where the companion file belongs
    SaveSystemJson store("SaveData");
    CallbackLog log;
    store.SetValue("k", 1, SaveMode::Normal, log.Fn());
    // The store file itself could be written here. The save still counts as failed, because data
    // without a matching digest would be reported invalid at the next open.
    EXPECT_EQ(log.calls, std::vector<bool>{false});
    EXPECT_THAT(store.LastError(), HasSubstr("SaveData_hash"));

    fs::remove_all(data / "SaveData_hash");
    CallbackLog retry;
    // No key is set again: the value stayed in memory after the failure, and a plain save is
    // enough to write it.
    store.SaveData(SaveMode::Normal, retry.Fn());
    EXPECT_EQ(retry.calls, std::vector<bool>{true});
    // A successful save clears the error of the failed one.
    EXPECT_TRUE(store.LastError().empty());
}

TEST_F(SaveSystemJsonTest, CrashBeforeRenameLeavesThePreviousFileReadable) {
    {
        SaveSystemJson store("SaveData");
        store.SetValue("k", 1);
    }
    const std::string before = FileBytes();
    // The block runs in a child process, so the hook and the exit do not affect this one. The
    // _exit call skips destructors, which leaves the files as a crash would.
    EXPECT_EXIT(
        {
            SaveSystemJson store("SaveData");
            AtomicFile::SetBeforeRenameHook([](const fs::path&) { ::_exit(3); });
            store.SetValue("k", 2);
        },
        ::testing::ExitedWithCode(3), "");

    EXPECT_EQ(FileBytes(), before);
    bool strayTemp = false;
    // The prefix test finds the store's temporary and not the companion's. The child died at its
    // first rename, so both temporaries are written before either file is replaced.
    for (const auto& entry : fs::directory_iterator(data))
        strayTemp |= entry.path().filename().string().rfind("SaveData.tmp.", 0) == 0;
    EXPECT_TRUE(strayTemp) << "the child should have died with its temporary file written";

    std::vector<bool> valid;
    SaveSystemJson reopened("SaveData", true, [&](bool ok) { valid.push_back(ok); });
    EXPECT_EQ(valid, std::vector<bool>{true});
    // Neither rename happened, so the old store still matches the old digest and the unfinished
    // value 2 is dropped.
    EXPECT_EQ(reopened.GetValue<int>("k"), 1);
}

// ---- Crash consistency of the store and its digest companion ----

namespace {
// Lists temporaries of every store in the directory, not just of SaveData. The iteration order is
// unspecified, so a comparison with several names would need sorting.
std::vector<std::string> TempsIn(const fs::path& dir) {
    std::vector<std::string> temps;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().find(".tmp.") != std::string::npos)
            temps.push_back(entry.path().filename().string());
    return temps;
}
}  // namespace

TEST_F(SaveSystemJsonTest, CrashBetweenDigestAndStoreRenameIsCompletedAtTheNextOpen) {
    {
        SaveSystemJson store("SaveData");
        store.SetValue("k", 1);
    }
    // Die at the second rename of the save: the companion already holds the new digest, the
    // store file still holds the old bytes.
    EXPECT_EXIT(
        {
            SaveSystemJson store("SaveData");
            int renames = 0;
            AtomicFile::SetBeforeRenameHook([&renames](const fs::path&) {
                // The first rename puts the new companion in place and the second would replace
                // the store, so exiting here leaves a new digest beside old data.
                if (++renames == 2) ::_exit(3);
            });
            store.SetValue("k", 2);
        },
        ::testing::ExitedWithCode(3), "");
    EXPECT_THAT(FileBytes(), HasSubstr(R"("k":"1")"));

    std::vector<bool> valid;
    SaveSystemJson reopened("SaveData", true, [&](bool ok) { valid.push_back(ok); });
    EXPECT_EQ(valid, std::vector<bool>{true});  // no false tamper report
    // The value 2 existed nowhere but in the child's temporary file, so reading it back means that
    // the open finished the interrupted save instead of falling back to 1.
    EXPECT_EQ(reopened.GetValue<int>("k"), 2);
    EXPECT_TRUE(TempsIn(data).empty());
}

TEST_F(SaveSystemJsonTest, LeftoverTemporaryFilesAreRemovedAtOpen) {
    {
        SaveSystemJson store("SaveData");
        store.SetValue("k", 1);
    }
    // Stale temporaries of dead writers (pid 1 is never this test; a huge pid never runs).
    WriteFile(data / "SaveData.tmp.999999999.0", R"({"k":"9"})");
    // The companion's leftovers belong to this store as well and must go with its own.
    WriteFile(data / "SaveData_hash.tmp.999999999.1", "{");
    WriteFile(data / "Other.tmp.999999999.0", "x");  // another store's: left for that store
    engine::Console::ClearLines();
    SaveSystemJson store("SaveData");
    // The stale temporary holds 9, yet the finished file wins: a leftover is not adopted just
    // because it parses.
    EXPECT_EQ(store.GetValue<int>("k"), 1);
    EXPECT_EQ(TempsIn(data), std::vector<std::string>{"Other.tmp.999999999.0"});
    EXPECT_TRUE(engine::Console::Contains("temporary file(s) of interrupted saves"));
}

TEST_F(SaveSystemJsonTest, UnreadableFileAtLoadKeepsItsKeysAtTheNextSave) {
    // The file cannot be read when the store opens (here: a directory stands in its place) ...
    fs::create_directories(data / "SaveData");
    SaveSystemJson store("SaveData", false, 1.0f, false);
    EXPECT_TRUE(ConsoleHasError("Could not read save file"));

    // ... and while it still cannot be read, a save fails instead of replacing it.
    CallbackLog failed;
    // The value 5 stays in memory after this failure and has to turn up in the merged file below.
    store.SetValue("new", 5, SaveMode::Normal, failed.Fn());
    EXPECT_EQ(failed.calls, std::vector<bool>{false});

    // Once it reads again, the save keeps its keys and lays this session's changes over them.
    fs::remove_all(data / "SaveData");
    WriteFile(data / "SaveData", R"({"old":"1","gone":"2","new":"0","_timestamp":"x","_v":"7"})");
    // The key is unknown in memory because the load failed, so nothing is written now, but the
    // removal must be remembered for the merge.
    store.RemoveKey("gone");
    CallbackLog ok;
    store.SetValue("other", 3, SaveMode::Normal, ok.Fn());
    EXPECT_EQ(ok.calls, std::vector<bool>{true});
    // Merged in file order: old is kept, gone is dropped, new takes 5 over the file's 0 without
    // moving, and other is appended. The counter goes from 7 to 8, which shows that the RemoveKey
    // call did not write.
    EXPECT_EQ(WithoutTimestamps(FileBytes()),
              R"({"old":"1","new":"5","_timestamp":"TS","_v":"8","other":"3"})");
}

TEST_F(SaveSystemJsonTest, DotAndNulNamesAreRefused) {
    // The explicit lengths keep the NUL inside the string: 4 + 1 + 4 characters make 9. Built from
    // the literal alone, the name would end at Save and pass the check.
    for (const std::string& name : {std::string("."), std::string("Save\0Data", 9), std::string("\0", 1)}) {
        EXPECT_THROW(SaveSystemJson store(name), ArgumentError);
    }
    // An empty result means that the name has no problem; otherwise the function would return a
    // text.
    EXPECT_EQ(PlainFileNameProblem("SaveData"), "");
}

TEST_F(SaveSystemJsonTest, MissingFrameworkSettingsSayTheDefaultKeyIsInUse) {
    // Opening the store is enough to bring up the message; no value has to be saved first.
    SaveSystemJson store("SaveData");
    EXPECT_TRUE(engine::Console::Contains("the default save digest key is in use"));
}
