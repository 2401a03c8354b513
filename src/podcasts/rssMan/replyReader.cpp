// The reader of a connection's reply: the status line and headers, then a body of the length announced, in chunks (extensions and trailers passed over), or up to the close; and a reply read from bytes alone.
#include "podcasts/rssMan/replyReader.h"
#include <QList>
#include <algorithm>

namespace rssMan {
namespace detail {

void replyReader::add(QByteArrayView bytes)
{
    m_received += bytes.size();
    for (;;) {
        if (m_stage == stage::done || m_stage == stage::ignore)
            return;
        // Content goes straight to the body; only the framing waits in m_pending.
        if (m_pending.isEmpty() && content()) {
            if (bytes.isEmpty())
                return;
            bytes = bytes.sliced(takeContent(bytes));
            continue;
        }
        if (!bytes.isEmpty()) {
            m_pending.append(bytes.data(), bytes.size());
            bytes = {};
        }
        if (!step())
            return;
    }
}

void replyReader::makeRoom(QByteArray& body, qsizetype more)
{
    if (body.size() + more > (1 << 20) && body.capacity() < kMaxReplyBytes)
        body.reserve(kMaxReplyBytes);
}

qsizetype replyReader::takeContent(QByteArrayView bytes)
{
    switch (m_stage) {
    case stage::raw:
        makeRoom(m_raw, bytes.size());
        m_raw.append(bytes);
        return bytes.size();
    case stage::toClose: // read until the server closes the connection
        makeRoom(m_reply.body, bytes.size());
        m_reply.body.append(bytes);
        return bytes.size();
    case stage::length: {
        const qsizetype n = std::min<qint64>(m_length - m_reply.body.size(), bytes.size());
        m_reply.body.append(bytes.first(n));
        if (m_reply.body.size() >= m_length)
            finish();
        return n;
    }
    case stage::chunkData: {
        const qsizetype n = std::min<qint64>(m_left, bytes.size());
        makeRoom(m_reply.body, n);
        m_reply.body.append(bytes.first(n));
        m_left -= n;
        if (m_left == 0)
            m_stage = stage::chunkEnd;
        return n;
    }
    default:
        return 0;
    }
}

void replyReader::take(qsizetype n)
{
    m_pending.remove(0, n);
    m_scanned = 0;
}

void replyReader::finish()
{
    m_reply.complete = true;
    m_stage = stage::done;
    m_pending.clear();
}

qsizetype replyReader::find(QByteArrayView needle) const
{
    return QByteArrayView(m_pending).indexOf(needle, std::max<qsizetype>(0, m_scanned - needle.size() + 1));
}

void replyReader::readHead(const QByteArray& head)
{
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> statusLine = lines.first().simplified().split(' ');
    const int status = statusLine.size() > 1 ? statusLine[1].toInt() : 0;
    if (status == 100) {
        m_stage = stage::start; // an interim reply: the real one follows
        return;
    }
    m_reply.headComplete = true;
    m_reply.status = status;
    m_reply.head = head;
    bool chunked = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            bool ok = false;
            const qint64 v = value.toLongLong(&ok);
            if (ok && v >= 0)
                m_length = v;
        } else if (name == "transfer-encoding" || name == "content-encoding") {
            for (const QByteArray& coding : value.toLower().split(',')) {
                const QByteArray c = coding.trimmed();
                if (c == "chunked" && name == "transfer-encoding")
                    chunked = true;
                else if (!c.isEmpty() && c != "identity")
                    m_reply.encoding += (m_reply.encoding.isEmpty() ? "" : ", ") + QString::fromLatin1(c);
            }
        } else if (name == "location") {
            m_reply.location = QString::fromUtf8(value);
        }
    }
    m_reply.length = chunked ? -1 : m_length;
    m_reply.chunked = chunked;
    if ((status >= 100 && status < 200) || status == 204 || status == 304 || (!chunked && m_length == 0)) {
        finish();
    } else if (chunked) {
        m_stage = stage::chunkSize;
    } else if (m_length > 0) {
        m_stage = stage::length;
    } else {
        m_stage = stage::toClose;
    }
    if (m_stage == stage::length)
        m_reply.body.reserve(std::min(m_length, kMaxReplyBytes)); // room at once, not copy after copy
}

bool replyReader::step()
{
    switch (m_stage) {
    case stage::start:
        if (m_pending.size() < 5 && QByteArrayView("HTTP/").startsWith(m_pending))
            return false;
        m_stage = m_pending.startsWith("HTTP/") ? stage::head : stage::raw;
        return true;
    case stage::head: {
        const qsizetype end = find("\r\n\r\n");
        if (end < 0) {
            scanned();
            return false;
        }
        const QByteArray head = m_pending.first(end);
        take(end + 4);
        readHead(head);
        return true;
    }
    case stage::raw:
    case stage::toClose:
    case stage::length:
    case stage::chunkData:
        take(takeContent(m_pending));
        return true;
    case stage::chunkSize: {
        const qsizetype eol = find("\n");
        if (eol < 0) {
            scanned();
            return false;
        }
        QByteArrayView sizeText = QByteArrayView(m_pending).first(eol).trimmed();
        const qsizetype semi = sizeText.indexOf(';');
        if (semi >= 0)
            sizeText = sizeText.first(semi).trimmed();
        bool ok = false;
        const qint64 size = sizeText.toLongLong(&ok, 16);
        if (!ok || size < 0) {
            m_stage = stage::ignore; // not chunk framing after all: the reply ends when the server closes
            m_pending.clear();
            return false;
        }
        take(eol + 1);
        m_left = size;
        m_stage = size == 0 ? stage::trailer : stage::chunkData;
        return true;
    }
    case stage::chunkEnd:
        if (m_pending.isEmpty() || m_pending == "\r")
            return false; // its line end is still coming
        if (m_pending.startsWith("\r\n"))
            take(2);
        else if (m_pending.startsWith("\n"))
            take(1);
        m_stage = stage::chunkSize;
        return true;
    case stage::trailer:
        // After the last chunk the reply ends with the empty line after any trailers.
        if (m_pending.startsWith("\r\n") || m_pending.startsWith("\n") || find("\r\n\r\n") >= 0 ||
            find("\n\n") >= 0)
            finish();
        else
            scanned();
        return false;
    case stage::ignore:
    case stage::done:
        return false;
    }
    return false;
}

} // namespace detail

httpReply readHttpReply(const QByteArray& bytes, qsizetype piece)
{
    detail::replyReader reader;
    if (piece <= 0)
        piece = std::max<qsizetype>(bytes.size(), 1);
    for (qsizetype at = 0; at < bytes.size(); at += piece)
        reader.add(QByteArrayView(bytes).sliced(at, std::min(piece, bytes.size() - at)));
    return reader.reply();
}

}
