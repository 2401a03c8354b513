#pragma once
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include "platform/fs.h"
#include "platform/registry.h"
#include <csignal>
#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/resource.h>

// A disk that fills up under the program, two ways; and one that takes the bytes but cannot
// put them on the disk.
//
// A file size limit: while it is held, a write that would take a file past `bytes` fails (with
// EFBIG; the signal that would end the process is ignored), as it does for a user over quota.
// It holds everywhere, needing no rights.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        registry::waitWritten(); // the settings' writes asked for before the limit are not under it
        m_oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        m_ok = ::getrlimit(RLIMIT_FSIZE, &m_old) == 0;
        rlimit r = m_old;
        r.rlim_cur = bytes;
        m_ok = m_ok && ::setrlimit(RLIMIT_FSIZE, &r) == 0;
    }
    ~FileSizeLimit() { lift(); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool ok() const { return m_ok; }
    // There is room again.
    void lift()
    {
        if (m_lifted)
            return;
        m_lifted = true;
        registry::waitWritten(); // and those asked for under it are
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldSignal);
    }

private:
    rlimit m_old {};
    void (*m_oldSignal)(int) = SIG_DFL;
    bool m_ok = false;
    bool m_lifted = false;
};

// A small file system of its own (a tmpfs of `kilobytes`) mounted on `folder`, where the kernel
// lets the test mount one; `why()` says why not otherwise. Unmounted when it goes.
class SmallDisk {
public:
    SmallDisk(const QString& folder, int kilobytes) : m_folder(folder)
    {
        QDir().mkpath(folder);
        const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k,mode=0777";
        if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) == 0)
            m_mounted = true;
        else
            m_why = QString("a tmpfs cannot be mounted here: ") + std::strerror(errno);
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return m_mounted; }
    QString why() const { return m_why; }
    // Fills what room is left with a file of its own; removing it makes the room again.
    bool fill()
    {
        QFile f(m_folder + "/filler");
        if (!f.open(QIODevice::WriteOnly))
            return false;
        const QByteArray block(4096, 'x');
        while (f.write(block) == block.size() && f.flush()) {
        }
        f.close();
        return true;
    }
    void makeRoom() { QFile::remove(m_folder + "/filler"); }

private:
    QString m_folder;
    bool m_mounted = false;
    QString m_why;
};

// While it is held, every write that replaces a file takes all its bytes and then fails to put
// them on the disk, with EIO from the sync, as a failing disk or a network file system that
// lost the server gives. It counts the syncs tried.
class FailingSync {
public:
    FailingSync()
    {
        registry::waitWritten(); // the settings' writes asked for before the disk failed are not
        fs::setDiskSync([this](int) {
            ++m_tried;
            errno = EIO;
            return -1;
        });
    }
    ~FailingSync() { lift(); }
    FailingSync(const FailingSync&) = delete;
    FailingSync& operator=(const FailingSync&) = delete;
    // The disk works again.
    void lift()
    {
        registry::waitWritten(); // and those asked for while it failed are
        fs::setDiskSync({});
    }
    int tried() const { return m_tried; }

private:
    int m_tried = 0;
};
