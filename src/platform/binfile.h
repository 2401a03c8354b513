#pragma once
#include <QByteArray>
#include <QFile>
#include <QString>

struct stat;

// Positioned reads of a file's bytes, for the readers of tags, audio headers, CD track files
// and content samples. A reader sees a source of bytes, so tests feed it bytes directly.
namespace binfile {

class Source {
public:
    virtual ~Source() = default;
    virtual qint64 size() const = 0;
    // Up to count bytes from offset: fewer at the end, none outside the source.
    virtual QByteArray read(qint64 offset, qint64 count) = 0;
    // As read, into `out`: a scan that reads block after block keeps one buffer for them all.
    virtual void readInto(qint64 offset, qint64 count, QByteArray& out) { out = read(offset, count); }
    // One byte, or -1 outside the source.
    int byteAt(qint64 offset);
};

class BytesSource : public Source {
public:
    explicit BytesSource(QByteArray bytes) : m_bytes(std::move(bytes)) {}
    qint64 size() const override { return m_bytes.size(); }
    QByteArray read(qint64 offset, qint64 count) override;

private:
    QByteArray m_bytes;
};

// A folder on a Windows path held open while the files in it are read one after another: each
// is then found by its own name in it, without its whole path mapped and looked up again. A
// folder that cannot be held so (not mapped, not there as written) is not open, and its files
// are opened by their paths.
class Folder {
public:
    explicit Folder(const QString& windowsFolder);
    ~Folder();
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    bool isOpen() const { return m_fd >= 0; }
    // The folder as given, ended by one "\": a file's Windows path is this and its name.
    const QString& windowsPath() const { return m_windows; }

private:
    friend class FileSource;
    QString m_windows;
    int m_fd = -1;
};

// A regular file on a Windows path, opened for reading while the object lives. Anything else
// (a pipe, a socket, a device) is refused unopened: opening a pipe waits for a writer, and a
// device may never end.
class FileSource : public Source {
public:
    explicit FileSource(const QString& windowsPath);
    // The file of that name in the folder (the folder's Windows path and the name): as the
    // constructor above opens that path, with the same refusals and errors.
    FileSource(const Folder& folder, const QString& windowsName);
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;
    bool isOpen() const { return m_fd >= 0; }
    // The path names something that is there but is no regular file.
    bool notAFile() const { return m_notAFile; }
    // Why the file is not open, for the log.
    QString errorString() const { return m_error; }
    qint64 size() const override { return m_size; }
    QByteArray read(qint64 offset, qint64 count) override;
    void readInto(qint64 offset, qint64 count, QByteArray& out) override;

private:
    void open(const QString& windowsPath);
    // Opens a name of the folder; false when the name is not there as written (the path may
    // still find it, without regard to case).
    bool openIn(const Folder& folder, const QString& windowsName);
    void refuse(const struct stat& st);
    void takeOpened(int fd, const struct stat& st);
    QByteArray readDirect(qint64 offset, qint64 count);
    qint64 preadAll(char* to, qint64 offset, qint64 count);

    int m_fd = -1;
    QString m_error;
    bool m_notAFile = false;
    qint64 m_size = 0;
    QByteArray m_head;   // the first bytes (or all of a small file), read once: headers and tags sit there
    bool m_headRead = false;
    QByteArray m_tail;   // the last bytes, read once: so do the tags at the end
    bool m_tailRead = false;
};

// Bytes every FileSource has read from its file since the start (tests: a reader that must not
// walk a whole file counts what it took).
quint64 bytesReadFromFiles();

// Reads a source byte by byte through a window of whole blocks, for scans.
class Scanner {
public:
    explicit Scanner(Source& source, qint64 blockSize = 4096) : m_src(source), m_block(blockSize) {}
    int byteAt(qint64 offset); // -1 outside the source
    qint64 size() const { return m_src.size(); }

private:
    Source& m_src;
    qint64 m_block;
    qint64 m_start = -1;
    QByteArray m_window;
};

// Big- and little-endian numbers out of a byte array; 0 for bytes outside it.
quint32 be32(const QByteArray& b, qint64 at);
quint16 be16(const QByteArray& b, qint64 at);
quint64 be64(const QByteArray& b, qint64 at);
quint32 le32(const QByteArray& b, qint64 at);
quint16 le16(const QByteArray& b, qint64 at);
quint64 le64(const QByteArray& b, qint64 at);

}
