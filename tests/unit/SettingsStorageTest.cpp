#include "settings/text/SettingsStorage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
constexpr std::string_view FirstRunFile = "[settings]\r\n"
                                          "options=0,0,1,1,0,0,1,1,0\r\n"
                                          "others=300,200,16777215,65535,255\r\n";

const StoredSettings StartingSettings{AppSystemOptions{}, {10, 20, {0xFFFFFF, 0x00FFFF, 0x0000FF}}};

class SettingsStorageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "veltro-storage-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(folder_, ignored);
    }

    fs::path File(std::string_view name) const { return folder_ / name; }

    static void Put(const fs::path& path, std::string_view bytes) {
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }

    static std::vector<std::string> Names(const fs::path& folder) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path folder_;
};
} // namespace

TEST_F(SettingsStorageTest, ReadsWholeFilesAndNothingElse) {
    const std::string bytes("a\0b\r\n\xFF", 6);
    Put(File("data"), bytes);
    EXPECT_EQ(ReadFileBytes(File("data")), bytes);
    Put(File("empty"), "");
    EXPECT_EQ(ReadFileBytes(File("empty")), "");
    EXPECT_EQ(ReadFileBytes(File("missing")), std::nullopt);
    EXPECT_EQ(ReadFileBytes(folder_), std::nullopt);
    ASSERT_EQ(::mkfifo(File("fifo").c_str(), 0600), 0);
    EXPECT_EQ(ReadFileBytes(File("fifo")), std::nullopt);
}

TEST_F(SettingsStorageTest, ReplacesAFileAndKeepsItsPermissionBits) {
    const fs::path path = File("settings.ini");
    Put(path, "old content that is longer than the new one");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(ReplaceFileAtomically(path, "new"));
    EXPECT_EQ(ReadFileBytes(path), "new");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(Names(folder_), std::vector<std::string>{"settings.ini"});
}

TEST_F(SettingsStorageTest, CreatesAMissingFile) {
    ASSERT_TRUE(ReplaceFileAtomically(File("settings.ini"), "content"));
    EXPECT_EQ(ReadFileBytes(File("settings.ini")), "content");
    EXPECT_EQ(Names(folder_), std::vector<std::string>{"settings.ini"});
}

TEST_F(SettingsStorageTest, AFailedReplaceLeavesNoTraces) {
    Put(File("plain"), "a file, not a folder");
    EXPECT_FALSE(ReplaceFileAtomically(File("plain") / "settings.ini", "x"));
    fs::create_directory(File("settings.ini"));
    Put(File("settings.ini") / "inside", "kept");
    EXPECT_FALSE(ReplaceFileAtomically(File("settings.ini"), "x"));
    EXPECT_EQ(ReadFileBytes(File("settings.ini") / "inside"), "kept");
    EXPECT_EQ(Names(folder_), (std::vector<std::string>{"plain", "settings.ini"}));
    EXPECT_EQ(ReadFileBytes(File("plain")), "a file, not a folder");
}

TEST(SettingsPathTest, ChoosesBesideTheExecutableOrTheUserConfigFolder) {
    struct Case {
        bool writable;
        const char* xdg;
        const char* home;
        std::string_view want;
    };
    const Case cases[] = {
        {true, "/xdg", "/home/u", "/opt/app/settings.ini"},
        {false, "/xdg", "/home/u", "/xdg/veltro/settings.ini"},
        {false, nullptr, "/home/u", "/home/u/.config/veltro/settings.ini"},
        {false, "", "/home/u", "/home/u/.config/veltro/settings.ini"},
        {false, "relative", "/home/u", "/home/u/.config/veltro/settings.ini"},
        {false, nullptr, nullptr, "/opt/app/settings.ini"},
        {false, "", "relative", "/opt/app/settings.ini"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseSettingsPath("/opt/app", c.writable, c.xdg, c.home), fs::path(c.want))
            << c.writable << " " << (c.xdg ? c.xdg : "(unset)") << " "
            << (c.home ? c.home : "(unset)");
}

TEST_F(SettingsStorageTest, PathForTheExecutableLooksAtTheFolderAndTheEnvironment) {
    const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
    const std::optional<std::string> savedXdg =
        oldXdg ? std::optional<std::string>(oldXdg) : std::nullopt;
    ASSERT_EQ(::setenv("XDG_CONFIG_HOME", File("config").c_str(), 1), 0);

    EXPECT_EQ(SettingsPathFor(folder_), folder_ / "settings.ini");
    EXPECT_EQ(SettingsPathFor(File("no such folder")), File("config") / "veltro" / "settings.ini");

    if (savedXdg)
        ::setenv("XDG_CONFIG_HOME", savedXdg->c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

TEST_F(SettingsStorageTest, FirstRunReadsDefaultsAndSavesTheThreeLineFile) {
    const fs::path path = File("config") / "veltro" / "settings.ini";
    const StoredSettings loaded = LoadSettingsFile(path, StartingSettings);
    EXPECT_EQ(loaded.Options, StartingSettings.Options);
    EXPECT_EQ(loaded.Place, StartingSettings.Place);
    EXPECT_FALSE(fs::exists(path));

    const StoredSettings atExit{AppSystemOptions{}, {300, 200, {0xFFFFFF, 0x00FFFF, 0x0000FF}}};
    ASSERT_TRUE(SaveSettingsFile(path, atExit));
    EXPECT_EQ(ReadFileBytes(path), FirstRunFile);

    const StoredSettings reloaded = LoadSettingsFile(path, StartingSettings);
    EXPECT_EQ(reloaded.Options, atExit.Options);
    EXPECT_EQ(reloaded.Place, atExit.Place);
}

TEST_F(SettingsStorageTest, SavingKeepsEveryOtherLine) {
    const fs::path path = File("settings.ini");
    Put(path, "; my notes\n[settings]\noptions=1,1,1,1,1,1,1,1,1\nmine=kept\n\n[extra]\nx=y");
    AppSystemOptions options;
    options.BGR = true;
    ASSERT_TRUE(SaveSettingsFile(path, {options, {-1200, 5, {0xFFFFFFFF, 1, 2}}}));
    EXPECT_EQ(ReadFileBytes(path), "; my notes\n"
                                   "[settings]\n"
                                   "options=0,0,1,1,1,0,1,1,0\n"
                                   "mine=kept\n"
                                   "others=-1200,5,-1,1,2\r\n"
                                   "\n"
                                   "[extra]\n"
                                   "x=y");
}

TEST_F(SettingsStorageTest, RandomBytesGiveDefaultsAndSurviveASave) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string bytes(3000, '\0');
    for (char& c : bytes)
        c = static_cast<char>(byte(random));
    const fs::path path = File("settings.ini");
    Put(path, bytes);

    const StoredSettings loaded = LoadSettingsFile(path, StartingSettings);
    EXPECT_EQ(loaded.Options, StartingSettings.Options);
    EXPECT_EQ(loaded.Place, StartingSettings.Place);

    ASSERT_TRUE(SaveSettingsFile(path, StartingSettings));
    const auto saved = ReadFileBytes(path);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->substr(0, bytes.size()), bytes);
    const StoredSettings reloaded = LoadSettingsFile(path, {});
    EXPECT_EQ(reloaded.Place, StartingSettings.Place);
}

TEST_F(SettingsStorageTest, SaveGivesUpWhenTheFileCannotBeWritten) {
    Put(File("plain"), "a file, not a folder");
    EXPECT_FALSE(SaveSettingsFile(File("plain") / "veltro" / "settings.ini", StartingSettings));
    EXPECT_EQ(ReadFileBytes(File("plain")), "a file, not a folder");
}

TEST_F(SettingsStorageTest, SaveLeavesAnUnreadableFileAlone) {
    fs::create_directory(File("settings.ini"));
    EXPECT_FALSE(SaveSettingsFile(File("settings.ini"), StartingSettings));
    EXPECT_TRUE(fs::is_directory(File("settings.ini")));
    ASSERT_EQ(::mkfifo(File("fifo.ini").c_str(), 0600), 0);
    EXPECT_FALSE(SaveSettingsFile(File("fifo.ini"), StartingSettings));
    EXPECT_EQ(fs::status(File("fifo.ini")).type(), fs::file_type::fifo);
}

TEST_F(SettingsStorageTest, AReadOnlyFolderKeepsTheOldFile) {
    const fs::path path = File("settings.ini");
    Put(path, FirstRunFile);
    ASSERT_EQ(::chmod(folder_.c_str(), 0555), 0);
    if (::access(folder_.c_str(), W_OK) == 0)
        GTEST_SKIP() << "permission bits do not stop this user's writes";

    EXPECT_FALSE(SaveSettingsFile(path, {AppSystemOptions{}, {1, 2, {3, 4, 5}}}));
    EXPECT_EQ(ReadFileBytes(path), FirstRunFile);
    EXPECT_EQ(Names(folder_), std::vector<std::string>{"settings.ini"});
}

TEST_F(SettingsStorageTest, AReadOnlyFileIsNotReplaced) {
    const fs::path path = File("settings.ini");
    Put(path, FirstRunFile);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    if (::access(path.c_str(), W_OK) == 0)
        GTEST_SKIP() << "permission bits do not stop this user's writes";

    EXPECT_FALSE(SaveSettingsFile(path, {AppSystemOptions{}, {1, 2, {3, 4, 5}}}));
    EXPECT_EQ(ReadFileBytes(path), FirstRunFile);
    EXPECT_EQ(Names(folder_), std::vector<std::string>{"settings.ini"});
}
