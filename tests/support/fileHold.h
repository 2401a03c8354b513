#pragma once
#include "platform/runtime.h"
#include <QDateTime>
#include <QFile>
#include <QString>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <unistd.h>

// Holds up the next process that opens a file: a write lease on it (fcntl F_SETLEASE) makes
// every open by another process wait in the kernel until the lease is given up. A test that
// means to provoke a race holds the first process so, lets the second do its part, and then
// releases the first: the order is certain, whatever the machine's load. The kernel ends a
// lease that is not given up on its own after /proc/sys/fs/lease-break-time (45 s by default).
//
// The file must be a regular file of this user that no one (this process included) has open;
// this process must not open it while it is held, or it waits too.
class FileHold {
public:
    explicit FileHold(const QString& path)
    {
        // The lease's holder is told of a waiting open by SIGIO, whose default ends the process.
        m_oldSigio = std::signal(SIGIO, SIG_IGN);
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
        if (m_fd >= 0 && ::fcntl(m_fd, F_SETLEASE, F_WRLCK) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~FileHold()
    {
        release();
        std::signal(SIGIO, m_oldSigio);
    }
    FileHold(const FileHold&) = delete;
    FileHold& operator=(const FileHold&) = delete;

    // False when the lease could not be taken (the file is open elsewhere, or its file system
    // has no leases).
    bool held() const { return m_fd >= 0; }
    // True once another process waits to open the file (the kernel has begun to break the lease:
    // to a read lease for a reader, to none for a writer).
    bool waitedFor() const { return m_fd >= 0 && ::fcntl(m_fd, F_GETLEASE) != F_WRLCK; }
    // Cuts the held file to `bytes`; changed by its holder, the file stays held.
    bool cutTo(qint64 bytes) const { return m_fd >= 0 && ::ftruncate(m_fd, bytes) == 0; }
    // Lets the waiting process (and any later one) open the file.
    void release()
    {
        if (m_fd < 0)
            return;
        ::fcntl(m_fd, F_SETLEASE, F_UNLCK);
        ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
    void (*m_oldSigio)(int) = SIG_DFL;
};

// Takes hold of a file (a FileHold) at the first look at the program's clock at which `ready`
// says so: a point inside the program's own course, where a test cannot act from the event
// loop. A test chooses it by what the program has done by then (a line of its log, say): after
// the program's own last look at the file and before the process that is to read it starts.
// The program's clock is the real one from then on.
class FileHoldWhen {
public:
    FileHoldWhen(const QString& path, std::function<bool()> ready) : m_state(std::make_shared<State>())
    {
        m_state->path = path;
        m_state->ready = std::move(ready);
        rt::setClock([state = m_state] {
            if (!state->hold && state->ready())
                state->hold = std::make_unique<FileHold>(state->path);
            return QDateTime::currentDateTime();
        });
    }
    ~FileHoldWhen() { rt::setClock({}); }
    FileHoldWhen(const FileHoldWhen&) = delete;
    FileHoldWhen& operator=(const FileHoldWhen&) = delete;

    // The hold, once taken (nullptr before).
    FileHold* hold() const { return m_state->hold.get(); }

private:
    struct State {
        QString path;
        std::function<bool()> ready;
        std::unique_ptr<FileHold> hold;
    };
    std::shared_ptr<State> m_state;
};
