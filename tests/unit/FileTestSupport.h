#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

// The user "nobody" of Debian: an ordinary user with no rights of its own.
inline constexpr uid_t OrdinaryUser = 65534;
inline constexpr gid_t OrdinaryGroup = 65534;

// Runs `action` in a child process that has become the ordinary user, so that
// a test run by root can see what permissions do to everyone else; the
// action's result, or nothing when the child could not become that user.
inline std::optional<bool> RunAsOrdinaryUser(const std::function<bool()>& action) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(OrdinaryGroup) != 0 ||
            ::setuid(OrdinaryUser) != 0)
            ::_exit(2);
        ::_exit(action() ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) == 2)
        return std::nullopt;
    return WEXITSTATUS(status) == 0;
}

// Runs `action` as this process's user, or as the ordinary user when that is
// root, whom permission bits never stop.
inline std::optional<bool> RunAsUserWhomPermissionsStop(const std::function<bool()>& action) {
    return ::geteuid() == 0 ? RunAsOrdinaryUser(action) : std::optional<bool>(action());
}

// A test with a fresh folder of its own under the system's temporary folder,
// removed with everything in it afterwards.
class TemporaryFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "veltro-storage-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_, ignored))
            if (entry.is_directory(ignored))
                std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ignored);
        std::filesystem::permissions(folder_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(folder_, ignored);
    }

    std::filesystem::path File(std::string_view name) const { return folder_ / name; }

    static void Put(const std::filesystem::path& path, std::string_view bytes) {
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }

    // The names in a folder, sorted; hidden ones included.
    static std::vector<std::string> Names(const std::filesystem::path& folder) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::filesystem::path folder_;
};
