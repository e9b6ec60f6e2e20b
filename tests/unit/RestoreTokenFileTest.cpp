/*
 * Checks where a restore token is stored and how it is written, read, replaced and removed. The
 * path rules are tested on plain strings, and the file operations work in a temporary folder made
 * for each test.
 */
#include "settings/RestoreTokenFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

namespace {

TEST(RestoreTokenFileTest, TheTokenLivesInTheUsersStateFolder) {
    struct Case {
        const char* stateHome;
        const char* home;
        fs::path want;
    };
    // An unset, empty or relative state folder falls back to the home folder. If that is not
    // absolute either, the path is empty.
    const Case cases[] = {
        {"/s", "/h", "/s/veltro/screencast-restore-token"},
        {nullptr, "/h", "/h/.local/state/veltro/screencast-restore-token"},
        {"", "/h", "/h/.local/state/veltro/screencast-restore-token"},
        {"relative", "/h", "/h/.local/state/veltro/screencast-restore-token"},
        {nullptr, nullptr, ""},
        {nullptr, "relative", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RestoreTokenFile::PathFor(c.stateHome, c.home), c.want)
            << (c.stateHome ? c.stateHome : "(unset)") << " " << (c.home ? c.home : "(unset)");
}

class RestoreTokenFileFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp overwrites the X characters with the name it chose, so this has to be a writable
        // array.
        char pattern[] = "/tmp/veltro-token-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder;
};

TEST_F(RestoreTokenFileFolder, WrittenReadReplacedAndRemoved) {
    // The token's parent folder does not exist yet, so the first Write has to create it.
    const RestoreTokenFile file(RestoreTokenFile::PathFor(folder.c_str(), nullptr));
    EXPECT_EQ(file.Read(), "");
    ASSERT_TRUE(file.Write("first-token"));
    EXPECT_EQ(file.Read(), "first-token");
    ASSERT_TRUE(file.Write("second"));
    EXPECT_EQ(file.Read(), "second");
    file.Remove();
    EXPECT_EQ(file.Read(), "");
    EXPECT_FALSE(fs::exists(file.Path()));
}

TEST_F(RestoreTokenFileFolder, OnlyTheFirstLineIsTheToken) {
    const RestoreTokenFile file(folder / "token");
    // The temporary stream closes at the end of this statement, which flushes the text before Read
    // opens the file.
    std::ofstream(file.Path()) << "abc\r\nrest\n";
    EXPECT_EQ(file.Read(), "abc");
}

TEST(RestoreTokenFileTest, WithoutAPathNothingIsKept) {
    // The braces matter: with parentheses this line would declare a function.
    const RestoreTokenFile file{fs::path()};
    EXPECT_FALSE(file.Write("token"));
    EXPECT_EQ(file.Read(), "");
}

} // namespace
