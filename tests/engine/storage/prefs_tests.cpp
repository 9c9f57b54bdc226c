/*
 * Tests a typed key-value store kept in an SQLite file, from plain reads and writes to damaged
 * files, a killed writer and a file that cannot be opened for a while. The fixture points the
 * store at a directory of its own for each test, opens it there, and closes it before the
 * directory is removed. Reopening is how a test checks that a value comes from the file and not
 * from an earlier connection. Several tests also count the lines in the shared console log, so the
 * log is cleared before the step under test.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "engine/console.hpp"
#include "engine/paths.hpp"
#include "engine/prefs.hpp"

using namespace engine;
namespace fs = std::filesystem;

// Counts heap allocations made through operator new, to show reads allocate nothing.
// GCC pairs the inlined malloc/free below with new/delete and warns at -O2; the pairing is ours.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
static long g_allocations = 0;
// Replaces the global operator new for the whole test program; the standard array form forwards
// here and is counted too. Memory that SQLite's C code takes with malloc is not counted. A size of
// 0 asks for 1 byte, because malloc(0) may return null and that would be taken for running out of
// memory.
void* operator new(std::size_t size) {
    ++g_allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
// Compilers may call this sized form instead of the plain one, so both must release with free to
// match the malloc above.
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

class PrefsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Console::SetEcho(false);
        Console::ClearLines();
        // The process id keeps parallel runs apart and the test name keeps tests apart. A
        // parameterized test has a slash in its name, so its directory is nested, which
        // create_directories handles.
        dir_ = fs::temp_directory_path() / ("wf-prefs-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        Paths::SetPersistentDataPath(dir_);
        // Must follow the path change, because the store takes up a new data path when it is
        // reopened.
        Prefs::Reopen();
    }
    void TearDown() override {
        // Closing first means no connection still holds the database or its log when the directory
        // is deleted.
        Prefs::Close();
        fs::remove_all(dir_);
    }
    fs::path DbFile() const { return dir_ / Prefs::kFileName; }
    // Lists the database files that were moved aside, one per damaged store. The -wal and -shm
    // companions are skipped so that a store moved together with them still counts once.
    std::vector<fs::path> AsideFiles() const {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(dir_))
            if (e.path().filename().string().find(".corrupt-") != std::string::npos &&
                e.path().extension() != ".sqlite3-wal" &&
                e.path().filename().string().find("-wal") == std::string::npos &&
                e.path().filename().string().find("-shm") == std::string::npos)
                out.push_back(e.path());
        return out;
    }
    static std::string ReadAll(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    fs::path dir_;
};

TEST_F(PrefsTest, ValuesKeepTheirTypeAndOtherGettersReturnTheDefault) {
    ASSERT_TRUE(Prefs::SetInt("i", -42));
    ASSERT_TRUE(Prefs::SetFloat("f", 2.5f));
    ASSERT_TRUE(Prefs::SetString("s", "hello"));

    EXPECT_EQ(Prefs::GetInt("i", 7), -42);
    // The stored -42 is not converted to -42.0f: a getter of another type acts as if the key were
    // absent.
    EXPECT_EQ(Prefs::GetFloat("i", 7.0f), 7.0f);
    EXPECT_EQ(Prefs::GetString("i", "d"), "d");

    EXPECT_EQ(Prefs::GetFloat("f", 7.0f), 2.5f);
    EXPECT_EQ(Prefs::GetInt("f", 7), 7);
    EXPECT_EQ(Prefs::GetString("f", "d"), "d");

    EXPECT_EQ(Prefs::GetString("s", "d"), "hello");
    EXPECT_EQ(Prefs::GetInt("s", 7), 7);
    EXPECT_EQ(Prefs::GetFloat("s", 7.0f), 7.0f);

    // Overwriting with another type replaces the type too.
    ASSERT_TRUE(Prefs::SetString("i", "now text"));
    EXPECT_EQ(Prefs::GetInt("i", 9), 9);
    EXPECT_EQ(Prefs::GetString("i"), "now text");
}

TEST_F(PrefsTest, AwkwardKeysAndValuesRoundTripExactly) {
    // The explicit length 3 is needed, since building from the literal alone would stop at the NUL
    // and give just "a".
    const std::string withNul("a\0b", 3);
    const std::string unicode = "Gesp\xC3\xA9nster \xF0\x9F\x91\xBB";
    ASSERT_TRUE(Prefs::SetString("", "empty key"));
    ASSERT_TRUE(Prefs::SetString(withNul, withNul));
    ASSERT_TRUE(Prefs::SetString(unicode, ""));
    // If this key were pasted into SQL text, the table could be lost; the other keys still being
    // readable below shows it was handled as plain data.
    ASSERT_TRUE(Prefs::SetString("quote'; DROP TABLE prefs; --", unicode));
    ASSERT_TRUE(Prefs::SetInt("min", INT32_MIN));
    ASSERT_TRUE(Prefs::SetInt("max", INT32_MAX));
    ASSERT_TRUE(Prefs::SetFloat("tiny", 1.17549435e-38f));
    // SQLite turns a NaN bound as a double into NULL, so this value can't simply pass through a
    // REAL column. The default of 1.0f in the read below tells a kept NaN from a lost one.
    ASSERT_TRUE(Prefs::SetFloat("nan", std::nanf("")));
    Prefs::Reopen();
    EXPECT_EQ(Prefs::GetString("", "x"), "empty key");
    EXPECT_EQ(Prefs::GetString(withNul), withNul);
    EXPECT_EQ(Prefs::GetString("a"), "");  // the NUL is part of the key, not its end
    EXPECT_TRUE(Prefs::HasKey(unicode));
    // The default "x" tells a stored empty string from a missing key.
    EXPECT_EQ(Prefs::GetString(unicode, "x"), "");
    EXPECT_EQ(Prefs::GetString("quote'; DROP TABLE prefs; --"), unicode);
    EXPECT_EQ(Prefs::GetInt("min"), INT32_MIN);
    EXPECT_EQ(Prefs::GetInt("max"), INT32_MAX);
    EXPECT_EQ(Prefs::GetFloat("tiny"), 1.17549435e-38f);
    EXPECT_TRUE(std::isnan(Prefs::GetFloat("nan", 1.0f)));
}

TEST_F(PrefsTest, MissingKeysGiveDefaultsAndDeletesRemove) {
    EXPECT_FALSE(Prefs::HasKey("nope"));
    EXPECT_EQ(Prefs::GetInt("nope"), 0);
    EXPECT_EQ(Prefs::GetInt("nope", 5), 5);
    EXPECT_EQ(Prefs::GetFloat("nope"), 0.0f);
    EXPECT_EQ(Prefs::GetString("nope"), "");
    EXPECT_EQ(Prefs::GetString("nope", "dflt"), "dflt");

    Prefs::SetInt("a", 1);
    Prefs::SetInt("b", 2);
    Prefs::SetString("c", "3");
    EXPECT_TRUE(Prefs::DeleteKey("a"));
    // Deleting an absent key succeeds: the result says whether the store could do the work, not
    // whether a row was there.
    EXPECT_TRUE(Prefs::DeleteKey("never there"));
    EXPECT_FALSE(Prefs::HasKey("a"));
    EXPECT_EQ(Prefs::GetInt("a", -1), -1);
    EXPECT_TRUE(Prefs::HasKey("b"));

    Prefs::Reopen();
    EXPECT_FALSE(Prefs::HasKey("a"));
    EXPECT_TRUE(Prefs::DeleteAll());
    EXPECT_FALSE(Prefs::HasKey("b"));
    EXPECT_FALSE(Prefs::HasKey("c"));
    Prefs::Reopen();
    EXPECT_FALSE(Prefs::HasKey("b"));
    // Missing keys and deletes of absent keys are normal use and must not be logged.
    EXPECT_TRUE(Console::Lines().empty());
}

TEST_F(PrefsTest, ChangesSurviveARestartAndReopenFollowsTheDataPath) {
    Prefs::SetInt("LEVELKEY", 12);
    Prefs::SetFloat("volume", 0.75f);
    Prefs::SetString("name", "ghost");
    Prefs::Save();
    Prefs::Reopen();
    EXPECT_EQ(Prefs::FilePath(), DbFile());
    EXPECT_EQ(Prefs::GetInt("LEVELKEY"), 12);
    EXPECT_EQ(Prefs::GetFloat("volume"), 0.75f);
    EXPECT_EQ(Prefs::GetString("name"), "ghost");
    {
        // The file is in write-ahead-log mode, which is what keeps a killed writer from tearing it.
        sqlite3* db = nullptr;
        // A second, independent connection can ask for the mode because SQLite records write-ahead
        // logging in the file itself.
        ASSERT_EQ(sqlite3_open(DbFile().string().c_str(), &db), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &st, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "wal");
        // The statement has to be finalized first, as sqlite3_close refuses to close a connection
        // that still has one.
        sqlite3_finalize(st);
        sqlite3_close(db);
    }

    const fs::path other = dir_ / "other";
    fs::create_directories(other);
    Paths::SetPersistentDataPath(other);
    Prefs::Reopen();
    EXPECT_EQ(Prefs::FilePath(), other / Prefs::kFileName);
    EXPECT_FALSE(Prefs::HasKey("LEVELKEY"));
    Prefs::SetInt("LEVELKEY", 99);

    Paths::SetPersistentDataPath(dir_);
    Prefs::Reopen();
    // Getting 12 and not 99 shows that the two directories hold separate stores.
    EXPECT_EQ(Prefs::GetInt("LEVELKEY"), 12);
}

TEST_F(PrefsTest, ReadsAllocateNothingInSteadyState) {
    Prefs::SetInt("LEVELKEY", 5);
    Prefs::SetFloat("speed", 1.5f);
    static constexpr std::string_view kKey = "LEVELKEY";
    int sum = Prefs::GetInt(kKey);  // first use warms the statement
    // The count starts after one GetInt. HasKey and GetFloat get no such warm-up, so their first
    // calls must not allocate through operator new either.
    const long before = g_allocations;
    for (int i = 0; i < 1000; ++i) {
        sum += Prefs::GetInt(kKey);
        sum += Prefs::HasKey("speed") ? 1 : 0;
        sum += static_cast<int>(Prefs::GetFloat("speed"));
        sum += Prefs::GetInt("missing", 1);
    }
    EXPECT_EQ(g_allocations, before);
    // Each pass adds 5 for the key, 1 for HasKey, 1 for 1.5f cut to an int and 1 for the missing
    // key's default, so the total is 5 + 8000 = 8005.
    EXPECT_EQ(sum, 5 + 1000 * (5 + 1 + 1 + 1));
}

// Writes a real store with some rows, then damages it in the given way.
enum class Damage { Garbage, ForeignTable, OverwrittenPages };

struct DamageCase {
    const char* name;
    Damage damage;
};

class PrefsDamagedFile : public PrefsTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(PrefsDamagedFile, IsReportedMovedAsideAndReplacedByAFreshStore) {
    const fs::path file = DbFile();
    switch (GetParam().damage) {
        case Damage::Garbage: {
            // The store must let go of the file before it is replaced, or the open connection
            // would go on using the deleted one.
            Prefs::Close();
            fs::remove(file);
            std::ofstream(file, std::ios::binary) << "this is not a database, just some text that is long "
                                                     "enough to look like a header of one";
            break;
        }
        case Damage::ForeignTable: {
            Prefs::Close();
            fs::remove(file);
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(file.string().c_str(), &db), SQLITE_OK);
            // This is a sound SQLite file whose prefs table has the wrong columns, so the store
            // has to notice the table's shape and not just the file format.
            ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE prefs(name TEXT, data BLOB)", nullptr, nullptr, nullptr),
                      SQLITE_OK);
            sqlite3_close(db);
            break;
        }
        case Damage::OverwrittenPages: {
            const std::string filler(200, 'x');
            // 300 rows of 200 bytes take at least 60,000 bytes, so the 24,576 bytes touched below
            // lie well inside the file.
            for (int i = 0; i < 300; ++i) Prefs::SetString("key" + std::to_string(i), filler);
            Prefs::Close();  // the last close folds the log back into the main file
            // A remaining log could supply good copies of the pages overwritten below and hide the
            // damage.
            ASSERT_FALSE(fs::exists(file.string() + "-wal"));
            std::fstream f(file, std::ios::binary | std::ios::in | std::ios::out);
            // The fixed seed writes the same bytes on every run.
            std::mt19937 rng(7);
            // Page 1 holds the header; smash the b-tree pages after it.
            for (std::streamoff pos = 4096; pos < 4096 * 6; ++pos) {
                f.seekp(pos);
                f.put(static_cast<char>(rng()));
            }
            break;
        }
    }
    // Taken before reopening, because that moves the file away.
    const std::string badBytes = ReadAll(file);
    Console::ClearLines();

    Prefs::Reopen();

    ASSERT_EQ(Console::Lines().size(), 1u);
    const auto& line = Console::Lines()[0];
    EXPECT_EQ(line.level, LogLevel::Error);
    EXPECT_NE(line.text.find(file.string()), std::string::npos) << line.text;
    EXPECT_NE(line.text.find("damaged"), std::string::npos) << line.text;
    const auto aside = AsideFiles();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_NE(line.text.find(aside[0].string()), std::string::npos) << line.text;
    // Comparing inside EXPECT_TRUE prints the message on a mismatch instead of the bytes of both
    // files.
    EXPECT_TRUE(ReadAll(aside[0]) == badBytes) << "the moved file differs from the damaged one";

    EXPECT_FALSE(Prefs::HasKey("key1"));
    ASSERT_TRUE(Prefs::SetInt("fresh", 1));
    // The fresh store must open quietly: the log and the set of moved files both stay at one
    // entry.
    Prefs::Reopen();
    EXPECT_EQ(Prefs::GetInt("fresh"), 1);
    EXPECT_EQ(Console::Lines().size(), 1u);
    EXPECT_EQ(AsideFiles().size(), 1u);
}

// The name from each case becomes the test's suffix, so names must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, PrefsDamagedFile,
                         ::testing::Values(DamageCase{"Garbage", Damage::Garbage},
                                           DamageCase{"ForeignTable", Damage::ForeignTable},
                                           DamageCase{"OverwrittenPages", Damage::OverwrittenPages}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// Both rounds may fall within the same moment, so the name given to the second moved file must
// still differ from the first.
TEST_F(PrefsTest, AStoreDamagedTwiceKeepsBothBadFiles) {
    for (int round = 0; round < 2; ++round) {
        Prefs::Close();
        std::ofstream(DbFile(), std::ios::binary | std::ios::trunc)
            << "garbage round " << round << " padded out to more than a hundred bytes so SQLite reads it "
            << "as a file with a header that is wrong";
        Prefs::Reopen();
    }
    EXPECT_EQ(AsideFiles().size(), 2u);
}

// A child process writes a burst of values and reports each one after its Set call returns;
// it is killed with SIGKILL in the middle. Every reported write must be there afterwards.
TEST_F(PrefsTest, KilledWriterLeavesEveryAcknowledgedWrite) {
    Prefs::Close();  // an SQLite connection must not cross fork()
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        // The child opens a connection of its own after the fork.
        Prefs::Reopen();
        // The loop has no end, so the child stops only through a failed call or the kill. It
        // leaves with _exit, which keeps it from running the parent's test code and exit handlers.
        for (int i = 0;; ++i) {
            if (!Prefs::SetInt("k" + std::to_string(i), i * 3) ||
                !Prefs::SetString("s" + std::to_string(i % 50), std::to_string(i)))
                ::_exit(2);
            // A write this small to a pipe is atomic, so the parent never sees half a number.
            if (::write(pipeFds[1], &i, sizeof i) != sizeof i) ::_exit(3);
        }
    }
    ::close(pipeFds[1]);
    // The parent's write end is closed by now; otherwise the second read loop would wait forever
    // after the child's death instead of reaching the end of the pipe.
    int acked = -1;
    int value = 0;
    while (acked < 150 && ::read(pipeFds[0], &value, sizeof value) == sizeof value) acked = value;
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    // Once the child is gone no more reports can come, so the loop below drains the rest and acked
    // is final.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "child ended on its own with " << WEXITSTATUS(status);
    while (::read(pipeFds[0], &value, sizeof value) == sizeof value) acked = value;
    ::close(pipeFds[0]);
    ASSERT_GE(acked, 150);

    Prefs::Reopen();
    EXPECT_TRUE(Console::Lines().empty());
    for (int i = 0; i <= acked; ++i) ASSERT_EQ(Prefs::GetInt("k" + std::to_string(i), -1), i * 3) << i;
    // The last 50 rounds touch each "s" slot once. Their exact text is left open because one more
    // round may have been stored but not reported: with acked 150, slot 1 holds "101" or "151".
    for (int i = std::max(0, acked - 49); i <= acked; ++i)
        ASSERT_EQ(Prefs::GetString("s" + std::to_string(i % 50)).empty(), false);
    // That unreported round would write the next slot, so this one must still hold the last
    // reported number.
    EXPECT_EQ(Prefs::GetString("s" + std::to_string(acked % 50)), std::to_string(acked));
    // The store is whole: a new write after the crash lands normally.
    EXPECT_TRUE(Prefs::SetInt("after", 1));
}

TEST_F(PrefsTest, AFailedOpenIsRetriedAndNeverLetsDefaultsReplaceStoredValues) {
    ASSERT_TRUE(Prefs::SetInt("LEVELKEY", 5));
    ASSERT_TRUE(Prefs::SetInt("CURRENCYKEY", 1000));
    Prefs::Close();
    // The file cannot be opened for a while: something else stands where it belongs.
    const fs::path kept = dir_ / "kept.sqlite3";
    fs::rename(DbFile(), kept);
    // A directory in the file's place makes the open fail without looking like a damaged database,
    // so nothing may be moved aside or recreated.
    fs::create_directories(DbFile());
    Console::ClearLines();

    // The default is returned but can't be stored, and the stored 5 must win once the file is
    // back.
    EXPECT_EQ(Prefs::GetOrCreateInt("LEVELKEY", 1), 1);
    EXPECT_EQ(Prefs::GetInt("CURRENCYKEY", 0), 0);
    EXPECT_FALSE(Prefs::SetInt("CURRENCYKEY", 0 + 50));  // coins added to the default balance
    ASSERT_EQ(Console::Lines().size(), 2u) << "one line for the outage, one for the refused write";
    EXPECT_NE(Console::Lines()[0].text.find("nothing stored is changed"), std::string::npos);

    // The next use after the file is back opens it: no restart needed, and nothing was lost.
    fs::remove(DbFile());
    fs::rename(kept, DbFile());
    EXPECT_EQ(Prefs::GetOrCreateInt("LEVELKEY", 1), 5);
    EXPECT_NE(Console::Lines().back().text.find("after"), std::string::npos);
    // The balance was read as its default during the outage, so a write derived from it is
    // refused once; the stored balance stays and later writes go through.
    EXPECT_FALSE(Prefs::SetInt("CURRENCYKEY", 50));
    EXPECT_EQ(Prefs::GetInt("CURRENCYKEY", 0), 1000);
    // This write follows a read of the real 1000, so it is accepted.
    EXPECT_TRUE(Prefs::SetInt("CURRENCYKEY", 1050));
    EXPECT_EQ(Prefs::GetInt("CURRENCYKEY", 0), 1050);
}

TEST_F(PrefsTest, GetOrCreateIntCreatesAbsentKeysOnly) {
    EXPECT_EQ(Prefs::GetOrCreateInt("a", 7), 7);
    EXPECT_EQ(Prefs::GetInt("a", -1), 7);
    ASSERT_TRUE(Prefs::SetInt("a", 3));
    EXPECT_EQ(Prefs::GetOrCreateInt("a", 7), 3);
    ASSERT_TRUE(Prefs::SetString("s", "text"));
    EXPECT_EQ(Prefs::GetOrCreateInt("s", 7), 7);  // another type: the default, the text is kept
    EXPECT_EQ(Prefs::GetString("s"), "text");
}

}  // namespace
