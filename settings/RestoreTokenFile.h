#pragma once
#include <filesystem>
#include <string>
#include <string_view>

// The screen cast's restore token, kept between runs so that the desktop
// does not ask again: one line in the user's state folder, apart from the
// settings file.
class RestoreTokenFile {
  public:
    explicit RestoreTokenFile(std::filesystem::path path) : path_(std::move(path)) {}

    // "screencast-restore-token" in the "veltro" folder of $XDG_STATE_HOME
    // when that is an absolute path, otherwise of $HOME/.local/state; an
    // empty path, which keeps nothing, with neither. Null stands for unset.
    static std::filesystem::path PathFor(const char* xdgStateHome, const char* home);
    // PathFor with this process's environment.
    static RestoreTokenFile ForUser();

    const std::filesystem::path& Path() const { return path_; }
    // Empty when there is none.
    std::string Read() const;
    bool Write(std::string_view token) const;
    void Remove() const;

  private:
    std::filesystem::path path_;
};
