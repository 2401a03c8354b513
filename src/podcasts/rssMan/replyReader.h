// The reader of a connection's reply (status, headers, a body of known length, in chunks or up to the close, unpacked when it came packed with gzip): included by the module's files alone.
#pragma once
#include "podcasts/rssMan.h"
#include <QByteArray>
#include <QByteArrayView>
#include <memory>

namespace rssMan {
namespace detail {

// The reply of a connection, read as its bytes come in. Each byte is looked at once however
// finely the server cuts its reply: the head is read once its empty line is in, and the body is
// taken out of its chunks as they arrive, and unpacked as it comes when the server packed it with
// gzip. It knows nothing but the bytes it is given.
class replyReader {
public:
    replyReader();
    ~replyReader();
    replyReader(replyReader&&) noexcept;
    replyReader& operator=(replyReader&&) noexcept;

    void add(QByteArrayView bytes);
    // The reply as far as it has come.
    const httpReply& reply() const { return m_reply; }
    // The bytes taken so far, head included.
    qint64 received() const { return m_received; }
    // A reply without a complete HTTP head: its bytes as they came.
    QByteArrayView headless() const
    {
        return m_stage == stage::raw ? QByteArrayView(m_raw) : QByteArrayView(m_pending);
    }

private:
    enum class stage { start, head, raw, toClose, length, chunkSize, chunkData, chunkEnd, trailer, ignore, done };

    bool content() const
    {
        return m_stage == stage::raw || m_stage == stage::toClose || m_stage == stage::length ||
               m_stage == stage::chunkData;
    }
    // A body of no announced length that outgrows a megabyte gets room up to the cap at once.
    // Grown by doubling instead, it would copy half the cap in one go near the end (and touch
    // the new pages in one go), which holds the window; room the body does not fill is never
    // touched, so it costs the machine nothing.
    void makeRoom(QByteArray& body, qsizetype more);
    // Takes content bytes of the current stage; how many were taken (the rest belongs to what
    // follows).
    qsizetype takeContent(QByteArrayView bytes);
    // Content bytes into the body: as they are, or unpacked.
    void keep(QByteArrayView bytes);
    // Unpacks gzip data into the body; on damage or past the cap the content is given up.
    void unpack(QByteArrayView bytes);
    void take(qsizetype n);
    void finish();
    // Where `needle` first occurs in the bytes waiting; -1 while it has not come. What was looked
    // through before is not looked through again (see scanned()).
    qsizetype find(QByteArrayView needle) const;
    void scanned() { m_scanned = m_pending.size(); }

    void readHead(const QByteArray& head);
    // One step of reading what waits; false when it waits for more bytes.
    bool step();

    httpReply m_reply;
    stage m_stage = stage::start;
    QByteArray m_pending;    // bytes of the framing come and not yet read
    qsizetype m_scanned = 0; // how many of them were looked through for what the stage waits for
    QByteArray m_raw;        // a reply without a head
    qint64 m_length = -1;    // the announced length of the body
    qint64 m_left = 0;       // bytes of the current chunk still to come
    qint64 m_received = 0;
    struct gunzip;
    std::unique_ptr<gunzip> m_gunzip; // the unpacking of gzip content
};

} // namespace detail
} // namespace rssMan
