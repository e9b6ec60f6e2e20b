/*
 * Exercises reading, replacing, loading and saving of the settings file on a real temporary
 * folder. The first tests take the byte-level functions alone: ReadFileBytes with its size limit
 * and ReplaceFileAtomically with its mode bits. Later ones go through LoadSettingsFile, which
 * falls back to the defaults it is given, and SaveSettingsFile, which edits the existing text and
 * returns false when the file cannot be read or replaced. Many tests end by listing the folder,
 * because a temporary file left behind counts as a failure. The permission tests choose the user
 * who saves, since mode bits do not stop root.
 */
#include "settings/SettingsStorage.h"
#include "tests/unit/FileTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
// The colours are written in decimal: 0xFFFFFF is 16777215, 0x00FFFF is 65535 and 0x0000FF is 255.
// The 300,200 comes from the settings saved at exit, not from StartingSettings.
constexpr std::string_view FirstRunFile = "[settings]\r\n"
                                          "options=0,0,1,1,0,0,1,1,0\r\n"
                                          "others=300,200,16777215,65535,255\r\n";

// StartingSettings mostly serves as the defaults handed to a load. OtherSettings has a different
// place, so a test can tell whether a value came from the file or from the defaults.
const StoredSettings StartingSettings{AppSystemOptions{}, {10, 20, {0xFFFFFF, 0x00FFFF, 0x0000FF}}};
const StoredSettings OtherSettings{AppSystemOptions{}, {1, 2, {3, 4, 5}}};

using SettingsStorageTest = TemporaryFolderTest;

} // namespace

TEST_F(SettingsStorageTest, ReadsWholeFilesAndNothingElse) {
    // The length is given because a plain literal would end at the zero byte. The six bytes are a,
    // zero, b, CR, LF and 0xFF, so text conversion or stopping at zero would show.
    const std::string bytes("a\0b\r\n\xFF", 6);
    Put(File("data"), bytes);
    EXPECT_EQ(ReadFileBytes(File("data")), bytes);
    Put(File("empty"), "");
    // An empty file gives an empty string, which callers can tell apart from the nullopt of a
    // missing one.
    EXPECT_EQ(ReadFileBytes(File("empty")), "");
    EXPECT_EQ(ReadFileBytes(File("missing")), std::nullopt);
    EXPECT_EQ(ReadFileBytes(folder_), std::nullopt);
    // Nobody writes to this fifo, so a reader that opened it in the ordinary blocking way would
    // hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(File("fifo").c_str(), 0600), 0);
    EXPECT_EQ(ReadFileBytes(File("fifo")), std::nullopt);
}

TEST_F(SettingsStorageTest, ReadsFilesUpToTheLimitOnly) {
    Put(File("ten"), "0123456789");
    // The limit is inclusive, and a longer file gives nothing at all, not its first bytes: ten
    // bytes pass with limit 10 and yield nullopt with 9.
    EXPECT_EQ(ReadFileBytes(File("ten"), 10), "0123456789");
    EXPECT_EQ(ReadFileBytes(File("ten"), 9), std::nullopt);
    const std::string atLimit(SettingsFileSizeLimit, '\n');
    Put(File("at-limit"), atLimit);
    EXPECT_EQ(ReadFileBytes(File("at-limit")), atLimit);
    Put(File("over-limit"), atLimit + "\n");
    EXPECT_EQ(ReadFileBytes(File("over-limit")), std::nullopt);
}

TEST_F(SettingsStorageTest, ReplacesAFileAndKeepsItsPermissionBits) {
    const fs::path path = File("settings.ini");
    // The old text is longer than the new, so writing over it without truncation would leave a
    // visible tail.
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
    // A file cannot be renamed over a folder, so this replacement can fail as late as its last
    // step; the listing below shows that no temporary file outlives it.
    fs::create_directory(File("settings.ini"));
    Put(File("settings.ini") / "inside", "kept");
    EXPECT_FALSE(ReplaceFileAtomically(File("settings.ini"), "x"));
    EXPECT_EQ(ReadFileBytes(File("settings.ini") / "inside"), "kept");
    EXPECT_EQ(Names(folder_), (std::vector<std::string>{"plain", "settings.ini"}));
    EXPECT_EQ(ReadFileBytes(File("plain")), "a file, not a folder");
}

TEST_F(SettingsStorageTest, FirstRunReadsDefaultsAndSavesTheThreeLineFile) {
    // Neither "config" nor "veltro" exists yet. Loading must not create the file, while saving
    // must create both folders.
    const fs::path path = File("config") / "veltro" / "settings.ini";
    const StoredSettings loaded = LoadSettingsFile(path, StartingSettings);
    EXPECT_EQ(loaded.Options, StartingSettings.Options);
    EXPECT_EQ(loaded.Place, StartingSettings.Place);
    EXPECT_FALSE(fs::exists(path));

    // The place differs from StartingSettings (300,200 against 10,20), so the reload cannot match
    // by falling back to the defaults.
    const StoredSettings atExit{AppSystemOptions{}, {300, 200, {0xFFFFFF, 0x00FFFF, 0x0000FF}}};
    ASSERT_TRUE(SaveSettingsFile(path, atExit));
    EXPECT_EQ(ReadFileBytes(path), FirstRunFile);

    const StoredSettings reloaded = LoadSettingsFile(path, StartingSettings);
    EXPECT_EQ(reloaded.Options, atExit.Options);
    EXPECT_EQ(reloaded.Place, atExit.Place);
}

TEST_F(SettingsStorageTest, SavingKeepsEveryOtherLine) {
    const fs::path path = File("settings.ini");
    // The file mixes what a save must cope with: a comment, an unknown key, a second section, bare
    // LF endings and no final newline. The options line is rewritten with its own LF. The missing
    // others line goes after "mine=kept", before the blank line, and ends in CRLF.
    Put(path, "; my notes\n[settings]\noptions=1,1,1,1,1,1,1,1,1\nmine=kept\n\n[extra]\nx=y");
    AppSystemOptions options;
    options.BGR = true;
    // The values reach the signed range: -1200 stays negative, and the colour 0xFFFFFFFF is
    // written as -1. BGR is the fifth option, which turns 0,0,1,1,0 into 0,0,1,1,1.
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
    // The fixed seed gives the same bytes on each run with the same standard library, so a failure
    // can be repeated.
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
    // The original bytes must remain as an untouched prefix, with the program's own lines coming
    // after them.
    EXPECT_EQ(saved->substr(0, bytes.size()), bytes);
    // Loads with {} instead of StartingSettings, so a load that found nothing would not simply be
    // handed the expected values back.
    const StoredSettings reloaded = LoadSettingsFile(path, {});
    EXPECT_EQ(reloaded.Place, StartingSettings.Place);
}

TEST_F(SettingsStorageTest, SaveGivesUpWhenTheFileCannotBeWritten) {
    Put(File("plain"), "a file, not a folder");
    EXPECT_FALSE(SaveSettingsFile(File("plain") / "veltro" / "settings.ini", StartingSettings));
    EXPECT_EQ(ReadFileBytes(File("plain")), "a file, not a folder");
}

// Something that exists but cannot be read as a file must not be taken for a missing file and
// replaced.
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
    // Without write permission on the folder no entry can be added or renamed in it, even though
    // the file itself could be written.
    ASSERT_EQ(::chmod(folder_.c_str(), 0555), 0);

    const auto saved = RunAsUserWhomPermissionsStop([&] {
        return SaveSettingsFile(path, {AppSystemOptions{}, {1, 2, {3, 4, 5}}});
    });
    // The outer optional says whether the save could run as that user at all; the bool inside is
    // the save's own result.
    ASSERT_TRUE(saved) << "the save could not run as an ordinary user";
    EXPECT_FALSE(*saved);
    EXPECT_EQ(ReadFileBytes(path), FirstRunFile);
    EXPECT_EQ(Names(folder_), std::vector<std::string>{"settings.ini"});
}

// Settings typed in after the program's own lines: read, they would differ
// from the defaults.
std::string FileOfShortLines(std::size_t size) {
    const std::string settings = "[settings]\r\noptions=1,1,1,1,1,1,1,1,1\r\n"
                                 "others=7,8,9,10,11\r\n";
    // Newlines in front bring the text to exactly `size` bytes and leave the settings at the very
    // end, where a read cut short would miss them. `size` must be at least the length of the
    // settings, because the subtraction is unsigned.
    return std::string(size - settings.size(), '\n') + settings;
}

TEST_F(SettingsStorageTest, AFileAtTheLimitIsReadAndSaved) {
    const fs::path path = File("settings.ini");
    Put(path, FileOfShortLines(SettingsFileSizeLimit));
    const StoredSettings loaded = LoadSettingsFile(path, StartingSettings);
    EXPECT_EQ(loaded.Place, (StoredPlace{7, 8, {9, 10, 11}}));
    EXPECT_TRUE(loaded.Options.Confirm);
    // The new others line is two characters shorter than 7,8,9,10,11, so the saved file stays
    // within the limit and can be loaded again.
    ASSERT_TRUE(SaveSettingsFile(path, OtherSettings));
    EXPECT_EQ(LoadSettingsFile(path, StartingSettings).Place, OtherSettings.Place);
}

TEST_F(SettingsStorageTest, AFileOverTheLimitIsNeitherReadNorReplaced) {
    const fs::path path = File("settings.ini");
    const std::string oversized = FileOfShortLines(SettingsFileSizeLimit + 1);
    Put(path, oversized);
    const StoredSettings loaded = LoadSettingsFile(path, StartingSettings);
    EXPECT_EQ(loaded.Place, StartingSettings.Place);
    EXPECT_EQ(loaded.Options, StartingSettings.Options);
    EXPECT_FALSE(SaveSettingsFile(path, OtherSettings));
    // The file's own size is passed as the limit; the default limit would give nullopt and hide
    // whether the content changed.
    EXPECT_EQ(ReadFileBytes(path, oversized.size()), oversized);
    EXPECT_EQ(Names(folder_), std::vector<std::string>{"settings.ini"});
}

struct ReadOnlyCase {
    const char* what;
    bool ownedByRoot; // else by the user who saves
    mode_t mode;
    // Expected both as the save's result and as whether the content changed.
    bool replaced;
};

class ReadOnlyFileTest : public SettingsStorageTest {
  protected:
    // Saves over a file as each case gives it, through `save`, which runs the
    // save as the intended user, and checks what became of the file.
    void Check(const ReadOnlyCase& c, uid_t owner, gid_t group,
               const std::function<std::optional<bool>(const std::function<bool()>&)>& runAs) {
        SCOPED_TRACE(c.what);
        const fs::path path = File("settings.ini");
        // Removed instead of overwritten, because the previous case may have left it read-only or
        // owned by another user.
        fs::remove(path);
        Put(path, FirstRunFile);
        // Only root may give files away. Otherwise the file already belongs to the user running
        // the test, so callers must leave out the cases owned by root.
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(path.c_str(), c.ownedByRoot ? 0 : owner, c.ownedByRoot ? 0 : group),
                      0);
        }
        // Comes after Put, since an ordinary user could not write the content into a file that is
        // already 0444.
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        const std::optional<bool> saved =
            runAs([&] { return SaveSettingsFile(path, OtherSettings); });
        ASSERT_TRUE(saved) << "the save could not run as the intended user";
        EXPECT_EQ(*saved, c.replaced);
        EXPECT_EQ(ReadFileBytes(path) == FirstRunFile, !c.replaced);
        EXPECT_EQ(Names(folder_), std::vector<std::string>{"settings.ini"});
    }
};

// The owner's write bit decides: root, whom permission bits never stop,
// keeps off a read-only file too.
TEST_F(ReadOnlyFileTest, AsRootAFileWithoutItsOwnersWritePermissionIsNeverReplaced) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "these cases need root; the CI runs the tests as root";
    // Mode 0466 lets group and others write but not the owner, so it shows that the owner's bit
    // alone is enough for a refusal.
    const ReadOnlyCase cases[] = {
        {"its own read-only file", true, 0444, false},
        {"a user's read-only file", false, 0444, false},
        {"its own file with only the owner's write bit cleared", true, 0466, false},
        {"its own writable file", true, 0644, true},
    };
    for (const ReadOnlyCase& c : cases)
        Check(c, OrdinaryUser, OrdinaryGroup,
              [](const std::function<bool()>& save) { return std::optional<bool>(save()); });
}

// As root, the saves run in a child process that has become "nobody".
TEST_F(ReadOnlyFileTest, AsAnOrdinaryUserAFileWithoutWritePermissionIsNeverReplaced) {
    const bool root = ::geteuid() == 0;
    // In the last case the owner's write bit is set but the saver is not the owner. The folder's
    // 0777 would allow a rename, so the refusal must come from the saver's own rights to the file.
    const ReadOnlyCase cases[] = {
        {"its own read-only file", false, 0444, false},
        {"its own writable file", false, 0644, true},
        {"root's file that only root may write", true, 0644, false},
    };
    // The saving user must be able to make files in the folder.
    ASSERT_EQ(::chmod(folder_.c_str(), 0777), 0);
    for (const ReadOnlyCase& c : cases) {
        if (c.ownedByRoot && !root)
            continue; // only root can hand a file to root
        if (root)
            Check(c, OrdinaryUser, OrdinaryGroup, RunAsOrdinaryUser);
        else
            Check(c, ::getuid(), ::getgid(),
                  [](const std::function<bool()>& save) { return std::optional<bool>(save()); });
    }
}
