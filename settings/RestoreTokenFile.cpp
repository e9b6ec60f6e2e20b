/*
 * Keeps one line of text in a file whose path is fixed at construction. With an empty path reading
 * gives an empty string, writing gives false and removing does nothing. Writing creates the folder
 * if needed and replaces the file whole, adding a line feed that reading cuts off again.
 */
#include "settings/RestoreTokenFile.h"

#include "settings/SettingsStorage.h"

#include <cstdlib>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool IsAbsolute(const char* path) {
    return path && path[0] == '/';
}

constexpr const char* FileName = "screencast-restore-token";

} // namespace

fs::path RestoreTokenFile::PathFor(const char* xdgStateHome, const char* home) {
    if (IsAbsolute(xdgStateHome))
        return fs::path(xdgStateHome) / "veltro" / FileName;
    if (IsAbsolute(home))
        return fs::path(home) / ".local" / "state" / "veltro" / FileName;
    return {};
}

RestoreTokenFile RestoreTokenFile::ForUser() {
    return RestoreTokenFile(PathFor(std::getenv("XDG_STATE_HOME"), std::getenv("HOME")));
}

std::string RestoreTokenFile::Read() const {
    if (path_.empty())
        return {};
    std::string token = ReadFileBytes(path_).value_or(std::string());
    // Cuts at the first CR or LF, so "abc\n" gives "abc"; later lines are dropped.
    const auto end = token.find_first_of("\r\n");
    if (end != std::string::npos)
        token.erase(end);
    return token;
}

bool RestoreTokenFile::Write(std::string_view token) const {
    if (path_.empty())
        return false;
    std::error_code error;
    fs::create_directories(path_.parent_path(), error);
    return !error && ReplaceFileAtomically(path_, std::string(token) + "\n");
}

void RestoreTokenFile::Remove() const {
    std::error_code error;
    if (!path_.empty())
        fs::remove(path_, error);
}
