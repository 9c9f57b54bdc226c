#pragma once
// Whole-file replacement that survives a crash: the new bytes go to a temporary file in the
// same directory, are flushed to the disk, and only then renamed over the old file. A reader
// sees either the old content or the new, never a half-written file.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Corvane::Lite::Utils {

/// Outcome of a file operation: `ok`, or the reason it failed in `error` (names the file).
struct FileResult {
    bool ok = false;
    std::string error;

    /// True when the operation succeeded.
    explicit operator bool() const { return ok; }
};

/// Why `name` cannot be a file of the persistent data directory (empty, ".", "..", a path
/// separator or a NUL byte), or an empty string when it is a plain name.
std::string PlainFileNameProblem(std::string_view name);

class AtomicFile {
  public:
    /// Replaces `path` with `bytes` atomically (temp file, fsync, rename, fsync of the directory).
    /// On failure the previous content is untouched and no temporary file is left behind.
    /// With `syncDirectory` false the caller syncs the directory itself (SyncDirectory), so that
    /// several renames share one directory sync.
    static FileResult Write(const std::filesystem::path& path, std::string_view bytes,
                            bool syncDirectory = true);

    /// First half of Write: the bytes in a flushed temporary file beside `path`, returned in
    /// `tempPath`. Nothing replaces `path` until Commit.
    static FileResult Prepare(const std::filesystem::path& path, std::string_view bytes,
                              std::filesystem::path& tempPath);
    /// A temporary file written but not yet flushed (Stage), so that several files can be
    /// written before any of them waits for the disk.
    struct Staged {
        std::filesystem::path target;
        std::filesystem::path temp;
        int fd = -1;  ///< open until Flush or Discard

        Staged() = default;
        Staged(const Staged&) = delete;
        Staged& operator=(const Staged&) = delete;
        ~Staged();
    };
    /// Prepare without the flush: the bytes in a temporary file beside `path`, still open.
    static FileResult Stage(const std::filesystem::path& path, std::string_view bytes, Staged& staged);
    /// Flushes a staged file to the disk and closes it (the rest of Prepare); a no-op when it
    /// is flushed already. On failure the temporary file is removed.
    static FileResult Flush(Staged& staged);
    /// Closes a staged file and removes it.
    static void Discard(Staged& staged);

    /// Second half of Write: renames the prepared temporary file over `path` (the directory is
    /// not synced). On failure the temporary file is removed.
    static FileResult Commit(const std::filesystem::path& tempPath, const std::filesystem::path& path);

    /// Makes the renames in `dir` durable. A failure is returned, never swallowed: the files are
    /// in place but might not survive a power cut.
    static FileResult SyncDirectory(const std::filesystem::path& dir);

    /// Creates `path` as an empty file unless something is there already. Nothing is flushed:
    /// an empty file holds nothing that a crash could tear or lose, and one that a power cut
    /// takes away with its directory entry is simply created again by the next open.
    static FileResult CreateEmpty(const std::filesystem::path& path);

    /// Reads the whole file into `bytes`.
    static FileResult Read(const std::filesystem::path& path, std::string& bytes);

    /// The temporary files an interrupted Write of `path` may have left behind, oldest first,
    /// skipping those of another process that is still running.
    static std::vector<std::filesystem::path> LeftoverTemps(const std::filesystem::path& path);

    /// Test aid: called with the temporary file's path after it is flushed and before the rename.
    /// Lets a test stop the process there to check what a crash at that moment leaves behind.
    static void SetBeforeRenameHook(std::function<void(const std::filesystem::path& tempPath)> hook);
};

}  // namespace Corvane::Lite::Utils
