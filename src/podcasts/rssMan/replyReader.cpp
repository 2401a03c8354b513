// The reader of a connection's reply: the status line and headers, then a body of the length announced, in chunks (extensions and trailers passed over), or up to the close, unpacked as it comes when it was packed with gzip; and a reply read from bytes alone.
#include "podcasts/rssMan/replyReader.h"
#include <QList>
#include <algorithm>
#include <zlib.h>

namespace rssMan {
namespace detail {

namespace {
// How much unpacked content one step of zlib writes at most.
constexpr qsizetype kUnpackStep = 64 * 1024;
}

// The unpacking of gzip content: one zlib stream, reset for each further member.
struct replyReader::gunzip {
    z_stream z{};
    bool open = false;     // zlib took the stream
    int members = 0;       // the members that came to their end
    bool trailing = false; // what follows the last member is no member: it is passed over

    gunzip() { open = inflateInit2(&z, 16 + MAX_WBITS) == Z_OK; } // gzip's wrapper only
    ~gunzip()
    {
        if (open)
            inflateEnd(&z);
    }
    gunzip(const gunzip&) = delete;
    gunzip& operator=(const gunzip&) = delete;
};

replyReader::replyReader() = default;
replyReader::~replyReader() = default;
replyReader::replyReader(replyReader&&) noexcept = default;
replyReader& replyReader::operator=(replyReader&&) noexcept = default;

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
        keep(bytes);
        return bytes.size();
    case stage::length: {
        const qsizetype n = std::min<qint64>(m_length - m_reply.contentBytes, bytes.size());
        keep(bytes.first(n));
        if (m_stage == stage::length && m_reply.contentBytes >= m_length)
            finish();
        return n;
    }
    case stage::chunkData: {
        const qsizetype n = std::min<qint64>(m_left, bytes.size());
        keep(bytes.first(n));
        m_left -= n;
        if (m_left == 0 && m_stage == stage::chunkData)
            m_stage = stage::chunkEnd;
        return n;
    }
    default:
        return 0;
    }
}

void replyReader::keep(QByteArrayView bytes)
{
    m_reply.contentBytes += bytes.size();
    if (m_gunzip) {
        unpack(bytes);
        return;
    }
    if (m_stage != stage::length) // a body of known length has its room already
        makeRoom(m_reply.body, bytes.size());
    m_reply.body.append(bytes);
}

void replyReader::unpack(QByteArrayView bytes)
{
    gunzip& g = *m_gunzip;
    // Packed content that cannot be read is given up whole: none of it is read, and nothing
    // more of the reply is taken.
    const auto giveUp = [this](const QString& why) {
        m_reply.unpackError = why;
        m_reply.body = QByteArray();
        m_pending.clear();
        m_stage = stage::ignore;
    };
    if (!g.open) {
        giveUp("cannot be unpacked (" + QString::fromLatin1(g.z.msg ? g.z.msg : "no memory") + ")");
        return;
    }
    z_stream& z = g.z;
    while (!bytes.isEmpty() && !g.trailing) {
        if (m_reply.packedWhole) {
            // After a member has ended, only another member may follow (they are read as one);
            // anything else (padding some servers add) is passed over.
            if (g.members > 0) {
                if (static_cast<unsigned char>(bytes.front()) != 0x1F) {
                    g.trailing = true;
                    return;
                }
                inflateReset(&z);
            }
            m_reply.packedWhole = false;
        }
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        z.avail_in = static_cast<uInt>(std::min<qsizetype>(bytes.size(), 1 << 30));
        const qsizetype offered = z.avail_in;
        int rc = Z_OK;
        do {
            // One byte of room past the cap tells content larger than the cap.
            const qint64 room = kMaxReplyBytes - m_reply.body.size();
            const qsizetype step = static_cast<qsizetype>(std::min<qint64>(kUnpackStep, room + 1));
            const qsizetype had = m_reply.body.size();
            makeRoom(m_reply.body, step);
            m_reply.body.resize(had + step);
            z.next_out = reinterpret_cast<Bytef*>(m_reply.body.data() + had);
            z.avail_out = static_cast<uInt>(step);
            rc = inflate(&z, Z_NO_FLUSH);
            m_reply.body.resize(had + step - static_cast<qsizetype>(z.avail_out));
            if (m_reply.body.size() > kMaxReplyBytes) {
                giveUp("unpacks to more than " + QString::number(kMaxReplyBytes / 1048576) + " MB");
                return;
            }
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
                giveUp("is damaged (" + QString::fromLatin1(z.msg ? z.msg : "unreadable") + ")");
                return;
            }
        } while (rc == Z_OK && z.avail_out == 0); // the room was filled: more may be waiting
        bytes = bytes.sliced(offered - static_cast<qsizetype>(z.avail_in));
        if (rc == Z_STREAM_END) {
            ++g.members;
            m_reply.packedWhole = true;
        } else if (z.avail_in > 0) {
            break; // zlib takes no more (it cannot happen with room to write): the rest waits
        }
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
    QList<QByteArray> codings; // of the content, in the order they were applied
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
                    codings << c;
            }
        } else if (name == "location") {
            m_reply.location = QString::fromUtf8(value);
        } else if (name == "content-type") {
            // text/xml; charset="koi8-r"
            for (const QByteArray& parameter : value.split(';').mid(1)) {
                const qsizetype eq = parameter.indexOf('=');
                if (eq > 0 && parameter.left(eq).trimmed().toLower() == "charset") {
                    QByteArray charset = parameter.mid(eq + 1).trimmed();
                    if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"'))
                        charset = charset.mid(1, charset.size() - 2);
                    m_reply.charset = QString::fromLatin1(charset.trimmed().left(64));
                }
            }
        }
    }
    // Content packed with gzip alone is unpacked, though the request does not ask for it: some
    // servers pack whatever they send. Any other packing is not read.
    if (codings.size() == 1 && (codings[0] == "gzip" || codings[0] == "x-gzip")) {
        m_reply.packed = true;
        m_gunzip = std::make_unique<gunzip>();
    } else {
        m_reply.encoding = QString::fromLatin1(codings.join(", "));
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
