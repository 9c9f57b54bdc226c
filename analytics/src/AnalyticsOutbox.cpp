#include "Corvane/Analytics/AnalyticsOutbox.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "Corvane/Lite/Utils/AtomicFile.hpp"
#include "Corvane/Lite/Utils/SaveErrors.hpp"
#include "engine/console.hpp"
#include "engine/paths.hpp"

namespace Corvane::Analytics::Services {
namespace fs = std::filesystem;

AnalyticsOutbox::AnalyticsOutbox(std::string fileName) : _fileName(std::move(fileName)) {
    // The same rule as the save files: a plain name that stays inside the data directory.
    if (const std::string problem = Corvane::Lite::Utils::PlainFileNameProblem(_fileName); !problem.empty())
        throw Corvane::Lite::Utils::ArgumentError("Outbox file name \"" + _fileName + "\" " + problem);
}

namespace {
// Length of the file up to and including its last newline: a crash mid-append can leave a
// line without its newline, and the next line must not be glued onto it.
bool WholeLinesLength(int fd, off_t size, off_t& whole) {
    whole = size;
    char buffer[4096];
    off_t end = size;
    while (end > 0) {
        const off_t start =
            end > static_cast<off_t>(sizeof buffer) ? end - static_cast<off_t>(sizeof buffer) : 0;
        const ssize_t n = ::pread(fd, buffer, static_cast<std::size_t>(end - start), start);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n != end - start) {
            errno = EIO;
            return false;
        }
        for (ssize_t i = n; i-- > 0;)
            if (buffer[i] == '\n') {
                whole = start + i + 1;
                return true;
            }
        end = start;
    }
    whole = 0;
    return true;
}
}  // namespace

fs::path AnalyticsOutbox::FilePath() const {
    return engine::Paths::PersistentDataPath() / _fileName;
}

nlohmann::ordered_json AnalyticsOutbox::Number(float value) {
    if (!std::isfinite(value)) return nullptr;  // JSON has no NaN or infinity
    char buffer[32];
#ifdef __EMSCRIPTEN__
    // emscripten's libc++ has no floating-point to_chars: the shortest %g text that reads back
    // as the same float is the same number to_chars gives.
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(buffer, sizeof buffer, "%.*g", digits, static_cast<double>(value));
        if (std::strtof(buffer, nullptr) == value) break;
    }
    return std::strtod(buffer, nullptr);
#else
    const auto printed = std::to_chars(buffer, buffer + sizeof buffer, value);
    double widened = 0.0;
    std::from_chars(buffer, printed.ptr, widened);
    return widened;
#endif
}

bool AnalyticsOutbox::Append(const nlohmann::ordered_json& line) {
    return AppendLines(std::span<const nlohmann::ordered_json>(&line, 1));
}

bool AnalyticsOutbox::AppendLines(std::span<const nlohmann::ordered_json> lines) {
    const fs::path path = FilePath();
    // Text that is not UTF-8 (an event name from anywhere) must not make the call throw; the
    // bad bytes become U+FFFD in the line.
    std::string text;
    for (const auto& line : lines) {
        text += line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        text.push_back('\n');
    }

    const auto fail = [&](const char* step, int error) {
        _lastError = "CORVANE ANALYTICS: Could not keep a call in the outbox " + path.string() + " (" + step +
                     ": " + std::strerror(error) + ")";
        engine::Console::Error(_lastError);
        return false;
    };

    std::error_code ec;
    const bool existed = fs::exists(path, ec);
    const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return fail("open", errno);
    struct stat before {};
    if (::fstat(fd, &before) != 0) {
        const int error = errno;
        ::close(fd);
        return fail("stat", error);
    }
    if (before.st_size > 0) {
        char last = '\n';
        if (::pread(fd, &last, 1, before.st_size - 1) != 1) {
            const int error = errno ? errno : EIO;
            ::close(fd);
            return fail("read", error);
        }
        if (last != '\n') {
            // A torn tail was never acknowledged (its append did not return), so cutting it off
            // loses nothing that was promised; every whole line before it stays.
            off_t whole = 0;
            if (!WholeLinesLength(fd, before.st_size, whole) || ::ftruncate(fd, whole) != 0 ||
                ::fsync(fd) != 0) {
                const int error = errno;
                ::close(fd);
                return fail("repair", error);
            }
            engine::Console::Warning("CORVANE ANALYTICS: The outbox " + path.string() +
                                     " ended in a torn line (" + std::to_string(before.st_size - whole) +
                                     " bytes of an interrupted append); removed it before appending");
            before.st_size = whole;
        }
    }
    // Cuts a half-written line off again, so the file only ever holds whole lines.
    const auto undo = [&](const char* step, int error) {
        if (::ftruncate(fd, before.st_size) != 0) { /* the failure below is reported either way */
        }
        ::close(fd);
        return fail(step, error);
    };
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return undo("write", errno);
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) return undo("sync", errno);
    ::close(fd);
    if (!existed) {
        // A new file is only durable once its directory entry is.
        // The line itself is flushed, so the call stands; the failure is still said out loud.
        if (const auto synced = Corvane::Lite::Utils::AtomicFile::SyncDirectory(path.parent_path());
            !synced) {
            _lastError = "CORVANE ANALYTICS: Kept a call in the new outbox " + path.string() + ", but " +
                         synced.error + "; a power cut could still lose the file";
            engine::Console::Error(_lastError);
            return true;
        }
    }
    _lastError.clear();
    return true;
}

}  // namespace Corvane::Analytics::Services
