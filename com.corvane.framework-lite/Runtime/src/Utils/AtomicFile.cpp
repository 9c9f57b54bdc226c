#include "Corvane/Lite/Utils/AtomicFile.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace Corvane::Lite::Utils {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kTempInfix = ".tmp.";

std::function<void(const fs::path&)>& BeforeRenameHook() {
    static std::function<void(const fs::path&)> hook;
    return hook;
}

FileResult Fail(const std::string& what, const fs::path& path, int err) {
    return {false, what + " " + path.string() + ": " + std::strerror(err)};
}

bool WriteAll(int fd, std::string_view bytes) {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {  // a device that takes nothing would loop forever
            errno = EIO;
            return false;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// Hands the file's bytes to the disk now instead of at its fsync. A save and its digest
// companion are both staged before either is flushed: with the write-back of both already
// under way, the first fsync's wait covers the second file's data too, and the second fsync
// finds its data written (on this machine's ext4 that is most of what a second fsync costs;
// bench/framework-lite). This is only an early start: every file still gets its own full fsync
// before anything is renamed over an old file, so what a crash can leave is unchanged. Only
// SYNC_FILE_RANGE_WRITE is asked for, which does not consume a write-back error, so the fsync
// still sees any that happens. A file system without the call is not a failure (the fsync does
// all the work then); any other error is, and the write fails.
bool StartWriteBack(int fd) {
#ifdef __EMSCRIPTEN__
    (void)fd;  // the browser's file system has no such call (and no disk to start on)
    return true;
#else
    if (::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE) == 0) return true;
    return errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == ESPIPE;
#endif
}

// Renaming over a file drops the last reference to the file it replaces, and the kernel frees
// that file's blocks inside the rename: on a file system mounted with "discard" (this machine's
// ext4) the rename then waits for the disk to discard them, as long as a flush (bench/
// framework-lite; a save with its digest companion replaces two files). Holding a descriptor of
// the old file across the rename and closing it here, on a thread of its own, moves that wait
// off the save. It is only the release of content that is already replaced: the new file was
// flushed before the rename, and the rename is made durable by the directory sync as before,
// so nothing a crash can leave changes. A process that forked after the thread started (it is
// not copied into the child), or one where it cannot start, closes in place.
class ReplacedFiles {
  public:
    static ReplacedFiles& Get() {
        // Never destroyed: a save made while other statics are torn down still finds it; what
        // is left open at exit the kernel closes.
        static auto* files = new ReplacedFiles();
        return *files;
    }

    /// A descriptor of the file that `target` names now, or -1 (nothing there, or it cannot be
    /// opened: then the rename releases it as before).
    static int Hold(const fs::path& target) {
#if defined(__EMSCRIPTEN__) || !defined(O_PATH)
        (void)target;
        return -1;
#else
        return ::open(target.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
#endif
    }

    void Release(int fd) {
        if (fd < 0) return;
#ifndef __EMSCRIPTEN__
        if (::getpid() == _owner) {
            std::lock_guard lock(_mutex);
            if (StartLocked()) {
                _pending.push_back(fd);
                _wake.notify_one();
                return;
            }
        }
#endif
        ::close(fd);
    }

  private:
    ReplacedFiles() = default;

#ifndef __EMSCRIPTEN__
    bool StartLocked() {
        if (_started) return true;
        try {
            std::thread([this] { Run(); }).detach();
        } catch (const std::system_error&) {
            return false;
        }
        _started = true;
        return true;
    }

    [[noreturn]] void Run() {
        std::vector<int> closing;
        for (;;) {
            {
                std::unique_lock lock(_mutex);
                _wake.wait(lock, [this] { return !_pending.empty(); });
                closing.swap(_pending);
            }
            // The failure of a close here concerns the old content only; nobody is waiting.
            for (const int fd : closing) ::close(fd);
            closing.clear();
        }
    }

    const pid_t _owner = ::getpid();
    std::mutex _mutex;
    std::condition_variable _wake;
    std::vector<int> _pending;
    bool _started = false;
#endif
};

fs::path TempPathFor(const fs::path& path) {
    static std::atomic<unsigned> counter{0};
    fs::path temp = path;
    temp += std::string(kTempInfix) + std::to_string(::getpid()) + "." + std::to_string(counter++);
    return temp;
}

}  // namespace

std::string PlainFileNameProblem(std::string_view name) {
    if (name.empty()) return "must have a value";
    if (name.find('\0') != std::string_view::npos) return "must not contain a NUL byte";
    if (name == "." || name.find("..") != std::string_view::npos ||
        name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos)
        return "must be a plain name inside the persistent data directory (no path separators, not \".\" "
               "and no \"..\")";
    return {};
}

FileResult AtomicFile::Stage(const fs::path& path, std::string_view bytes, Staged& staged) {
    Discard(staged);
    staged.target = path;
    staged.temp = TempPathFor(path);
    const int fd = ::open(staged.temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        staged.temp.clear();
        return Fail("cannot create a temporary file to write", path, errno);
    }
    staged.fd = fd;
    if (!WriteAll(fd, bytes)) {
        const int err = errno;
        Discard(staged);
        return Fail("cannot write", path, err);
    }
    if (!StartWriteBack(fd)) {
        const int err = errno;
        Discard(staged);
        return Fail("cannot write", path, err);
    }
    return {true, {}};
}

FileResult AtomicFile::Flush(Staged& staged) {
    if (staged.fd < 0) return {true, {}};
    const int fd = std::exchange(staged.fd, -1);
    if (::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        Discard(staged);
        return Fail("cannot write", staged.target, err);
    }
    if (::close(fd) != 0) {
        const int err = errno;
        Discard(staged);
        return Fail("cannot write", staged.target, err);
    }
    return {true, {}};
}

void AtomicFile::Discard(Staged& staged) {
    if (staged.fd >= 0) ::close(std::exchange(staged.fd, -1));
    if (!staged.temp.empty()) ::unlink(staged.temp.c_str());
    staged.temp.clear();
}

// Only the descriptor: a staged file that was flushed is the caller's to commit or discard.
AtomicFile::Staged::~Staged() {
    if (fd >= 0) ::close(fd);
}

FileResult AtomicFile::Prepare(const fs::path& path, std::string_view bytes, fs::path& tempPath) {
    Staged staged;
    if (FileResult written = Stage(path, bytes, staged); !written) return written;
    if (FileResult flushed = Flush(staged); !flushed) return flushed;
    tempPath = std::exchange(staged.temp, {});
    return {true, {}};
}

FileResult AtomicFile::Commit(const fs::path& tempPath, const fs::path& path) {
    if (auto& hook = BeforeRenameHook()) hook(tempPath);
    const int replaced = ReplacedFiles::Hold(path);
    if (::rename(tempPath.c_str(), path.c_str()) != 0) {
        const int err = errno;
        if (replaced >= 0) ::close(replaced);
        ::unlink(tempPath.c_str());
        return Fail("cannot replace", path, err);
    }
    ReplacedFiles::Get().Release(replaced);
    return {true, {}};
}

FileResult AtomicFile::SyncDirectory(const fs::path& dir) {
    const fs::path where = dir.empty() ? fs::path(".") : dir;
    const int fd = ::open(where.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Fail("cannot open the directory to sync", where, errno);
    if (::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        // Some file systems cannot sync a directory at all; their renames are as durable as
        // they get, so that is not a failure of ours.
        if (err == EINVAL || err == ENOTSUP) return {true, {}};
        return Fail("cannot sync the directory", where, err);
    }
    if (::close(fd) != 0) return Fail("cannot sync the directory", where, errno);
    return {true, {}};
}

FileResult AtomicFile::Write(const fs::path& path, std::string_view bytes, bool syncDirectory) {
    fs::path temp;
    if (FileResult prepared = Prepare(path, bytes, temp); !prepared) return prepared;
    if (FileResult committed = Commit(temp, path); !committed) return committed;
    if (syncDirectory) return SyncDirectory(path.parent_path());
    return {true, {}};
}

FileResult AtomicFile::CreateEmpty(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EEXIST) return {true, {}};  // created meanwhile: it is not ours to empty
        return Fail("cannot create", path, errno);
    }
    if (::close(fd) != 0) return Fail("cannot create", path, errno);
    return {true, {}};
}

FileResult AtomicFile::Read(const fs::path& path, std::string& bytes) {
    bytes.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Fail("cannot open", path, errno);
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            bytes.clear();
            return Fail("cannot read", path, err);
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return {true, {}};
}

std::vector<fs::path> AtomicFile::LeftoverTemps(const fs::path& path) {
    const std::string prefix = path.filename().string() + std::string(kTempInfix);
    struct Found {
        fs::path path;
        fs::file_time_type time;
    };
    std::vector<Found> found;
    std::error_code ec;
    const fs::path dir = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        // "<name>.tmp.<pid>.<counter>": a writer that is still alive may be mid-write.
        const std::string_view rest = std::string_view(name).substr(prefix.size());
        long pid = 0;
        const auto [end_, err] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
        if (err != std::errc() || end_ == rest.data() || *end_ != '.') continue;
        if (pid != ::getpid() && pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0) continue;
        std::error_code tec;
        found.push_back({it->path(), fs::last_write_time(it->path(), tec)});
    }
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.time < b.time; });
    std::vector<fs::path> out;
    for (auto& f : found) out.push_back(std::move(f.path));
    return out;
}

void AtomicFile::SetBeforeRenameHook(std::function<void(const fs::path&)> hook) {
    BeforeRenameHook() = std::move(hook);
}

}  // namespace Corvane::Lite::Utils
