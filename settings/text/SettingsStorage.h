#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "settings/text/SettingsCodec.h"

// Files for the settings, on POSIX. Nothing here throws: every failure is a
// false or empty result, and the settings file's failures are never reported.

// The whole content of a regular file; nothing when it is missing, is not a
// regular file or cannot be read.
std::optional<std::string> ReadFileBytes(const std::filesystem::path& path);

// Replaces the file with bytes so that a reader sees either the old or the new
// content, never a mixture: a temporary file in the same folder is written,
// synced and renamed over the old one. An existing file's permission bits are
// kept, and a file this process may not write is not replaced. On failure the
// old file is untouched and no temporary file remains.
bool ReplaceFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// "settings.ini" in the executable's folder when that folder is writable, or
// else in the "veltro" folder of the user's configuration folder:
// $XDG_CONFIG_HOME when it is an absolute path, otherwise $HOME/.config. With
// neither, the executable's folder stays the choice. Null stands for unset.
std::filesystem::path ChooseSettingsPath(const std::filesystem::path& executableFolder,
                                         bool executableFolderWritable, const char* xdgConfigHome,
                                         const char* home) noexcept;

// ChooseSettingsPath with the folder's writability and the environment of
// this process.
std::filesystem::path SettingsPathFor(const std::filesystem::path& executableFolder) noexcept;

// The stored settings over the defaults; a missing or unreadable file gives
// the defaults.
StoredSettings LoadSettingsFile(const std::filesystem::path& path, const StoredSettings& defaults);

// Writes the two keys into the file, keeping its other lines, and creates the
// file and its folder when missing. Gives up, leaving the file alone, when an
// existing file cannot be read, since its other lines would be lost.
bool SaveSettingsFile(const std::filesystem::path& path, const StoredSettings& settings);
