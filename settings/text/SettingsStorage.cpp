/*
 * Chooses, reads and saves the settings file through POSIX calls. Loading parses the file's bytes
 * and falls back to the defaults; saving reads the file again, changes the parsed text and passes
 * the result to ReplaceFileAtomically. That function goes through a TemporaryFile, which must be
 * written, synced and closed before it is renamed, and syncs the folder last. OpenFile and
 * TemporaryFile clean up in their destructors, so an early return or an exception closes the
 * descriptor and unlinks the temporary file.
 */
#include "SettingsStorage.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
constexpr std::string_view SettingsFileName = "settings.ini";
constexpr std::string_view ApplicationFolderName = "veltro";
// Process ids come round again, so a file left by an earlier process can hold a name; each such
// name costs one attempt.
constexpr int TemporaryNameAttempts = 100;

// Owns one descriptor. A negative one means none, so the result of a failed open can be passed
// straight in. Close gives the number up before it calls close, so the destructor cannot close it
// a second time, when it may already belong to another file.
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

// write may take fewer bytes than offered, so the loop drops those taken and offers the rest. An
// interrupted call is repeated; a result of 0 counts as a failure, because repeating it might
// never end. Empty input succeeds without a call.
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

std::optional<mode_t> ExistingPermissions(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    // Drops the file type and keeps the set-id and sticky bits along with the nine permission
    // bits.
    return info.st_mode & 07777;
}

// Opens a new file beside the target under a name no other file holds.
int CreateBeside(const fs::path& target, fs::path& created) {
    // Shared by all threads, so two saves at once try different names. For settings.ini, process
    // 42 and serial 0 the name is ".settings.ini.tmp-42-0".
    static std::atomic<unsigned> serial{0};
    const std::string stem =
        "." + target.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < TemporaryNameAttempts; ++attempt) {
        created = target.parent_path() / (stem + std::to_string(serial++));
        // O_EXCL makes the open fail on a name in use, even by a symbolic link. The umask narrows
        // 0666, which is what a file without a predecessor keeps.
        const int descriptor =
            ::open(created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a taken name is worth another attempt; an error such as a folder without write
        // permission would meet the next name too.
        if (descriptor >= 0 || errno != EEXIST)
            return descriptor;
    }
    return -1;
}

// A new file beside the target, removed again unless it was renamed over it.
class TemporaryFile {
  public:
    explicit TemporaryFile(const fs::path& target)
        : file_(CreateBeside(target, path_)), created_(file_.IsOpen()) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (created_)
            ::unlink(path_.c_str());
    }

    bool IsOpen() const { return file_.IsOpen(); }

    // Stops at the first step that fails. fchmod sets the bits exactly, unaffected by the umask,
    // and comes before fsync so that the sync covers it. Without the fsync, a crash after the
    // rename could leave the settings name on a file whose content never reached the disk.
    bool WriteAndClose(std::string_view bytes, std::optional<mode_t> permissions) {
        const int descriptor = file_.Descriptor();
        return WriteAll(descriptor, bytes) &&
               (!permissions || ::fchmod(descriptor, *permissions) == 0) &&
               ::fsync(descriptor) == 0 && file_.Close();
    }

    bool RenameOver(const fs::path& target) {
        if (::rename(path_.c_str(), target.c_str()) != 0)
            return false;
        // The temporary name is gone now, so the destructor has nothing to unlink.
        created_ = false;
        return true;
    }

  private:
    fs::path path_; // before file_, which is opened under this name
    OpenFile file_;
    // Initialised from file_, so it has to be declared after it.
    bool created_;
};

// Makes the rename itself survive a crash; a failure here loses nothing yet.
void SyncFolder(const fs::path& folder) {
    // The parent path of a bare "settings.ini" is empty, which means the current folder.
    OpenFile directory(
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.IsOpen())
        ::fsync(directory.Descriptor());
}

// Unset, empty and relative values all fail, which sends ChooseSettingsPath on to its next
// candidate.
bool IsAbsolutePath(const char* text) {
    return text != nullptr && text[0] == '/';
}
} // namespace

std::optional<std::string> ReadFileBytes(const fs::path& path) {
    try {
        // Non-blocking so that a FIFO in the file's place cannot hang the open.
        OpenFile file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        struct stat info {};
        // Checking the open descriptor instead of the path means that the file checked is the file
        // read, even if the name is given to another one meanwhile.
        if (!file.IsOpen() || ::fstat(file.Descriptor(), &info) != 0 || !S_ISREG(info.st_mode))
            return std::nullopt;
        std::string bytes;
        char buffer[64 * 1024];
        for (;;) {
            const ssize_t count = ::read(file.Descriptor(), buffer, sizeof buffer);
            if (count == 0)
                return bytes;
            // An interrupted read passes both this test and the next, and is simply tried again.
            if (count < 0 && errno != EINTR)
                return std::nullopt;
            if (count > 0)
                bytes.append(buffer, static_cast<std::size_t>(count));
        }
    } catch (...) {
        return std::nullopt;
    }
}

bool ReplaceFileAtomically(const fs::path& path, std::string_view bytes) {
    try {
        const auto permissions = ExistingPermissions(path);
        // Renaming would get past the permission bits of a read-only file.
        if (permissions && ::access(path.c_str(), W_OK) != 0)
            return false;
        // Made in the target's own folder because rename cannot cross file systems.
        TemporaryFile temporary(path);
        if (!temporary.IsOpen() || !temporary.WriteAndClose(bytes, permissions) ||
            !temporary.RenameOver(path))
            return false;
        SyncFolder(path.parent_path());
        return true;
    } catch (...) {
        return false;
    }
}

fs::path ChooseSettingsPath(const fs::path& executableFolder, bool executableFolderWritable,
                            const char* xdgConfigHome, const char* home) noexcept {
    if (executableFolderWritable)
        return executableFolder / SettingsFileName;
    // With an unwritable folder, "conf" here and "/home/u" as home, the relative value is passed
    // over and the result is /home/u/.config/veltro/settings.ini.
    if (IsAbsolutePath(xdgConfigHome))
        return fs::path(xdgConfigHome) / ApplicationFolderName / SettingsFileName;
    if (IsAbsolutePath(home))
        return fs::path(home) / ".config" / ApplicationFolderName / SettingsFileName;
    return executableFolder / SettingsFileName;
}

fs::path SettingsPathFor(const fs::path& executableFolder) noexcept {
    const bool writable = ::access(executableFolder.c_str(), W_OK) == 0;
    return ChooseSettingsPath(executableFolder, writable, std::getenv("XDG_CONFIG_HOME"),
                              std::getenv("HOME"));
}

StoredSettings LoadSettingsFile(const fs::path& path, const StoredSettings& defaults) {
    try {
        const auto bytes = ReadFileBytes(path);
        return bytes ? ReadSettings(IniText::Parse(*bytes), defaults) : defaults;
    } catch (...) {
        return defaults;
    }
}

bool SaveSettingsFile(const fs::path& path, const StoredSettings& settings) {
    try {
        const auto existing = ReadFileBytes(path);
        std::error_code error;
        // Nothing read is acceptable only when nothing lies at the path. If something does, or if
        // that cannot be found out, saving stops here.
        if (!existing && (fs::exists(path, error) || error))
            return false;
        if (!path.parent_path().empty())
            fs::create_directories(path.parent_path(), error);
        if (error)
            return false;
        // A missing file starts as an empty text, to which WriteSettings adds what it needs.
        IniText ini = IniText::Parse(existing.value_or(""));
        return WriteSettings(ini, settings) && ReplaceFileAtomically(path, ini.Serialise());
    } catch (...) {
        return false;
    }
}
