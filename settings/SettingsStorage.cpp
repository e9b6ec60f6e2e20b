/*
 * Decides where the settings file lives, reads it, and replaces it whole. For the location, the
 * state of the program's folder is gathered first and then weighed against the environment. Saving
 * rereads the file, changes its two values in memory, writes the result to a temporary file beside
 * the real target and renames that over it, so a reader sees either the old content or the new.
 * Exceptions are turned into a fallback or failure result.
 */
#include "SettingsStorage.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
constexpr std::string_view SettingsFileName = "settings.ini";
constexpr std::string_view ApplicationFolderName = "veltro";
constexpr std::string_view HelpBeside = "help/index.html";
constexpr std::string_view HelpInstalled = "../share/veltro/help/index.html";
constexpr std::string_view TemporaryInfix = ".tmp-";
constexpr int TemporaryNameAttempts = 100;
// As many links as the kernel follows in one path before giving up.
constexpr int MaxLinkHops = 40;

// Owns one descriptor, a negative one meaning none. It cannot be copied, as two owners would close
// the same number twice, and Close leaves -1 behind so that the destructor does not close a number
// that may already belong to another file.
class OpenFile {
  public:
    explicit OpenFile(int descriptor) : descriptor_(descriptor) {}
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile() {
        if (IsOpen())
            ::close(descriptor_);
    }

    bool IsOpen() const { return descriptor_ >= 0; }
    int Descriptor() const { return descriptor_; }
    // close can report a write that failed late, so its result counts.
    bool Close() { return ::close(std::exchange(descriptor_, -1)) == 0; }

  private:
    int descriptor_;
};

// One write may take part of the bytes: if 4 of 10 are taken, the next round offers the other 6.
// An interrupted call is repeated, while a result of 0 counts as failure so that the loop cannot
// spin.
bool WriteAll(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Nothing for a missing file, in which case the new file keeps the mode it was created with.
std::optional<mode_t> ExistingPermissions(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return info.st_mode & 07777;
}

// ".settings.ini.tmp-": what the temporary files for target are named after,
// followed by the saving process's id, "-" and a serial number.
std::string TemporaryPrefix(const fs::path& target) {
    return "." + target.filename().string() + std::string(TemporaryInfix);
}

// Opens a new file beside the target under a name no other file holds.
int CreateBeside(const fs::path& target, fs::path& created) {
    // Shared by the threads of this process, so two saves at once get different names; the process
    // id keeps other processes apart.
    static std::atomic<unsigned> serial{0};
    const std::string stem = TemporaryPrefix(target) + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < TemporaryNameAttempts; ++attempt) {
        created = target.parent_path() / (stem + std::to_string(serial++));
        // O_EXCL makes the open fail when the name exists, even as a link, so a file already there
        // is not overwritten.
        const int descriptor =
            ::open(created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Another name is tried just for a name clash; an error such as a missing folder would
        // meet the next name too.
        if (descriptor >= 0 || errno != EEXIST)
            return descriptor;
    }
    return -1;
}

// A new file beside the target, removed again unless it was renamed over it.
class TemporaryFile {
  public:
    // created_ is set by a successful open alone. After a failed one, path_ may name somebody
    // else's file, which the destructor must leave.
    explicit TemporaryFile(const fs::path& target)
        : file_(CreateBeside(target, path_)), created_(file_.IsOpen()) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (created_)
            ::unlink(path_.c_str());
    }

    bool IsOpen() const { return file_.IsOpen(); }

    // Content and mode must reach the disk before the rename; otherwise a crash could leave the
    // target's name on an incomplete file. fchmod sets the bits exactly, whereas the mode given to
    // open is reduced by the umask.
    bool WriteAndClose(std::string_view bytes, std::optional<mode_t> permissions) {
        const int descriptor = file_.Descriptor();
        return WriteAll(descriptor, bytes) &&
               (!permissions || ::fchmod(descriptor, *permissions) == 0) &&
               ::fsync(descriptor) == 0 && file_.Close();
    }

    bool RenameOver(const fs::path& target) {
        if (::rename(path_.c_str(), target.c_str()) != 0)
            return false;
        // The temporary name is gone now, so the destructor has nothing to remove.
        created_ = false;
        return true;
    }

  private:
    fs::path path_; // before file_, which is opened under this name
    OpenFile file_;
    bool created_;
};

// Makes the rename itself survive a crash; a failure here loses nothing yet.
void SyncFolder(const fs::path& folder) {
    OpenFile directory(
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.IsOpen())
        ::fsync(directory.Descriptor());
}

bool IsAbsolutePath(const char* text) {
    return text != nullptr && text[0] == '/';
}

bool Exists(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// Creating or renaming a file needs both write and search permission on its folder.
bool IsWritableFolder(const fs::path& folder) {
    return ::access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) == 0;
}

// The process id in a temporary file's name after its prefix: "PID-SERIAL",
// both decimal; nothing when the rest of the name is not exactly that.
std::optional<pid_t> SavingProcess(std::string_view rest) {
    // "1234-7" has its dash at 4 and gives 1234; "-7", "1234-", "12a-7" and "1234-7x" give
    // nothing.
    const std::size_t dash = rest.find('-');
    if (dash == 0 || dash == rest.npos || dash + 1 == rest.size())
        return std::nullopt;
    long pid = 0;
    const auto [pidEnd, pidError] = std::from_chars(rest.data(), rest.data() + dash, pid);
    unsigned long serial = 0;
    const auto [serialEnd, serialError] =
        std::from_chars(rest.data() + dash + 1, rest.data() + rest.size(), serial);
    // Both numbers must use up their whole part. A pid of 0 is refused because kill would take it
    // for the caller's process group, and the upper bound keeps the cast in range.
    if (pidError != std::errc() || pidEnd != rest.data() + dash || serialError != std::errc() ||
        serialEnd != rest.data() + rest.size() || pid <= 0 || pid > INT_MAX)
        return std::nullopt;
    return static_cast<pid_t>(pid);
}

// A process that exists, even one this process may not signal, is running.
bool IsRunning(pid_t pid) {
    // Signal 0 sends nothing and just checks that the process exists.
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

// lstat does not follow links, so a link is not a regular file here and is left alone by the
// cleanup.
bool IsRegularFile(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::optional<std::string> HomeFolder() {
    if (const char* home = std::getenv("HOME"); IsAbsolutePath(home))
        return std::string(home);
    const passwd* entry = ::getpwuid(::getuid());
    if (entry != nullptr && IsAbsolutePath(entry->pw_dir))
        return std::string(entry->pw_dir);
    return std::nullopt;
}

// A regular file whose owner has the write permission and that this process
// may write.
bool MayReplace(const fs::path& path) {
    // The owner's bit is tested apart from access, because access lets root write a file whose
    // mode is read-only.
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           (info.st_mode & S_IWUSR) != 0 && ::access(path.c_str(), W_OK) == 0;
}

// The temporary files for target that processes no longer running left
// behind.
void RemoveStaleTemporaryFiles(const fs::path& target) {
    // Cleanup is a courtesy: whatever fails here must not stop the save. Files carrying this
    // process's own id count as in use, which protects a save running in another thread.
    try {
        const std::string prefix = TemporaryPrefix(target);
        const fs::path folder = target.parent_path().empty() ? "." : target.parent_path();
        std::error_code error;
        // Collected first and deleted after the walk, so the folder does not change under the
        // iterator.
        std::vector<fs::path> stale;
        for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
             entry.increment(error)) {
            const std::string name = entry->path().filename().string();
            if (name.compare(0, prefix.size(), prefix) != 0)
                continue;
            const auto pid = SavingProcess(std::string_view(name).substr(prefix.size()));
            if (pid && !IsRunning(*pid) && IsRegularFile(entry->path()))
                stale.push_back(entry->path());
        }
        for (const fs::path& file : stale)
            ::unlink(file.c_str());
    } catch (...) {
    }
}
} // namespace

std::optional<std::string> ReadFileBytes(const fs::path& path, std::size_t limit) {
    try {
        // Non-blocking so that a FIFO in the file's place cannot hang the open.
        OpenFile file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        // Type and size are asked of the open descriptor, not of the path, so they belong to the
        // very file that is read.
        struct stat info {};
        if (!file.IsOpen() || ::fstat(file.Descriptor(), &info) != 0 || !S_ISREG(info.st_mode) ||
            static_cast<std::uintmax_t>(info.st_size) > limit)
            return std::nullopt;
        std::string bytes;
        bytes.reserve(static_cast<std::size_t>(info.st_size));
        char buffer[64 * 1024];
        for (;;) {
            const ssize_t count = ::read(file.Descriptor(), buffer, sizeof buffer);
            if (count == 0)
                return bytes;
            // An interrupted read falls through, adds nothing and is tried again.
            if (count < 0 && errno != EINTR)
                return std::nullopt;
            if (count > 0)
                bytes.append(buffer, static_cast<std::size_t>(count));
            // The file may have grown since it was measured.
            if (bytes.size() > limit)
                return std::nullopt;
        }
    } catch (...) {
        return std::nullopt;
    }
}

// Follows links in the last part of the path by hand, because a rename onto a link would replace
// the link instead of the file it points to.
std::optional<fs::path> FinalTarget(const fs::path& path) {
    try {
        fs::path current = path;
        // Up to 40 links are followed, and the last round still examines where the fortieth leads;
        // a loop of links ends with nothing.
        for (int hop = 0; hop <= MaxLinkHops; ++hop) {
            struct stat info {};
            // A name that does not exist yet is a valid answer, being where a new file will go;
            // other errors leave the target unknown.
            if (::lstat(current.c_str(), &info) != 0)
                return errno == ENOENT || errno == ENOTDIR ? std::optional<fs::path>(current)
                                                           : std::nullopt;
            if (!S_ISLNK(info.st_mode))
                return current;
            std::error_code error;
            const fs::path target = fs::read_symlink(current, error);
            if (error)
                return std::nullopt;
            // A relative link counts from the link's own folder: /a/settings.ini pointing to
            // b/c.ini gives /a/b/c.ini.
            current = target.is_absolute() ? target : current.parent_path() / target;
        }
        return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

bool ReplaceFileAtomically(const fs::path& path, std::string_view bytes) {
    try {
        const auto target = FinalTarget(path);
        if (!target)
            return false;
        const auto permissions = ExistingPermissions(*target);
        // Renaming would get past the permission bits of a read-only file.
        if (permissions && !MayReplace(*target))
            return false;
        RemoveStaleTemporaryFiles(*target);
        TemporaryFile temporary(*target);
        // The first failure ends the chain, and the destructor then removes the temporary file
        // while the target stays as it was.
        if (!temporary.IsOpen() || !temporary.WriteAndClose(bytes, permissions) ||
            !temporary.RenameOver(*target))
            return false;
        SyncFolder(target->parent_path());
        return true;
    } catch (...) {
        return false;
    }
}

ProgramFolder InspectProgramFolder(const fs::path& executableFolder) noexcept {
    ProgramFolder folder;
    try {
        folder.Path = executableFolder;
        if (Exists(executableFolder / HelpBeside))
            folder.Layout = ProgramLayout::Unpacked;
        else if (Exists(executableFolder / HelpInstalled))
            folder.Layout = ProgramLayout::Installed;
        folder.Writable = IsWritableFolder(executableFolder);
        const auto settings = FinalTarget(executableFolder / SettingsFileName);
        // The settings' folder must be writable too, since replacing the file creates a temporary
        // one beside it.
        folder.HoldsWritableSettings =
            settings && MayReplace(*settings) && IsWritableFolder(settings->parent_path());
    } catch (...) {
    }
    return folder;
}

// An installed program does not use its own folder. Otherwise that folder serves if it is unpacked
// and writable, or already holds replaceable settings. Next come the two per-user folders: with no
// absolute xdgConfigHome and home "/home/u", the result is /home/u/.config/veltro/settings.ini.
fs::path ChooseSettingsPath(const ProgramFolder& folder, const char* xdgConfigHome,
                            const char* home) noexcept {
    try {
        const bool installed = folder.Layout == ProgramLayout::Installed;
        const bool ownWritableFolder = folder.Layout == ProgramLayout::Unpacked && folder.Writable;
        if (!installed && (ownWritableFolder || folder.HoldsWritableSettings))
            return folder.Path / SettingsFileName;
        if (IsAbsolutePath(xdgConfigHome))
            return fs::path(xdgConfigHome) / ApplicationFolderName / SettingsFileName;
        if (IsAbsolutePath(home))
            return fs::path(home) / ".config" / ApplicationFolderName / SettingsFileName;
        // An empty path means no settings file: loading then gives the defaults and saving gives
        // false.
        return installed ? fs::path() : folder.Path / SettingsFileName;
    } catch (...) {
        return {};
    }
}

fs::path SettingsPathFor(const fs::path& executableFolder) noexcept {
    try {
        // Must stay alive through the call below, which receives a pointer into its text.
        const auto home = HomeFolder();
        return ChooseSettingsPath(InspectProgramFolder(executableFolder),
                                  std::getenv("XDG_CONFIG_HOME"), home ? home->c_str() : nullptr);
    } catch (...) {
        return {};
    }
}

StoredSettings LoadSettingsFile(const fs::path& path, const StoredSettings& defaults) {
    try {
        const auto bytes = path.empty() ? std::nullopt : ReadFileBytes(path);
        return bytes ? ReadSettings(IniText::Parse(*bytes), defaults) : defaults;
    } catch (...) {
        return defaults;
    }
}

bool SaveSettingsFile(const fs::path& path, const StoredSettings& settings) {
    try {
        const auto target = path.empty() ? std::nullopt : FinalTarget(path);
        if (!target)
            return false;
        const auto existing = ReadFileBytes(*target);
        std::error_code error;
        // A file that exists but could not be read stops the save, because starting from an empty
        // document would lose its other lines. A missing file is fine and starts empty.
        if (!existing && (fs::exists(*target, error) || error))
            return false;
        if (!target->parent_path().empty())
            fs::create_directories(target->parent_path(), error);
        if (error)
            return false;
        IniText ini = IniText::Parse(existing.value_or(""));
        // Both values must be accepted in memory before the disk is touched.
        return WriteSettings(ini, settings) && ReplaceFileAtomically(*target, ini.Serialise());
    } catch (...) {
        return false;
    }
}
