/*
 * Saves settings in a real temporary folder and checks what lies on disk afterwards. The link
 * tests save through symbolic links and expect the file at the end of the chain to change while
 * the links stay links. A loop or a read-only target must make the save return false and change
 * nothing. The leftover tests plant names shaped like temporary files, built from ids of ended and
 * running processes, and expect a successful save to clear just the matching regular files of
 * ended ones, beside the file really written.
 */
#include "settings/SettingsStorage.h"
#include "tests/unit/FileTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// SavedFile is the exact text that saving Saved must give, both for a new file and over OldFile:
// default options become 0,0,1,1,0,0,1,1,0 and the place becomes 1,2,3,4,5. A changed default or
// line format must be followed there.
const StoredSettings Saved{AppSystemOptions{}, {1, 2, {3, 4, 5}}};
constexpr std::string_view SavedFile = "[settings]\r\n"
                                       "options=0,0,1,1,0,0,1,1,0\r\n"
                                       "others=1,2,3,4,5\r\n";
constexpr std::string_view OldFile = "[settings]\r\n"
                                     "options=1,1,1,1,1,1,1,1,1\r\n"
                                     "others=9,9,9,9,9\r\n";

using SettingsLinkTest = TemporaryFolderTest;

struct LinkCase {
    const char* what;
    // Links to make, each as its name in "links" and what it points to;
    // "links/settings.ini" is the one saved through.
    std::vector<std::pair<std::string, std::string>> links;
    std::string target; // relative to the test's folder
    bool targetExists;
};

TEST_F(SettingsLinkTest, ASaveWritesThroughLinksAndKeepsThem) {
    const LinkCase cases[] = {
        {"an absolute link", {{"settings.ini", "ABSOLUTE/data/real.ini"}}, "data/real.ini", true},
        {"a relative link", {{"settings.ini", "../data/real.ini"}}, "data/real.ini", true},
        {"a chain of links",
         {{"settings.ini", "second.ini"}, {"second.ini", "../data/real.ini"}},
         "data/real.ini",
         true},
        {"a dangling link", {{"settings.ini", "../data/real.ini"}}, "data/real.ini", false},
        {"a dangling link into a missing folder",
         {{"settings.ini", "../data/new/real.ini"}},
         "data/new/real.ini",
         false},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one folder, and create_symlink throws if an earlier case's link still
        // has the name.
        fs::remove_all(File("links"));
        fs::remove_all(File("data"));
        fs::create_directories(File("links"));
        // "data" exists even for the dangling links but "data/new" does not, so the last case
        // passes only if the save makes the missing folder.
        fs::create_directories(File("data"));
        for (const auto& [name, to] : c.links) {
            std::string pointsTo = to;
            // rfind with position 0 tests for a prefix. "ABSOLUTE/" has 9 characters, so
            // "ABSOLUTE/data/real.ini" leaves "data/real.ini", joined to a folder known only at
            // run time.
            if (pointsTo.rfind("ABSOLUTE/", 0) == 0)
                pointsTo = (folder_ / pointsTo.substr(9)).string();
            fs::create_symlink(pointsTo, File("links") / name);
        }
        const fs::path target = File(c.target);
        if (c.targetExists) {
            Put(target, OldFile);
            ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
        }

        ASSERT_TRUE(SaveSettingsFile(File("links/settings.ini"), Saved));

        EXPECT_EQ(ReadFileBytes(target), SavedFile);
        for (const auto& [name, to] : c.links) {
            // A save that renamed its new file over the link itself would leave a regular file
            // here. Only the last path part is compared, because the stored text of the absolute
            // link holds the real folder, not "ABSOLUTE".
            ASSERT_TRUE(fs::is_symlink(File("links") / name)) << name;
            EXPECT_EQ(fs::read_symlink(File("links") / name).filename(), fs::path(to).filename());
        }
        struct stat info {};
        ASSERT_EQ(::stat(target.c_str(), &info), 0);
        if (c.targetExists) {
            EXPECT_EQ(info.st_mode & 07777, 0640u);
        }
        EXPECT_EQ(Names(target.parent_path()), std::vector<std::string>{"real.ini"});
    }
}

TEST_F(SettingsLinkTest, ALoopOfLinksIsLeftAlone) {
    fs::create_symlink("b.ini", File("a.ini"));
    fs::create_symlink("a.ini", File("b.ini"));
    EXPECT_EQ(FinalTarget(File("a.ini")), std::nullopt);
    EXPECT_FALSE(SaveSettingsFile(File("a.ini"), Saved));
    EXPECT_EQ(Names(folder_), (std::vector<std::string>{"a.ini", "b.ini"}));
}

TEST_F(SettingsLinkTest, AReadOnlyTargetIsNotReplacedThroughItsLink) {
    Put(File("real.ini"), OldFile);
    // The folder stays writable, so a rename over the target would succeed; the refusal has to
    // come from looking at the target's own mode.
    ASSERT_EQ(::chmod(File("real.ini").c_str(), 0444), 0);
    fs::create_symlink("real.ini", File("settings.ini"));
    EXPECT_FALSE(SaveSettingsFile(File("settings.ini"), Saved));
    EXPECT_EQ(ReadFileBytes(File("real.ini")), OldFile);
    EXPECT_TRUE(fs::is_symlink(File("settings.ini")));
}

// The id of a process that has ended and been reaped.
pid_t EndedProcess() {
    // The child leaves through _exit, which runs no exit handlers and flushes no buffers copied
    // from the test program. Without the waitpid it would stay a zombie, whose id still counts as
    // existing.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

using StaleTemporaryFileTest = TemporaryFolderTest;

TEST_F(StaleTemporaryFileTest, ASaveRemovesOnlyItsOwnLeftoversOfEndedProcesses) {
    const std::string ended = std::to_string(EndedProcess());
    // The parent is alive for the whole test and is not the saving process, so its id stands for
    // somebody else's save.
    const std::string running = std::to_string(::getppid());
    const std::vector<std::string> removed = {
        ".settings.ini.tmp-" + ended + "-0",
        ".settings.ini.tmp-" + ended + "-17",
    };
    const std::vector<std::string> keptFiles = {
        ".settings.ini.tmp-" + running + "-0", // a save in progress
        ".settings.ini.tmp-" + ended + "-",    // not the program's pattern
        ".settings.ini.tmp-" + ended + "-x",
        ".settings.ini.tmp-" + ended,
        ".settings.ini.tmp--0",
        ".settings.ini.tmp-" + ended + "-0.bak",
        "settings.ini.tmp-" + ended + "-0", // no leading dot
        ".other.ini.tmp-" + ended + "-0",   // another file's
        "notes.txt",
    };
    for (const std::string& name : removed)
        Put(File(name), "left over");
    for (const std::string& name : keptFiles)
        Put(File(name), "kept");
    // Only regular files are removed, never what a name might lead to.
    const std::string folderName = ".settings.ini.tmp-" + ended + "-1";
    const std::string linkName = ".settings.ini.tmp-" + ended + "-2";
    fs::create_directory(File(folderName));
    // The link's name fits the pattern of an ended process, so both the link and the notes.txt it
    // leads to must survive.
    fs::create_symlink("notes.txt", File(linkName));

    ASSERT_TRUE(SaveSettingsFile(File("settings.ini"), Saved));

    std::vector<std::string> expected = keptFiles;
    expected.insert(expected.end(), {folderName, linkName, "settings.ini"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(folder_), expected);
    EXPECT_EQ(ReadFileBytes(File("notes.txt")), "kept");
}

// The leftover carries the target's name, real.ini, and lies in the target's folder, not beside
// the link.
TEST_F(StaleTemporaryFileTest, LeftoversAreRemovedBesideALinksTarget) {
    const std::string leftover = ".real.ini.tmp-" + std::to_string(EndedProcess()) + "-0";
    fs::create_directory(File("data"));
    Put(File("data") / leftover, "left over");
    fs::create_symlink("data/real.ini", File("settings.ini"));
    ASSERT_TRUE(SaveSettingsFile(File("settings.ini"), Saved));
    EXPECT_EQ(Names(File("data")), std::vector<std::string>{"real.ini"});
}

// This leftover would qualify for removal, so its survival shows that a refused save cleans
// nothing up.
TEST_F(StaleTemporaryFileTest, ASaveThatIsRefusedTouchesNoLeftover) {
    const std::string leftover = ".settings.ini.tmp-" + std::to_string(EndedProcess()) + "-0";
    Put(File(leftover), "left over");
    Put(File("settings.ini"), OldFile);
    ASSERT_EQ(::chmod(File("settings.ini").c_str(), 0444), 0);
    EXPECT_FALSE(SaveSettingsFile(File("settings.ini"), Saved));
    EXPECT_EQ(Names(folder_), (std::vector<std::string>{leftover, "settings.ini"}));
}

} // namespace
