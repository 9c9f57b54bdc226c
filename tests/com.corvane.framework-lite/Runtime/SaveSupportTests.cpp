/*
 * Checks the three helpers used around saving: a keyed digest, a binary-to-text codec and
 * whole-file replacement. The first two are compared with fixed expected values, while the file
 * tests look at the directory itself for content and leftovers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Corvane/Lite/Utils/AtomicFile.hpp"
#include "Corvane/Lite/Utils/Base64.hpp"
#include "Corvane/Lite/Utils/HmacMd5.hpp"
#include "SaveTestSupport.hpp"

using namespace Corvane::Lite::Utils;
using namespace savetest;

TEST(HmacMd5, MatchesRfc2202Vectors) {
    auto hex = [](const std::array<std::uint8_t, 16>& d) {
        std::string s;
        char buf[3];
        for (auto b : d) {
            // Two hex digits plus the terminating null fill the three bytes of buf; the 02 keeps
            // leading zeros, so 16 bytes give 32 characters.
            std::snprintf(buf, sizeof buf, "%02x", b);
            s += buf;
        }
        return s;
    };
    EXPECT_EQ(hex(HmacMd5::Compute(std::string(16, '\x0b'), "Hi There")), "9294727a3638bb1c13f48ef8158bfc9d");
    EXPECT_EQ(hex(HmacMd5::Compute("Jefe", "what do ya want for nothing?")),
              "750c783e6ab0b503eaa86e310a5db738");
    // An 80-byte key exceeds the 64-byte MD5 block, so this takes the path where the key is hashed
    // before use.
    EXPECT_EQ(hex(HmacMd5::Compute(std::string(80, '\xaa'),
                                   "Test Using Larger Than Block-Size Key - Hash Key First")),
              "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd");
}

TEST(Base64, RoundTripsAndRejectsMalformedText) {
    const std::vector<std::pair<std::vector<std::uint8_t>, std::string>> known = {
        {{}, ""},
        {{'f'}, "Zg=="},
        {{'f', 'o'}, "Zm8="},
        {{'f', 'o', 'o'}, "Zm9v"},
        {{0, 1, 2, 255}, "AAEC/w=="}};
    for (const auto& [bytes, text] : known) {
        EXPECT_EQ(Base64::Encode(bytes), text);
        EXPECT_EQ(Base64::Decode(text), bytes);
    }
    // In order: length not a multiple of four, too much padding, data after a padded group, a
    // character outside the alphabet, leading padding, and padding before a data character.
    for (const char* bad : {"Zg=", "Z===", "Zg==Zm8=", "Zm9*", "=Zm9", "Zm=v"}) {
        EXPECT_EQ(Base64::Decode(bad), std::nullopt) << bad;
    }
}

class AtomicFileTest : public SaveDirTest {};

TEST_F(AtomicFileTest, ReplacesContentAndLeavesNoTemporaryFiles) {
    const fs::path file = data / "f";
    // The first content is longer than the second, so a write that did not truncate or replace
    // would leave a tail behind "new".
    ASSERT_TRUE(AtomicFile::Write(file, "old content that is longer"));
    ASSERT_TRUE(AtomicFile::Write(file, "new"));
    std::string bytes;
    ASSERT_TRUE(AtomicFile::Read(file, bytes));
    EXPECT_EQ(bytes, "new");
    EXPECT_EQ(std::distance(fs::directory_iterator(data), fs::directory_iterator()), 1);
}

TEST_F(AtomicFileTest, FailedWriteKeepsOldContentAndNamesTheFile) {
    const fs::path dirInTheWay = data / "busy";
    // The child makes the directory non-empty, so a rename over it must fail.
    fs::create_directories(dirInTheWay / "child");
    const FileResult overDir = AtomicFile::Write(dirInTheWay, "x");
    EXPECT_FALSE(overDir);
    EXPECT_NE(overDir.error.find(dirInTheWay.string()), std::string::npos) << overDir.error;
    EXPECT_TRUE(fs::is_directory(dirInTheWay / "child"));
    EXPECT_EQ(std::distance(fs::directory_iterator(data), fs::directory_iterator()), 1);  // no temp left

    const FileResult noParent = AtomicFile::Write(data / "missing" / "f", "x");
    EXPECT_FALSE(noParent);
    EXPECT_NE(noParent.error.find("missing"), std::string::npos);

    // The preset text shows that a failed read clears the output instead of leaving old bytes in
    // it.
    std::string bytes = "stale";
    EXPECT_FALSE(AtomicFile::Read(data / "nope", bytes));
    EXPECT_TRUE(bytes.empty());
}
