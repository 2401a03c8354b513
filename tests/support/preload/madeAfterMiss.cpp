// Preloaded into a program a test starts: when a thread other than the program's first one opens
// the file named by VQ_MADE_AFTER_MISS and finds nothing there, the file is made, empty, before
// the open returns, as another start of the program makes it when it finds none. The program
// sees the file missing, and there at its next look.
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using OpenFn = int (*)(const char*, int, ...);

int openWith(const char* name, const char* path, int flags, va_list args)
{
    mode_t mode = 0;
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE)
        mode = va_arg(args, mode_t);
    const auto real = reinterpret_cast<OpenFn>(dlsym(RTLD_NEXT, name));
    const int fd = real(path, flags, mode);
    if (fd >= 0 || errno != ENOENT)
        return fd;
    const char* watched = std::getenv("VQ_MADE_AFTER_MISS");
    if (!watched || std::strcmp(path, watched) != 0 || syscall(SYS_gettid) == getpid())
        return fd;
    const int missed = errno;
    const int made = real(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (made >= 0)
        close(made);
    errno = missed;
    return fd;
}

}

extern "C" int open(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const int fd = openWith("open", path, flags, args);
    va_end(args);
    return fd;
}

// (The same call under its large-file name.)
extern "C" int open64(const char* path, int flags, ...) __attribute__((alias("open")));
