#pragma once
// Whole-file replacement that survives a crash: the new bytes go to a temporary file in the
// same directory, are flushed to the disk, and only then renamed over the old file. A reader
// sees either the old content or the new, never a half-written file.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace Corvane::Lite::Utils {

/// Outcome of a file operation: `ok`, or the reason it failed in `error` (names the file).
struct FileResult {
    bool ok = false;
    std::string error;

    /// True when the operation succeeded.
    explicit operator bool() const { return ok; }
};

class AtomicFile {
  public:
    /// Replaces `path` with `bytes` atomically (temp file, fsync, rename, fsync of the directory).
    /// On failure the previous content is untouched and no temporary file is left behind.
    static FileResult Write(const std::filesystem::path& path, std::string_view bytes);

    /// Reads the whole file into `bytes`.
    static FileResult Read(const std::filesystem::path& path, std::string& bytes);

    /// Test aid: called with the temporary file's path after it is flushed and before the rename.
    /// Lets a test stop the process there to check what a crash at that moment leaves behind.
    static void SetBeforeRenameHook(std::function<void(const std::filesystem::path& tempPath)> hook);
};

}  // namespace Corvane::Lite::Utils
