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

#include "engine/console.hpp"
#include "engine/paths.hpp"

namespace Corvane::Analytics::Services {
namespace fs = std::filesystem;

AnalyticsOutbox::AnalyticsOutbox(std::string fileName) : _fileName(std::move(fileName)) {}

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
    const fs::path path = FilePath();
    // Text that is not UTF-8 (an event name from anywhere) must not make the call throw; the
    // bad bytes become U+FFFD in the line.
    std::string text = line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    text.push_back('\n');

    const auto fail = [&](const char* step, int error) {
        _lastError = "CORVANE ANALYTICS: Could not keep a call in the outbox " + path.string() + " (" + step +
                     ": " + std::strerror(error) + ")";
        engine::Console::Error(_lastError);
        return false;
    };

    std::error_code ec;
    const bool existed = fs::exists(path, ec);
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return fail("open", errno);
    struct stat before {};
    if (::fstat(fd, &before) != 0) {
        const int error = errno;
        ::close(fd);
        return fail("stat", error);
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
        const int dir = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }
    _lastError.clear();
    return true;
}

}  // namespace Corvane::Analytics::Services
