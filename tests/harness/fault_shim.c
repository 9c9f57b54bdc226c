/* An LD_PRELOAD shim that makes one chosen file-system call fail, for the fault sweep.
 *
 *   WF_FAULT_DIR    only calls on files below this directory count (the data directory)
 *   WF_FAULT_OP     open | write | fsync | rename | close | ftruncate | syncrange
 *   WF_FAULT_N      the Nth such call fails (1-based); 0 or unset: none fails
 *   WF_FAULT_ERR    EIO | ENOSPC | SHORT (write only: the call writes half and says so)
 *   WF_FAULT_REPORT a file that receives, at exit, how many calls of each kind were made and
 *                   how many were fsyncs of a directory
 *
 * Written by hand because no packaged tool injects errors into chosen calls of one process
 * without root or a kernel module. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

enum { OP_OPEN, OP_WRITE, OP_FSYNC, OP_RENAME, OP_CLOSE, OP_FTRUNCATE, OP_SYNCRANGE, OP_COUNT };
static const char* const kNames[OP_COUNT] = {"open",  "write",     "fsync",    "rename",
                                             "close", "ftruncate", "syncrange"};

static char g_dir[4096];
static size_t g_dirLen;
static int g_op = -1;
static long g_n;
static int g_err = EIO;
static int g_short;
static long g_calls[OP_COUNT];
static long g_dirSyncs;
static int g_failedDirSync;   /* the failed call was the fsync of a directory */
static char g_watched[65536]; /* fd -> 0 none, 1 file below the directory, 2 the directory itself */
static int g_ready;

static void report(void) {
    const char* path = getenv("WF_FAULT_REPORT");
    if (!path || !*path) return;
    FILE* f = fopen(path, "w");
    if (!f) return;
    for (int i = 0; i < OP_COUNT; ++i) fprintf(f, "%s %ld\n", kNames[i], g_calls[i]);
    fprintf(f, "dirsync %ld\n", g_dirSyncs);
    fprintf(f, "faileddirsync %d\n", g_failedDirSync);
    fclose(f);
}

static void setup(void) {
    if (g_ready) return;
    g_ready = 1;
    const char* dir = getenv("WF_FAULT_DIR");
    if (dir && *dir) {
        char resolved[4096];
        if (realpath(dir, resolved))
            snprintf(g_dir, sizeof g_dir, "%s", resolved);
        else
            snprintf(g_dir, sizeof g_dir, "%s", dir);
        g_dirLen = strlen(g_dir);
        while (g_dirLen > 1 && g_dir[g_dirLen - 1] == '/') g_dir[--g_dirLen] = '\0';
    }
    const char* op = getenv("WF_FAULT_OP");
    for (int i = 0; op && i < OP_COUNT; ++i)
        if (strcmp(op, kNames[i]) == 0) g_op = i;
    const char* n = getenv("WF_FAULT_N");
    g_n = n ? atol(n) : 0;
    const char* err = getenv("WF_FAULT_ERR");
    if (err && strcmp(err, "ENOSPC") == 0) g_err = ENOSPC;
    if (err && strcmp(err, "SHORT") == 0) g_short = 1;
    atexit(report);
}

/* 1 below the directory, 2 the directory itself, 0 elsewhere. Relative paths are taken from
 * the working directory. */
static int classify(const char* path) {
    if (!g_dirLen || !path) return 0;
    char full[8192];
    if (path[0] == '/') {
        snprintf(full, sizeof full, "%s", path);
    } else {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd)) return 0;
        snprintf(full, sizeof full, "%s/%s", cwd, path);
    }
    size_t len = strlen(full);
    while (len > 1 && full[len - 1] == '/') full[--len] = '\0';
    if (strncmp(full, g_dir, g_dirLen) != 0) return 0;
    if (full[g_dirLen] == '\0') return 2;
    return full[g_dirLen] == '/' ? 1 : 0;
}

/* Counts a call on a watched file; nonzero when this one must fail. */
static int hit(int op) {
    ++g_calls[op];
    return op == g_op && g_n > 0 && g_calls[op] == g_n;
}

static int watched(int fd) {
    return fd >= 0 && fd < (int)sizeof g_watched && g_watched[fd];
}

#define REAL(ret, name, ...)                \
    static ret (*real_##name)(__VA_ARGS__); \
    if (!real_##name) real_##name = (ret(*)(__VA_ARGS__))dlsym(RTLD_NEXT, #name)

static int do_open(int (*real)(), int dirfd, const char* path, int flags, mode_t mode, int at) {
    setup();
    const int kind = (at && dirfd != AT_FDCWD && path && path[0] != '/') ? 0 : classify(path);
    if (kind && hit(OP_OPEN)) {
        errno = g_err;
        return -1;
    }
    const int fd = at ? ((int (*)(int, const char*, int, mode_t))real)(dirfd, path, flags, mode)
                      : ((int (*)(const char*, int, mode_t))real)(path, flags, mode);
    if (fd >= 0 && fd < (int)sizeof g_watched) g_watched[fd] = (char)kind;
    return fd;
}

int open(const char* path, int flags, ...) {
    REAL(int, open, const char*, int, mode_t);
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list ap;
        va_start(ap, flags);
        mode = (mode_t)va_arg(ap, int);
        va_end(ap);
    }
    return do_open((int (*)())real_open, AT_FDCWD, path, flags, mode, 0);
}
int open64(const char* path, int flags, ...) {
    REAL(int, open64, const char*, int, mode_t);
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list ap;
        va_start(ap, flags);
        mode = (mode_t)va_arg(ap, int);
        va_end(ap);
    }
    return do_open((int (*)())real_open64, AT_FDCWD, path, flags, mode, 0);
}
int openat(int dirfd, const char* path, int flags, ...) {
    REAL(int, openat, int, const char*, int, mode_t);
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list ap;
        va_start(ap, flags);
        mode = (mode_t)va_arg(ap, int);
        va_end(ap);
    }
    return do_open((int (*)())real_openat, dirfd, path, flags, mode, 1);
}

ssize_t write(int fd, const void* buf, size_t count) {
    REAL(ssize_t, write, int, const void*, size_t);
    setup();
    if (watched(fd) && hit(OP_WRITE)) {
        if (g_short && count > 1) return real_write(fd, buf, count / 2);
        errno = g_err;
        return -1;
    }
    return real_write(fd, buf, count);
}
ssize_t pwrite(int fd, const void* buf, size_t count, off_t offset) {
    REAL(ssize_t, pwrite, int, const void*, size_t, off_t);
    setup();
    if (watched(fd) && hit(OP_WRITE)) {
        if (g_short && count > 1) return real_pwrite(fd, buf, count / 2, offset);
        errno = g_err;
        return -1;
    }
    return real_pwrite(fd, buf, count, offset);
}
ssize_t pwrite64(int fd, const void* buf, size_t count, off_t offset) {
    REAL(ssize_t, pwrite64, int, const void*, size_t, off_t);
    setup();
    if (watched(fd) && hit(OP_WRITE)) {
        if (g_short && count > 1) return real_pwrite64(fd, buf, count / 2, offset);
        errno = g_err;
        return -1;
    }
    return real_pwrite64(fd, buf, count, offset);
}

static int sync_common(int fd) {
    setup();
    if (!watched(fd)) return 0;
    if (g_watched[fd] == 2) ++g_dirSyncs;
    if (hit(OP_FSYNC)) {
        g_failedDirSync = g_watched[fd] == 2;
        errno = g_err;
        return -1;
    }
    return 0;
}
int fsync(int fd) {
    REAL(int, fsync, int);
    if (sync_common(fd)) return -1;
    return real_fsync(fd);
}
int fdatasync(int fd) {
    REAL(int, fdatasync, int);
    if (sync_common(fd)) return -1;
    return real_fdatasync(fd);
}

int rename(const char* from, const char* to) {
    REAL(int, rename, const char*, const char*);
    setup();
    if ((classify(from) || classify(to)) && hit(OP_RENAME)) {
        errno = g_err;
        return -1;
    }
    return real_rename(from, to);
}

int close(int fd) {
    REAL(int, close, int);
    setup();
    const int mine = watched(fd);
    if (fd >= 0 && fd < (int)sizeof g_watched) g_watched[fd] = 0;
    if (mine && hit(OP_CLOSE)) {
        /* The descriptor is gone either way, as with a real failed close. */
        real_close(fd);
        errno = g_err;
        return -1;
    }
    return real_close(fd);
}

int ftruncate(int fd, off_t length) {
    REAL(int, ftruncate, int, off_t);
    setup();
    if (watched(fd) && hit(OP_FTRUNCATE)) {
        errno = g_err;
        return -1;
    }
    return real_ftruncate(fd, length);
}
int ftruncate64(int fd, off_t length) {
    REAL(int, ftruncate64, int, off_t);
    setup();
    if (watched(fd) && hit(OP_FTRUNCATE)) {
        errno = g_err;
        return -1;
    }
    return real_ftruncate64(fd, length);
}

/* The early start of a file's write-back (sync_file_range) is a step of its own. */
int sync_file_range(int fd, off64_t offset, off64_t nbytes, unsigned int flags) {
    REAL(int, sync_file_range, int, off64_t, off64_t, unsigned int);
    setup();
    if (watched(fd) && hit(OP_SYNCRANGE)) {
        errno = g_err;
        return -1;
    }
    return real_sync_file_range(fd, offset, nbytes, flags);
}
