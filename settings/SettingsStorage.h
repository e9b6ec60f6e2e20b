#pragma once
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "settings/SettingsCodec.h"

// Files for the settings, on POSIX. Nothing here throws: every failure is a
// false or empty result, and the settings file's failures are never reported.

// Thousands of times the size of a settings file this program writes; a
// larger file is not one of its own and is neither read nor replaced.
inline constexpr std::size_t SettingsFileSizeLimit = 1024 * 1024;

// The whole content of a regular file of at most `limit` bytes; nothing when
// it is missing, is not a regular file, is larger or cannot be read.
std::optional<std::string> ReadFileBytes(const std::filesystem::path& path,
                                         std::size_t limit = SettingsFileSizeLimit);

// Where a chain of symbolic links starting at path ends: path itself when it
// is no link, the place a dangling link points to. Nothing for a loop or a
// link that cannot be read.
std::optional<std::filesystem::path> FinalTarget(const std::filesystem::path& path);

// Replaces the file with bytes so that a reader sees either the old or the new
// content, never a mixture: a temporary file in the same folder is written,
// synced and renamed over the old one. A symbolic link is written through:
// its final target is replaced, in the target's folder, and the link stays.
// An existing file's permission bits are kept, and a file without write
// permission for its owner, or one this process may not write, is left
// alone: the owner's bit counts for everyone, so a read-only file stays so
// even for a user whom permissions do not stop. Before the temporary file is
// made, the temporary files that earlier saves of processes no longer running
// left behind in that folder are removed, and nothing else. On failure the
// old file is untouched and no temporary file remains.
bool ReplaceFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// How the program lies on disk.
enum class ProgramLayout {
    Unpacked,  // help/index.html beside the executable: run from its own folder
    Installed, // help under ../share/veltro beside the bin folder
    Bare,      // neither: an executable copied on its own
};

// What the place of the settings file depends on.
struct ProgramFolder {
    std::filesystem::path Path;
    ProgramLayout Layout = ProgramLayout::Bare;
    bool Writable = false;              // a new file can be made in it
    bool HoldsWritableSettings = false; // it holds a settings.ini this program may replace
};

// ProgramFolder for the executable's folder as it is on disk.
ProgramFolder InspectProgramFolder(const std::filesystem::path& executableFolder) noexcept;

// "settings.ini" beside the executable when the program runs from its own
// writable folder, or when a settings.ini that may be replaced already lies
// there; an installed program never writes into its bin folder. Otherwise
// "veltro/settings.ini" in the user's configuration folder: $XDG_CONFIG_HOME
// when it is an absolute path, else `home`/.config. Without either, beside
// the executable, except for an installed program, which then has no
// settings file (an empty path). Null stands for unset.
std::filesystem::path ChooseSettingsPath(const ProgramFolder& folder, const char* xdgConfigHome,
                                         const char* home) noexcept;

// ChooseSettingsPath for the executable's folder on disk and the environment
// of this process; the home folder is $HOME, or the user's entry in the
// password database.
std::filesystem::path SettingsPathFor(const std::filesystem::path& executableFolder) noexcept;

// The stored settings over the defaults; a missing, unreadable or oversized
// file gives the defaults.
StoredSettings LoadSettingsFile(const std::filesystem::path& path, const StoredSettings& defaults);

// Writes the two keys into the file, keeping its other lines, and creates the
// file and its folder when missing (for a dangling link, at the link's
// target). Gives up, leaving the file alone, when an existing file cannot be
// read (an oversized one included), since its other lines would be lost, or
// when ReplaceFileAtomically may not replace it.
bool SaveSettingsFile(const std::filesystem::path& path, const StoredSettings& settings);
