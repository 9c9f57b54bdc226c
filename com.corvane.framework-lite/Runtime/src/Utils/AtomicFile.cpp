#include "Corvane/Lite/Utils/AtomicFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

namespace Corvane::Lite::Utils {
namespace fs = std::filesystem;
namespace {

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
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// The rename is only durable once the directory entry itself is on disk. Best effort: some
// file systems refuse fsync on a directory, and the data is already safe either way.
void SyncDirectory(const fs::path& dir) {
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

fs::path TempPathFor(const fs::path& path) {
    static std::atomic<unsigned> counter{0};
    fs::path temp = path;
    temp += ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
    return temp;
}

}  // namespace

FileResult AtomicFile::Write(const fs::path& path, std::string_view bytes) {
    const fs::path temp = TempPathFor(path);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return Fail("cannot create a temporary file to write", path, errno);
    if (!WriteAll(fd, bytes) || ::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        return Fail("cannot write", path, err);
    }
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        return Fail("cannot write", path, err);
    }
    if (auto& hook = BeforeRenameHook()) hook(temp);
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        return Fail("cannot replace", path, err);
    }
    SyncDirectory(path.parent_path());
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

void AtomicFile::SetBeforeRenameHook(std::function<void(const fs::path&)> hook) {
    BeforeRenameHook() = std::move(hook);
}

}  // namespace Corvane::Lite::Utils
