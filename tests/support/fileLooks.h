#pragma once
#include <QString>
#include <map>
#include <string>

// Counts the system calls of this program that look at a file by its path (stat, statx, access
// and their kin) or open it, for the files whose host path holds a given text: what a test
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
};

#include <cstdarg>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace fileLooksCount {
std::mutex g_lock;
std::string g_marker; // empty: nothing is counted
std::map<std::string, int> g_looks, g_opens;

void note(const char* path, bool open)
{
    if (!path)
        return;
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_marker.empty() || !std::strstr(path, g_marker.c_str()))
        return;
    ++(open ? g_opens : g_looks)[path];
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
}

fileLooks::~fileLooks()
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_marker.clear();
}

const std::map<std::string, int>& fileLooks::looksByPath() const { return g_looks; }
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
VQ_LOOK(fstatat, (int d, const char* p, struct stat* b, int f), (d, p, b, f), p)
VQ_LOOK(fstatat64, (int d, const char* p, struct stat64* b, int f), (d, p, b, f), p)
VQ_LOOK(statx, (int d, const char* p, int f, unsigned m, struct statx* b), (d, p, f, m, b), p)
VQ_LOOK(access, (const char* p, int m), (p, m), p)
VQ_LOOK(faccessat, (int d, const char* p, int m, int f), (d, p, m, f), p)
#undef VQ_LOOK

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
        note(p, true);                                                                                             \
        return f(d, p, flags, mode);                                                                               \
    }
VQ_OPENAT(openat)
VQ_OPENAT(openat64)
#undef VQ_OPENAT
}
