/*
 * Checks which path is chosen for the settings file: beside the program or in the user's
 * configuration folder. A table first tests the pure choice from a described folder and two
 * environment values. The fixture then builds real folder trees, where the layout and the
 * permissions have to be found on disk. It points XDG_CONFIG_HOME into the test's temporary
 * folder, so these tests do not depend on the user's own configuration.
 */
#include "settings/SettingsStorage.h"
#include "tests/unit/FileTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct ChoiceCase {
    const char* what;
    ProgramLayout layout;
    bool writable;
    // Separate from writable, because an existing file can be writable in a folder that takes no
    // new files, and the other way round.
    bool holdsWritableSettings;
    const char* xdg;
    const char* home;
    std::string_view want;
};

TEST(SettingsLocationTest, ChoosesBesideTheProgramOrInTheUsersConfigurationFolder) {
    const auto unpacked = ProgramLayout::Unpacked;
    const auto installed = ProgramLayout::Installed;
    const auto bare = ProgramLayout::Bare;
    // The layout decides which flags matter. An unpacked program stays beside itself if either the
    // folder or an existing file is writable. An installed one ignores both flags, and with no
    // usable user folder it gets an empty path. A bare one needs an existing writable file, unless
    // there is no user folder, when a writable program folder will do. A relative or empty
    // environment value counts as unset.
    const ChoiceCase cases[] = {
        {"unpacked, writable", unpacked, true, false, "/xdg", "/home/u", "/app/settings.ini"},
        {"unpacked, read-only", unpacked, false, false, "/xdg", "/home/u",
         "/xdg/veltro/settings.ini"},
        {"unpacked, read-only with a writable file", unpacked, false, true, "/xdg", "/home/u",
         "/app/settings.ini"},
        {"installed, writable bin", installed, true, false, "/xdg", "/home/u",
         "/xdg/veltro/settings.ini"},
        {"installed, a writable file in bin", installed, true, true, "/xdg", "/home/u",
         "/xdg/veltro/settings.ini"},
        {"bare, writable", bare, true, false, "/xdg", "/home/u", "/xdg/veltro/settings.ini"},
        {"bare, with a writable file", bare, true, true, "/xdg", "/home/u", "/app/settings.ini"},
        {"no XDG_CONFIG_HOME", installed, false, false, nullptr, "/home/u",
         "/home/u/.config/veltro/settings.ini"},
        {"an empty XDG_CONFIG_HOME", installed, false, false, "", "/home/u",
         "/home/u/.config/veltro/settings.ini"},
        {"a relative XDG_CONFIG_HOME", installed, false, false, "relative", "/home/u",
         "/home/u/.config/veltro/settings.ini"},
        {"no folder of the user's, bare", bare, true, false, nullptr, nullptr, "/app/settings.ini"},
        {"no folder of the user's, installed", installed, true, false, "", "relative", ""},
    };
    for (const ChoiceCase& c : cases) {
        const ProgramFolder folder{"/app", c.layout, c.writable, c.holdsWritableSettings};
        EXPECT_EQ(ChooseSettingsPath(folder, c.xdg, c.home), fs::path(c.want)) << c.what;
    }
}

// The real folders of an unpacked and of an installed program.
class ProgramLayoutTest : public TemporaryFolderTest {
  protected:
    void SetUp() override {
        // The base class must go first, because Config() builds its path from the temporary
        // folder.
        TemporaryFolderTest::SetUp();
        const char* xdg = std::getenv("XDG_CONFIG_HOME");
        // The value is copied because a later setenv may invalidate the pointer from getenv. The
        // optional keeps an unset variable apart from an empty one, so that TearDown can restore
        // either state.
        savedXdg_ = xdg ? std::optional<std::string>(xdg) : std::nullopt;
        ASSERT_EQ(::setenv("XDG_CONFIG_HOME", Config().c_str(), 1), 0);
    }
    void TearDown() override {
        if (savedXdg_)
            ::setenv("XDG_CONFIG_HOME", savedXdg_->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        // The base class goes last, after the environment has stopped pointing into its folder.
        TemporaryFolderTest::TearDown();
    }

    fs::path Config() const { return File("config"); }
    fs::path InConfig() const { return Config() / "veltro" / "settings.ini"; }

    // Makes the folders and files, each path relative to the test's folder;
    // a path ending in "/" is a folder.
    void Lay(std::initializer_list<std::string_view> paths) {
        // No path may be empty, since back() on an empty view is undefined. Parents are made as
        // needed and existing folders are left alone, so a test can call Lay again to add a file
        // to its tree.
        for (const std::string_view path : paths) {
            const fs::path full = File(path);
            fs::create_directories(path.back() == '/' ? full : full.parent_path());
            if (path.back() != '/')
                Put(full, "x");
        }
    }

    std::optional<std::string> savedXdg_;
};

TEST_F(ProgramLayoutTest, AnUnpackedProgramKeepsItsSettingsBesideItself) {
    // The help page in the program's own folder is what marks this layout as unpacked.
    Lay({"app/veltro", "app/help/index.html"});
    EXPECT_EQ(InspectProgramFolder(File("app")).Layout, ProgramLayout::Unpacked);
    EXPECT_EQ(SettingsPathFor(File("app")), File("app") / "settings.ini");
}

TEST_F(ProgramLayoutTest, AnInstalledProgramNeverWritesIntoItsBinFolder) {
    // Here the help page lies under share next to bin, which makes the layout installed.
    Lay({"prefix/bin/veltro", "prefix/share/veltro/help/index.html"});
    EXPECT_EQ(InspectProgramFolder(File("prefix/bin")).Layout, ProgramLayout::Installed);
    EXPECT_EQ(SettingsPathFor(File("prefix/bin")), InConfig());
    // Not even to a file an earlier version left there.
    Lay({"prefix/bin/settings.ini"});
    EXPECT_EQ(SettingsPathFor(File("prefix/bin")), InConfig());
}

TEST_F(ProgramLayoutTest, AProgramWithoutHelpUsesAWritableFileBesideItOnly) {
    Lay({"bare/veltro"});
    EXPECT_EQ(InspectProgramFolder(File("bare")).Layout, ProgramLayout::Bare);
    EXPECT_EQ(SettingsPathFor(File("bare")), InConfig());
    // The folder was just as writable before; only the new file changes the answer.
    Lay({"bare/settings.ini"});
    EXPECT_EQ(SettingsPathFor(File("bare")), File("bare") / "settings.ini");
    // Mode 0444 leaves the file in place but takes away writing, so its mere existence must not be
    // enough.
    ASSERT_EQ(::chmod(File("bare/settings.ini").c_str(), 0444), 0);
    EXPECT_EQ(SettingsPathFor(File("bare")), InConfig()) << "a read-only file is no place to save";
}

TEST_F(ProgramLayoutTest, AnUnpackedProgramInAFolderItMayNotWriteUsesTheConfigurationFolder) {
    Lay({"app/veltro", "app/help/index.html"});
    // Mode 0555 still allows listing and entering, so the help page is found and the layout stays
    // unpacked, but no file can be created.
    ASSERT_EQ(::chmod(File("app").c_str(), 0555), 0);
    // The ordinary user must reach the folder through the test's own.
    ASSERT_EQ(::chmod(folder_.c_str(), 0755), 0);
    // The superuser is not held back by permission bits, so the choice has to be made as a user
    // for whom mode 0555 counts.
    const auto chosen =
        RunAsUserWhomPermissionsStop([&] { return SettingsPathFor(File("app")) == InConfig(); });
    // An empty result means that the check could not run at all. It must end the test before the
    // dereference below, and it is a different failure from a wrong choice.
    ASSERT_TRUE(chosen) << "the choice could not be made as an ordinary user";
    EXPECT_TRUE(*chosen);
}

} // namespace
