#pragma once
#include <QString>
#include <map>
#include <string>

// Counts the system calls of this program that look at a file by its path (stat, statx, access
// and their kin), or at a file it holds open (fstat), or open it, or list a folder (opendir), for
// the files whose host path holds a given text: what a test
// asserts of how often the program goes to the disk for each file. The calls are counted on
// their way to the C library, whoever makes them (the program, Qt): the test program holds
// stand-ins of those functions that count and hand each call on. So this header is included
// by one source file of a test program only.
class fileLooks {
public:
    // Counts from now the calls on paths that hold `marker`.
    explicit fileLooks(const QString& marker);
    ~fileLooks();
    fileLooks(const fileLooks&) = delete;
    fileLooks& operator=(const fileLooks&) = delete;

    // The looks (opens not included) and the opens, for each path, and in all.
    const std::map<std::string, int>& looksByPath() const;
    const std::map<std::string, int>& opensByPath() const;
    int looks() const;
    int opens() const;
    // The folders listed (opened to read their entries), each with how often.
    const std::map<std::string, int>& listingsByPath() const;
    int listings() const;
};

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace fileLooksCount {
std::mutex g_lock;
std::string g_marker; // empty: nothing is counted
std::map<std::string, int> g_looks, g_opens, g_listings;

void noteIn(std::map<std::string, int>& counts, const char* path)
{
    if (!path)
        return;
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_marker.empty() || !std::strstr(path, g_marker.c_str()))
        return;
    ++counts[path];
}

void note(const char* path, bool open) { noteIn(open ? g_opens : g_looks, path); }

// The path a file or folder held open was opened by; empty when none is counted or known.
std::string heldPath(int fd)
{
    {
        std::lock_guard<std::mutex> hold(g_lock);
        if (g_marker.empty())
            return {};
    }
    char link[64], path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, path, sizeof path - 1);
    return n > 0 ? std::string(path, size_t(n)) : std::string();
}

// A look at a file held open, noted under the path it was opened by.
void noteHeld(int fd)
{
    const std::string path = heldPath(fd);
    if (!path.empty())
        note(path.c_str(), false);
}

// A call on a path beside a folder held open: a name in it is noted under its whole path.
void noteAt(int d, const char* p, bool open)
{
    if (p && *p && *p != '/' && d != AT_FDCWD) {
        const std::string folder = heldPath(d);
        if (!folder.empty())
            return note((folder + "/" + p).c_str(), open);
    }
    note(p, open);
}

// The C library's own function of that name.
template <class F>
F real(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

mode_t modeOf(int flags, va_list args)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(args, int)) : 0;
}
}
using namespace fileLooksCount;

fileLooks::fileLooks(const QString& marker)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_marker = marker.toStdString();
    g_looks.clear();
    g_opens.clear();
    g_listings.clear();
}

fileLooks::~fileLooks()
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_marker.clear();
}

const std::map<std::string, int>& fileLooks::looksByPath() const { return g_looks; }
const std::map<std::string, int>& fileLooks::listingsByPath() const { return g_listings; }

int fileLooks::listings() const
{
    int n = 0;
    for (const auto& [path, count] : g_listings)
        n += count;
    return n;
}
const std::map<std::string, int>& fileLooks::opensByPath() const { return g_opens; }

int fileLooks::looks() const
{
    int n = 0;
    for (const auto& [path, count] : g_looks)
        n += count;
    return n;
}

int fileLooks::opens() const
{
    int n = 0;
    for (const auto& [path, count] : g_opens)
        n += count;
    return n;
}

// The counting stand-ins: each notes the call and hands it on.
extern "C" {

#define VQ_LOOK(name, params, args, path)                                                                          \
    int name params                                                                                                \
    {                                                                                                              \
        static const auto next = real<int(*) params>(#name);                                                       \
        note(path, false);                                                                                         \
        return next args;                                                                                          \
    }

VQ_LOOK(stat, (const char* p, struct stat* b), (p, b), p)
VQ_LOOK(stat64, (const char* p, struct stat64* b), (p, b), p)
VQ_LOOK(lstat, (const char* p, struct stat* b), (p, b), p)
VQ_LOOK(lstat64, (const char* p, struct stat64* b), (p, b), p)
VQ_LOOK(statx, (int d, const char* p, int f, unsigned m, struct statx* b), (d, p, f, m, b), p)
VQ_LOOK(access, (const char* p, int m), (p, m), p)
VQ_LOOK(faccessat, (int d, const char* p, int m, int f), (d, p, m, f), p)
#undef VQ_LOOK

// A file held open: by its descriptor, or by an empty path beside it.
#define VQ_HELD_LOOK(name, params, args, fd, p, f)                                                                 \
    int name params                                                                                                \
    {                                                                                                              \
        static const auto next = real<int(*) params>(#name);                                                       \
        if (p && !*p && (f & AT_EMPTY_PATH))                                                                       \
            noteHeld(fd);                                                                                          \
        else                                                                                                       \
            noteAt(fd, p, false);                                                                                  \
        return next args;                                                                                          \
    }
VQ_HELD_LOOK(fstatat, (int d, const char* p, struct stat* b, int f), (d, p, b, f), d, p, f)
VQ_HELD_LOOK(fstatat64, (int d, const char* p, struct stat64* b, int f), (d, p, b, f), d, p, f)
VQ_HELD_LOOK(fstat, (int d, struct stat* b), (d, b), d, "", AT_EMPTY_PATH)
VQ_HELD_LOOK(fstat64, (int d, struct stat64* b), (d, b), d, "", AT_EMPTY_PATH)
#undef VQ_HELD_LOOK

#define VQ_OPEN(name)                                                                                              \
    int name(const char* p, int flags, ...)                                                                        \
    {                                                                                                              \
        static const auto f = real<int (*)(const char*, int, ...)>(#name);                                        \
        va_list args;                                                                                              \
        va_start(args, flags);                                                                                     \
        const mode_t mode = modeOf(flags, args);                                                                   \
        va_end(args);                                                                                              \
        note(p, true);                                                                                             \
        return f(p, flags, mode);                                                                                  \
    }
VQ_OPEN(open)
VQ_OPEN(open64)
#undef VQ_OPEN

#define VQ_OPENAT(name)                                                                                            \
    int name(int d, const char* p, int flags, ...)                                                                 \
    {                                                                                                              \
        static const auto f = real<int (*)(int, const char*, int, ...)>(#name);                                    \
        va_list args;                                                                                              \
        va_start(args, flags);                                                                                     \
        const mode_t mode = modeOf(flags, args);                                                                   \
        va_end(args);                                                                                              \
        noteAt(d, p, true);                                                                                        \
        return f(d, p, flags, mode);                                                                               \
    }
VQ_OPENAT(openat)
VQ_OPENAT(openat64)
#undef VQ_OPENAT

DIR* opendir(const char* p)
{
    static const auto f = real<DIR* (*)(const char*)>("opendir");
    noteIn(g_listings, p);
    return f(p);
}
}
