#include "platform/binfile.h"
#include "platform/drives.h"
#include "platform/fs.h"
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace binfile {

int Source::byteAt(qint64 offset)
{
    const QByteArray b = read(offset, 1);
    return b.isEmpty() ? -1 : static_cast<unsigned char>(b[0]);
}

QByteArray BytesSource::read(qint64 offset, qint64 count)
{
    if (offset < 0 || count <= 0 || offset >= m_bytes.size())
        return {};
    return m_bytes.mid(offset, std::min<qint64>(count, m_bytes.size() - offset));
}

FileSource::FileSource(const QString& windowsPath)
{
    open(windowsPath);
}

FileSource::FileSource(const Folder& folder, const QString& windowsName)
{
    if (!openIn(folder, windowsName))
        open(folder.windowsPath() + windowsName);
}

void FileSource::refuse(const struct stat& st)
{
    m_notAFile = true;
    m_error = S_ISDIR(st.st_mode)    ? "Is a folder"
              : S_ISFIFO(st.st_mode) ? "Not a regular file (a pipe)"
              : S_ISSOCK(st.st_mode) ? "Not a regular file (a socket)"
                                     : "Not a regular file (a device)";
}

// The file opened is the one just looked at by its name: its size is the one seen then, and it
// is not looked at again. (A name another file took in the moment between is opened without
// waiting and read no further than that size: a pipe or a terminal has no place to read at, and
// reads nothing.)
void FileSource::takeOpened(int fd, const struct stat& st)
{
    m_fd = fd;
    m_size = st.st_size;
}

void FileSource::open(const QString& windowsPath)
{
    // Looked at before it is opened, so that a pipe is never opened at all.
    struct stat st {};
    QString host;
    QByteArray name;
    if (!fs::statHost(windowsPath, host, name, st)) {
        if (host.isEmpty())
            m_error = "No such file or directory";
        else
            m_error = QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        refuse(st);
        return;
    }
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    takeOpened(fd, st);
}

bool FileSource::openIn(const Folder& folder, const QString& windowsName)
{
    // Only a plain name is looked up in the folder: a separator or a NUL would read otherwise
    // there than in the whole path.
    if (folder.m_fd < 0 || windowsName.isEmpty() || windowsName == u"." || windowsName == u".." ||
        windowsName.contains(u'\\') || windowsName.contains(u'/') || windowsName.contains(QChar(u'\0')))
        return false;
    // A plain ASCII name is its own host name, byte for byte (nearly every name): written out
    // here without a text made for it.
    char ascii[256];
    QByteArray other;
    const char* name = ascii;
    if (windowsName.size() < qsizetype(sizeof ascii) &&
        std::all_of(windowsName.begin(), windowsName.end(), [](QChar c) { return c.unicode() < 0x80; })) {
        std::transform(windowsName.begin(), windowsName.end(), ascii, [](QChar c) { return char(c.unicode()); });
        ascii[windowsName.size()] = '\0';
    } else {
        other = drives::hostBytes(drives::toHostName(windowsName));
        name = other.constData();
    }
    struct stat st {};
    if (::fstatat(folder.m_fd, name, &st, 0) != 0)
        return false; // the path may still find it (another case, a short name) or say why not
    if (!S_ISREG(st.st_mode)) {
        refuse(st);
        return true;
    }
    const int fd = ::openat(folder.m_fd, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return true;
    }
    takeOpened(fd, st);
    return true;
}

Folder::Folder(const QString& windowsFolder) : m_windows(windowsFolder)
{
    if (!m_windows.endsWith(u'\\'))
        m_windows += u'\\';
    // Only a folder on a drive letter, mapped as written: anything else is left to the paths.
    if (windowsFolder.size() < 2 || windowsFolder.at(1) != u':' || !windowsFolder.at(0).isLetter() ||
        windowsFolder.contains(QChar(u'\0')))
        return;
    const QString host = drives::toHost(windowsFolder);
    if (host.isEmpty())
        return;
    m_fd = ::open(drives::hostBytes(host).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

Folder::~Folder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

FileSource::~FileSource()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

namespace {
// Bytes of a block read whole, sharing its storage rather than copied: a header's few bytes cost
// no allocation, and they stay valid however long they are kept (the block lives while they do).
QByteArray slice(QByteArray& block, qint64 offset, qint64 count)
{
    offset = std::clamp<qint64>(offset, 0, block.size());
    count = std::clamp<qint64>(count, 0, block.size() - offset);
    if (count == 0)
        return {};
    if (offset == 0 && count == block.size())
        return block;
    QByteArray::DataPointer part = block.data_ptr(); // one more holder of the block
    part.ptr += offset;
    part.size = count;
    return QByteArray(std::move(part));
}

// Headers and tags sit at the start and the end: the first and the last 4 KB are each read
// once, and a file of up to 64 KB is read whole at its first read.
constexpr qint64 kEdge = 4096;
constexpr qint64 kWhole = 64 * 1024;
}

QByteArray FileSource::read(qint64 offset, qint64 count)
{
    if (m_fd < 0 || offset < 0 || count <= 0 || offset >= m_size)
        return {};
    count = std::min(count, m_size - offset);
    const qint64 headSize = m_size <= kWhole ? m_size : kEdge;
    if (offset + count <= headSize) {
        if (!m_headRead) {
            m_head = readDirect(0, headSize);
            m_headRead = true;
        }
        return slice(m_head, offset, count);
    }
    const qint64 tailStart = m_size - kEdge;
    if (m_size > kWhole && offset >= tailStart) {
        if (!m_tailRead) {
            m_tail = readDirect(tailStart, kEdge);
            m_tailRead = true;
        }
        return slice(m_tail, offset - tailStart, count);
    }
    return readDirect(offset, count);
}

QByteArray FileSource::readDirect(qint64 offset, qint64 count)
{
    QByteArray out(count, Qt::Uninitialized);
    out.resize(preadAll(out.data(), offset, count));
    return out;
}

void FileSource::readInto(qint64 offset, qint64 count, QByteArray& out)
{
    // What the head or the tail holds is handed out as read does; the rest is read into the
    // buffer's own room, which it keeps for the next read.
    if (m_fd < 0 || offset < 0 || count <= 0 || offset >= m_size) {
        out.resize(0);
        return;
    }
    count = std::min(count, m_size - offset);
    if (m_size <= kWhole || offset + count <= kEdge || offset >= m_size - kEdge) {
        out = read(offset, count);
        return;
    }
    if (out.isDetached() && out.capacity() >= count)
        out.resize(count);
    else
        out = QByteArray(count, Qt::Uninitialized);
    out.resize(preadAll(out.data(), offset, count));
}

namespace {
// Added to by readers on any thread.
std::atomic<quint64> g_bytesRead{0};
}

quint64 bytesReadFromFiles() { return g_bytesRead.load(std::memory_order_relaxed); }

// Up to count bytes at offset into `to`; how many were read.
qint64 FileSource::preadAll(char* to, qint64 offset, qint64 count)
{
    qint64 got = 0;
    while (got < count) {
        const ssize_t n = ::pread(m_fd, to + got, static_cast<size_t>(count - got), offset + got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    g_bytesRead.fetch_add(static_cast<quint64>(got), std::memory_order_relaxed);
    return got;
}

int Scanner::byteAt(qint64 offset)
{
    if (offset < 0)
        return -1;
    if (m_start < 0 || offset < m_start || offset >= m_start + m_window.size()) {
        m_start = offset - offset % m_block;
        m_window = m_src.read(m_start, m_block);
        if (offset >= m_start + m_window.size())
            return -1;
    }
    return static_cast<unsigned char>(m_window[offset - m_start]);
}

namespace {
quint64 bytesAt(const QByteArray& b, qint64 at, int n, bool bigEndian)
{
    if (at < 0 || at + n > b.size())
        return 0;
    quint64 v = 0;
    for (int i = 0; i < n; ++i) {
        const quint64 byte = static_cast<unsigned char>(b[at + (bigEndian ? i : n - 1 - i)]);
        v = (v << 8) | byte;
    }
    return v;
}
}

quint32 be32(const QByteArray& b, qint64 at) { return static_cast<quint32>(bytesAt(b, at, 4, true)); }
quint16 be16(const QByteArray& b, qint64 at) { return static_cast<quint16>(bytesAt(b, at, 2, true)); }
quint64 be64(const QByteArray& b, qint64 at) { return bytesAt(b, at, 8, true); }
quint32 le32(const QByteArray& b, qint64 at) { return static_cast<quint32>(bytesAt(b, at, 4, false)); }
quint16 le16(const QByteArray& b, qint64 at) { return static_cast<quint16>(bytesAt(b, at, 2, false)); }
quint64 le64(const QByteArray& b, qint64 at) { return bytesAt(b, at, 8, false); }

}
