#include "podcasts/rssMan.h"
#include "core/MD5.h"
#include "core/mainModule.h"
#include "lists/songList.h"
#include "core/toolBox.h"
#include "mainwindow/frmMain.h"
#include "library/libraryMan.h"
#include "mainwindow/listman.h"
#include "mainwindow/recoveryMan.h"
#include "platform/Winsock.h"
#include "platform/appPath.h"
#include "platform/dialogs.h"
#include "platform/events.h"
#include "platform/fs.h"
#include "platform/registry.h"
#include "platform/runtime.h"
#include "platform/textfile.h"
#include "platform/ui.h"
#include "podcasts/frmManageRssFeeds.h"
#include "podcasts/frmRSSDownload.h"
#include "podcasts/clsRssFile.h"
#include "podcasts/frmRSSFeedDetails.h"
#include "song/song.h"
#include <QElapsedTimer>
#include <QHash>
#include <QUrl>
#include <QPainter>
#include <QSet>
#include <cmath>
#include <memory>
#include <vector>

// The feeds list's items in the list core: numbered by their Num, and an item's address
// always plays.
namespace {
int itemNum(const clsRssFile& f) { return f.Num(); }
void defaultRenumber(clsRssFile& f, int n) { f.Num(n); }
bool playable(clsRssFile&, const QString&) { return true; }
}
#include "lists/songListImpl.h"

template class songList<clsRssFile>;

namespace rssMan {
namespace {

// The RSS list's items, its view and the feeds list's unsaved mark.
songList<clsRssFile>& list()
{
    static songList<clsRssFile> l(
        {.mode = 4, .name = "RSS list", .markButton = 2, .markCaption = "Save Feed List", .redraw = refreshList});
    return l;
}
clsRssFile& item(double n) { return list().at(static_cast<int>(n)); }

std::vector<rssFeed> g_feeds(1); // slot 0 unused
QString g_feedsListFile;
// Lines of the feeds list's file that could not be read, written back as they were by its save.
QStringList g_feedsListUnread;
// The seen list's file is there but could not be read: it is not written over.
bool g_seenFileUnread = false;
// A feeds list recovered at start-up: its feeds are fetched on the first visit to the list.
bool g_fetchRecovered = false;
int g_currentFeed = 0;
QStringList g_seen;
int g_seenLoaded = 0; // how many of g_seen came from "rss.old" (they come first)
QString g_light;

Winsock* g_net = nullptr;
bool g_replyRead = false;  // the reply of the current connection has been read
bool g_fetchFailed = false; // the connection of the current fetch failed (its cause is in the log)
bool g_heard = false;       // bytes came since the fetch last counted a second

// Where the request of the current fetch goes: the feed's own address, or where the server
// redirected it.
struct fetchTarget {
    QString url;
    QString host;
    int port = 80;
    QString path = "/";
    bool secure = false;
};
fetchTarget g_target;
int g_redirects = 0;
int g_fetchLimit = kFetchLimit; // seconds a fetch waits while its server sends nothing
int g_fetchCap = kFetchCap;     // seconds a fetch waits at most

// The program is ending: no fetch starts or goes on waiting.
bool exiting() { return frmMain::exists() && frmMain::get()->ending(); }

// Tells that an address is not fetched, played or opened: only web addresses are.
void refuseAddress(const QString& procedure, const QString& address)
{
    // Shown with its control characters escaped: a line break never starts a line of its own.
    const QString shown = toolBox::escapeControls(address);
    mainModule::logError(procedure, "not a web address [" + shown + "]");
    mainModule::setStatus("Not a web address: " + shown, false);
    drawFeedStatusLight("red");
}

constexpr int kSeenReadLimit = 5000;
constexpr int kWaitSlice = 200; // ms a wait sleeps at most before it looks again
constexpr int kSeenWriteLimit = 5001;
const QString kFeedsFilter = QStringLiteral("RSS Feed List (*.RFL)|*.rfl|All Files (*.*)|*.*");

int feedCount() { return static_cast<int>(g_feeds.size()) - 1; }

// The MD5 digest of a seen key. A key that Windows-1252 can write is digested as its 1252
// bytes, as the seen lists written earlier were; any other key as its UTF-8 bytes, so keys in
// other scripts stay distinct instead of all turning into question marks. The digest routine
// takes at most 32767 characters; a longer key (a feed's runaway title) is digested by its
// first 32767.
QString digest(const QString& key)
{
    const QString k = key.left(32767);
    MD5 md;
    if (textfile::fromAnsi(textfile::toAnsi(k)) == k)
        return md.DigestStrToHexStr(k);
    const QByteArray bytes = k.toUtf8();
    md.MD5Init();
    md.MD5Update(static_cast<qint32>(bytes.size()), bytes);
    md.MD5Final();
    return md.GetValues();
}

QString stateText(int state)
{
    switch (state) {
    case Winsock::sckConnecting:
        return "Connecting";
    case Winsock::sckConnected:
        return "Downloading";
    case Winsock::sckError:
        return "Error";
    case Winsock::sckClosed:
        return "Closed";
    default:
        return "Unknown " + rt::str(state);
    }
}

// A file an item offers (an enclosure, an Atom enclosure link, a media:content): its address,
// the type the feed gave it and its length.
struct offeredFile {
    QString address, type;
    double length = 0;

    // Takes the file when it is the better one: the first of a known type, and an audio one over
    // a video one.
    void offer(const QString& a, const QString& t, double l)
    {
        if (!isMediaAddress(a))
            return;
        const bool taken = isMediaAddress(address);
        if (taken && !(type.startsWith(u"video/", Qt::CaseInsensitive) && t.startsWith(u"audio/", Qt::CaseInsensitive)))
            return;
        address = a;
        type = t;
        length = l;
    }
};

// The fields of one item of a feed (an RSS item or an Atom entry) while it is read.
struct itemFields {
    QString author, title, date, published, updated, link;
    offeredFile enclosure; // of the enclosures
    offeredFile media;     // of the media:content files, taken when no enclosure is of a known type
};

// The address the reply came from (after redirects), in its parts: relative addresses of the
// reply are read against it. The origin is empty while a reply of no known address is read.
struct replyBase {
    QString origin; // "http://host:port"
    QString path;   // "/feeds/a.xml"
    QString query;  // "?x=1", or empty
};
replyBase g_base;

// A path without its "." and ".." segments ("/a/b/../c/./d" is "/a/c/d").
QString withoutDotSegments(const QString& path)
{
    const QStringList segments = path.split(u'/');
    QStringList out;
    for (qsizetype i = 1; i < segments.size(); ++i) {
        const QString& segment = segments[i];
        const bool last = i == segments.size() - 1;
        if (segment == u"." || segment == u"..") {
            if (segment == u".." && !out.isEmpty())
                out.removeLast();
            if (last)
                out << QString();
        } else {
            out << segment;
        }
    }
    return u'/' + out.join(u'/');
}

// An address of the reply as a whole address: one without a scheme ("ep.mp3", "../x/ep.mp3",
// "/x/ep.mp3", "//cdn/ep.mp3", "?id=4") read against the reply's own address; any other as
// written. The reference keeps its characters as the feed wrote them.
QString absolute(const QString& address)
{
    if (address.isEmpty() || g_base.origin.isEmpty())
        return address;
    const qsizetype colon = address.indexOf(u':');
    const qsizetype slash = address.indexOf(u'/');
    if (colon > 0 && (slash < 0 || colon < slash) && address[0].isLetter() && address[0].unicode() < 128 &&
        std::all_of(address.begin(), address.begin() + colon, [](QChar c) {
            return c.unicode() < 128 && (c.isLetterOrNumber() || c == u'+' || c == u'-' || c == u'.');
        }))
        return address; // "http:", "ftp:", "mailto:"…
    if (address.startsWith(u"//"))
        return g_base.origin.left(g_base.origin.indexOf(u':') + 1) + address;
    qsizetype cut = address.indexOf(u'?');
    const qsizetype hash = address.indexOf(u'#');
    if (cut < 0 || (hash >= 0 && hash < cut))
        cut = hash;
    const QString path = cut < 0 ? address : address.left(cut);
    const QString rest = cut < 0 ? QString() : address.mid(cut);
    if (path.isEmpty())
        return g_base.origin + g_base.path + (rest.startsWith(u'#') ? g_base.query : QString()) + rest;
    if (path.startsWith(u'/'))
        return g_base.origin + withoutDotSegments(path) + rest;
    return g_base.origin + withoutDotSegments(g_base.path.left(g_base.path.lastIndexOf(u'/') + 1) + path) + rest;
}

// The end of the tag that opens at `from`: just past its ">", or, for a tag left open, at the
// next "<" or the end of the text.
qsizetype tagEnd(const QString& t, qsizetype from)
{
    QChar quote;
    for (qsizetype i = from + 1; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c == u'<')
            return i;
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'>') {
            return i + 1;
        }
    }
    return t.size();
}

// The name of a tag as written ("title", "/item"); empty for declarations.
QStringView tagName(QStringView tag)
{
    qsizetype i = 1;
    while (i < tag.size()) {
        const QChar c = tag[i];
        if (c.isSpace() || c == u'>' || (c == u'/' && i > 1) || c == u'<')
            break;
        ++i;
    }
    return tag.mid(1, i - 1);
}

// The attributes of a tag, names in lower case, values as written (quotes taken off; line
// breaks and the blanks around them folded into one blank, blanks at both ends taken off). A
// value whose quote is not closed in the tag runs to the end of its line.
QHash<QString, QString> tagAttributes(const QString& tag)
{
    QHash<QString, QString> attributes;
    qsizetype i = 1;
    while (i < tag.size() && !tag[i].isSpace() && tag[i] != u'>' && tag[i] != u'/')
        ++i;
    while (i < tag.size()) {
        while (i < tag.size() && (tag[i].isSpace() || tag[i] == u'/'))
            ++i;
        if (i >= tag.size() || tag[i] == u'>')
            break;
        QString name;
        while (i < tag.size() && !tag[i].isSpace() && tag[i] != u'=' && tag[i] != u'>' && tag[i] != u'/')
            name += tag[i++];
        while (i < tag.size() && tag[i].isSpace())
            ++i;
        QString value;
        if (i < tag.size() && tag[i] == u'=') {
            ++i;
            while (i < tag.size() && tag[i].isSpace())
                ++i;
            if (i < tag.size() && (tag[i] == u'"' || tag[i] == u'\'')) {
                const QChar quote = tag[i++];
                const qsizetype close = tag.indexOf(quote, i);
                if (close >= 0) {
                    value = tag.mid(i, close - i);
                    value = value.contains(u'\r') || value.contains(u'\n') || value.contains(u'\t') ? value.simplified()
                                                                                                  : value.trimmed();
                    i = close + 1;
                } else {
                    while (i < tag.size() && tag[i] != u'\r' && tag[i] != u'\n')
                        value += tag[i++];
                    ++i;
                }
            } else {
                while (i < tag.size() && !tag[i].isSpace() && tag[i] != u'>')
                    value += tag[i++];
                if (value.endsWith(u'/') && (i >= tag.size() || tag[i] == u'>'))
                    value.chop(1);
            }
        }
        if (!name.isEmpty() && !attributes.contains(name.toLower()))
            attributes.insert(name.toLower(), value);
    }
    return attributes;
}

// Where a text occurs next within a stretch ahead, asked from positions that only grow: each part
// of the reply is looked through once, however many tags ask, so a reply of many tags left open
// still reads in one pass, and no single look runs far ahead.
class nextOccurrence {
public:
    nextOccurrence(QStringView text, QString needle) : m_text(text), m_needle(std::move(needle)) {}
    // The first occurrence at or after `from` that ends by `to`; -1 when there is none.
    qsizetype find(qsizetype from, qsizetype to)
    {
        to = std::min(to, m_text.size());
        const qsizetype n = m_needle.size();
        if (m_found >= 0 && from >= m_from && m_found >= from)
            return m_found + n <= to ? m_found : -1;
        qsizetype start = from;
        if (m_found < 0 && from >= m_from && from <= m_upTo)
            start = std::max(from, m_upTo - n + 1); // none up to m_upTo: look on from there only
        else
            m_upTo = from;
        m_from = from;
        m_found = start < to ? m_text.sliced(start, to - start).indexOf(m_needle, 0, Qt::CaseInsensitive) : -1;
        if (m_found >= 0)
            m_found += start;
        m_upTo = std::max(m_upTo, to);
        return m_found;
    }
    qsizetype size() const { return m_needle.size(); }

private:
    QStringView m_text;
    QString m_needle;
    qsizetype m_from = 0;  // the stretch from m_from to m_upTo has been looked through
    qsizetype m_upTo = 0;
    qsizetype m_found = -1; // the first occurrence in it, or -1
};

// The searches of one reader over one reply.
struct replySearches {
    explicit replySearches(QStringView t)
        : closes{{t, "</author"}, {t, "</title"},     {t, "</pubdate"},
                 {t, "</link"},   {t, "</published"}, {t, "</updated"}},
          cdata(t, "<![CDATA["), cdataEnd(t, "]]>")
    {
    }
    nextOccurrence closes[6]; // of the simple tags, in this order
    nextOccurrence cdata;
    nextOccurrence cdataEnd;
};

// A value is looked for within the next 64 KB: nothing a feed item shows is longer.
constexpr qsizetype kValueWindow = 65536;

// The raw text of the element whose start tag ends at `from`, and where the scan goes on: up to
// its closing tag (a CDATA section may hold anything), or, without one within the window, to the
// end of the line, the next tag or the end of the window, whichever comes first.
QString elementText(const QString& t, qsizetype from, nextOccurrence& close, replySearches& s, qsizetype& next)
{
    const qsizetype limit = std::min<qsizetype>(t.size(), from + kValueWindow);
    qsizetype i = from;
    for (;;) {
        const qsizetype end = close.find(i, limit);
        if (end < 0)
            break;
        const qsizetype cdata = s.cdata.find(i, end);
        if (cdata >= 0) {
            const qsizetype cdataEnd = s.cdataEnd.find(cdata + s.cdata.size(), limit);
            if (cdataEnd < 0)
                break;
            i = cdataEnd + s.cdataEnd.size();
            continue;
        }
        next = end;
        return t.mid(from, end - from);
    }
    qsizetype stop = from;
    while (stop < limit && t[stop] != u'\r' && t[stop] != u'\n' && t[stop] != u'<')
        ++stop;
    next = stop;
    return t.mid(from, stop - from);
}

// The items one reply adds: at most kMaxItemsPerReply. What lies beyond is counted for the log.
struct replyItems {
    int taken = 0;
    qint64 dropped = 0;
    QSet<QString> offered;     // every file an item offered (case-folded): no bare link of its own
    QSet<size_t> droppedLinks; // links past the cap, by their hash: each is counted once

    // True when one more item may be added (it is counted); false at the cap (counted as dropped).
    bool room()
    {
        if (taken < kMaxItemsPerReply) {
            ++taken;
            return true;
        }
        ++dropped;
        return false;
    }
    void logDropped() const
    {
        if (dropped > 0)
            mainModule::logError("rssMan.parseFeedData", "the reply of [" + getCurrentFeedUrl() + "] lists more than " +
                                                              rt::str(kMaxItemsPerReply) + " items; " + rt::str(dropped) +
                                                              " more were not taken");
    }
};

void addItem(const itemFields& f, replyItems& items)
{
    // The enclosure is the item's file; its media:content is taken when it has no enclosure of a
    // known type, and its link when neither names one.
    QString address = f.enclosure.address;
    double length = f.enclosure.length;
    if (!isMediaAddress(address) && isMediaAddress(f.media.address)) {
        address = f.media.address;
        length = f.media.length;
    }
    if (!isMediaAddress(address) && isMediaAddress(f.link)) {
        address = f.link;
        length = 0;
    }
    if (!isMediaAddress(address) || !items.room())
        return;
    auto added = std::make_shared<clsRssFile>();
    added->author(f.author);
    added->title(f.title);
    // An RSS item's date, else an Atom entry's publication, else its last update.
    added->DateTime(!f.date.isEmpty() ? f.date : !f.published.isEmpty() ? f.published : f.updated);
    added->url(address);
    added->fileSize(length);
    list().append(added);
    added->init(list().count());
    added->RssUrl(g_currentFeed >= 1 && g_currentFeed <= feedCount() ? g_feeds[static_cast<size_t>(g_currentFeed)].url
                                                                      : QString());
}

// How long the fetch, the reader and the link scan work on before they let the window answer
// again.
constexpr qint64 kBusySlice = 20; // ms
// Bytes of a reply read as text, or searched, between two looks at that clock: a slice costs a
// few milliseconds, so even a busy machine turns the loop well within a tenth of a second.
constexpr qsizetype kDecodeSlice = 256 << 10;

// Time since the window last answered, as far as the fetch and the parser know: restarted
// whenever the message loop hands them an event, and whenever they let it run.
QElapsedTimer g_busy;

// The message loop has just handed over an event: the work starts afresh.
void answered() { g_busy.restart(); }

// Lets the message loop run once the work has gone on for a slice.
void answerWhenDue()
{
    if (g_busy.isValid() && g_busy.elapsed() < kBusySlice)
        return;
    doEvents();
    g_busy.restart();
}

// The text of the name element of an author's text ("<name>Ann</name><email>…"), or the text
// itself when it holds none.
QString atomName(const QString& raw)
{
    const qsizetype open = raw.indexOf(u"<name", 0, Qt::CaseInsensitive);
    if (open < 0 || open + 5 >= raw.size() || (raw[open + 5] != u'>' && !raw[open + 5].isSpace()))
        return raw;
    const qsizetype start = tagEnd(raw, open);
    const qsizetype close = raw.indexOf(u"</name", start, Qt::CaseInsensitive);
    return raw.mid(start, close < 0 ? -1 : close - start);
}

// Walks the text tag by tag and adds an item at every "</item>" (or Atom "</entry>") whose file
// is of a known type.
// A value belongs to the item it is written in; tags may stand anywhere on a line. One pass over
// the text, whatever tags it leaves open; the window answers meanwhile.
void readItems(const QString& t, replyItems& items)
{
    replySearches searches(t);
    itemFields fields;
    qsizetype pos = 0;
    int tags = 0;
    while (pos < t.size()) {
        if (++tags % 32 == 0)
            answerWhenDue();
        const qsizetype lt = t.indexOf(u'<', pos);
        if (lt < 0)
            break;
        if (QStringView(t).mid(lt).startsWith(u"<![CDATA[")) {
            const qsizetype end = t.indexOf(u"]]>", lt + 9);
            pos = end < 0 ? t.size() : end + 3;
            continue;
        }
        if (QStringView(t).mid(lt).startsWith(u"<!--")) {
            const qsizetype end = t.indexOf(u"-->", lt + 4);
            pos = end < 0 ? t.size() : end + 3;
            continue;
        }
        const qsizetype end = tagEnd(t, lt);
        pos = std::max(end, lt + 1);
        const QStringView tag = QStringView(t).mid(lt, end - lt);
        const QStringView name = tagName(tag);
        auto is = [&name](QStringView n) { return name.compare(n, Qt::CaseInsensitive) == 0; };
        const bool empty = tag.endsWith(u"/>");
        int simple = is(u"author")      ? 0
                     : is(u"title")     ? 1
                     : is(u"pubdate")   ? 2
                     : is(u"link")      ? 3
                     : is(u"published") ? 4
                     : is(u"updated")   ? 5
                                        : -1;
        if (simple == 3 && tag.contains(u'=')) {
            // An Atom link names its address in its href: an enclosure, or the entry's page.
            const QHash<QString, QString> a = tagAttributes(tag.toString());
            if (a.contains("href")) {
                simple = -1;
                const QString rel = a.value("rel").toLower();
                const QString href = absolute(xmlText(a.value("href")));
                if (rel == u"enclosure")
                    fields.enclosure.offer(href, a.value("type"), rt::val(a.value("length")));
                else if (rel.isEmpty() || rel == u"alternate")
                    fields.link = href;
                if (isMediaAddress(href))
                    items.offered.insert(href.toCaseFolded());
            }
        }
        if (simple >= 0) {
            if (!empty) {
                QString* field[6] = {&fields.author, &fields.title, &fields.date,
                                     &fields.link,   &fields.published, &fields.updated};
                qsizetype next = end;
                QString raw = elementText(t, end, searches.closes[simple], searches, next);
                // An Atom author is named by its name element.
                if (simple == 0)
                    raw = atomName(raw);
                *field[simple] = xmlText(raw);
                if (simple == 3)
                    fields.link = absolute(fields.link);
                else // a text shows no control character: each becomes a blank
                    *field[simple] = toolBox::blankControls(*field[simple]).trimmed();
                pos = std::max(next, pos);
            }
        } else if (is(u"enclosure")) {
            const QHash<QString, QString> a = tagAttributes(tag.toString());
            const QString url = absolute(xmlText(a.value("url")));
            fields.enclosure.offer(url, a.value("type"), rt::val(a.value("length")));
        } else if (name.endsWith(u":content", Qt::CaseInsensitive) && !name.startsWith(u'/')) {
            // A Media RSS file (also inside a media:group): its size is its fileSize.
            const QHash<QString, QString> a = tagAttributes(tag.toString());
            QString type = a.value("type");
            if (type.isEmpty() && !a.value("medium").isEmpty())
                type = a.value("medium").toLower() + u'/';
            const QString url = absolute(xmlText(a.value("url")));
            fields.media.offer(url, type, rt::val(a.value("filesize")));
        } else if (is(u"item") || is(u"entry")) {
            fields = itemFields();
        } else if (is(u"/item") || is(u"/entry")) {
            addItem(fields, items);
            fields = itemFields();
        }
    }
}

// Where `needle` next occurs at or after `from`, in any case; -1 when it does not. A long text
// is looked through in slices, and the window answers between them.
qsizetype findCaseless(QStringView text, QStringView needle, qsizetype from)
{
    while (from < text.size()) {
        const qsizetype to = std::min(text.size(), from + kDecodeSlice);
        const qsizetype at = text.sliced(from, to - from).indexOf(needle, 0, Qt::CaseInsensitive);
        if (at >= 0)
            return from + at;
        if (to == text.size())
            return -1;
        from = to - needle.size() + 1;
        answerWhenDue();
    }
    return -1;
}

// Adds every link (href="...") of the reply to a file of a known type that is not listed yet.
void scanLinks(const QString& reply, replyItems& items)
{
    // A file an item of the reply offered (an Atom enclosure not taken) is no bare link either.
    QSet<QString> listed = items.offered;
    for (int i = 1; i <= list().count(); ++i)
        listed.insert(item(i).url().toCaseFolded());
    qsizetype pos = 1; // 1-based, as the walk is described
    while (pos < reply.size()) {
        const qsizetype p = findCaseless(reply, u"href", pos - 1);
        if (p < 0)
            break;
        pos = p + 2;
        const qsizetype q1 = reply.indexOf(u'"', pos - 1);
        if (q1 < 0)
            break; // no quote left: no further link either
        pos = q1 + 2;
        const qsizetype q2 = reply.indexOf(u'"', pos - 1);
        if (q2 < 0)
            break;
        const QString link = absolute(xmlText(reply.mid(q1 + 1, q2 - q1 - 1)));
        if (!link.isEmpty() && isMediaAddress(link)) {
            const QString key = link.toCaseFolded();
            if (!listed.contains(key)) {
                if (items.taken < kMaxItemsPerReply) {
                    items.room();
                    addLinkedFile(link);
                    listed.insert(key);
                } else if (!items.droppedLinks.contains(qHash(key))) {
                    items.droppedLinks.insert(qHash(key));
                    ++items.dropped;
                }
            }
            pos = q2 + 1;
        }
        answerWhenDue();
        ++pos;
    }
}

// The pictures of the status light, 105 x 105 twips.
QPixmap lightPicture(const QColor& colour)
{
    QPixmap p(ui::px(105), ui::px(105));
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(0x40, 0x40, 0x40));
    painter.setBrush(colour);
    painter.drawEllipse(p.rect().adjusted(0, 0, -1, -1));
    return p;
}

// The reply of a connection, read as its bytes come in. Each byte is looked at once however
// finely the server cuts its reply: the head is read once its empty line is in, and the body is
// taken out of its chunks as they arrive.
class replyReader {
public:
    void add(QByteArrayView bytes)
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
    // The reply as far as it has come.
    const httpReply& reply() const { return m_reply; }
    // The bytes taken so far, head included.
    qint64 received() const { return m_received; }
    // A reply without a complete HTTP head: its bytes as they came.
    QByteArrayView headless() const { return m_stage == stage::raw ? QByteArrayView(m_raw) : QByteArrayView(m_pending); }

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
    void makeRoom(QByteArray& body, qsizetype more)
    {
        if (body.size() + more > (1 << 20) && body.capacity() < kMaxReplyBytes)
            body.reserve(kMaxReplyBytes);
    }
    // Takes content bytes of the current stage; how many were taken (the rest belongs to what
    // follows).
    qsizetype takeContent(QByteArrayView bytes)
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
    void take(qsizetype n)
    {
        m_pending.remove(0, n);
        m_scanned = 0;
    }
    void finish()
    {
        m_reply.complete = true;
        m_stage = stage::done;
        m_pending.clear();
    }
    // Where `needle` first occurs in the bytes waiting; -1 while it has not come. What was looked
    // through before is not looked through again (see scanned()).
    qsizetype find(QByteArrayView needle) const
    {
        return QByteArrayView(m_pending).indexOf(needle, std::max<qsizetype>(0, m_scanned - needle.size() + 1));
    }
    void scanned() { m_scanned = m_pending.size(); }

    void readHead(const QByteArray& head)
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

    // One step of reading what waits; false when it waits for more bytes.
    bool step()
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

    httpReply m_reply;
    stage m_stage = stage::start;
    QByteArray m_pending;    // bytes of the framing come and not yet read
    qsizetype m_scanned = 0; // how many of them were looked through for what the stage waits for
    QByteArray m_raw;        // a reply without a head
    qint64 m_length = -1;    // the announced length of the body
    qint64 m_left = 0;       // bytes of the current chunk still to come
    qint64 m_received = 0;
};

replyReader g_reader; // the reply of the current connection

// Takes bytes of the current connection into its reply, up to the cap. True when the cap was
// reached (the rest is not read).
bool gatherReply(QByteArrayView bytes)
{
    const qint64 room = kMaxReplyBytes - g_reader.received();
    g_reader.add(bytes.first(std::clamp<qint64>(room, 0, bytes.size())));
    return bytes.size() > room;
}

// The current fetch failed: why goes to the log, and the light turns red; the fetch ends as failed.
void failFetch(const QString& cause)
{
    mainModule::debugLog(cause, true);
    g_fetchFailed = true;
    drawFeedStatusLight("red");
}

void connectTarget()
{
    Winsock* s = netRSS();
    s->RemoteHost = g_target.host;
    s->RemotePort = g_target.port;
    s->Secure = g_target.secure;
    mainModule::debugLog("Connecting to " + g_target.host + " port " + rt::str(g_target.port));
    s->Connect();
}

// The address the current fetch asks (after the redirects followed so far).
QString targetAddress()
{
    QUrl at;
    at.setScheme(g_target.secure ? "https" : "http");
    at.setHost(g_target.host);
    if (g_target.port != (g_target.secure ? 443 : 80))
        at.setPort(g_target.port);
    // The request target is the path and query as sent ("/feeds/a%20b.xml?x=1").
    const qsizetype query = g_target.path.indexOf(u'?');
    at.setPath(g_target.path.left(query), QUrl::TolerantMode);
    if (query >= 0)
        at.setQuery(g_target.path.mid(query + 1), QUrl::TolerantMode);
    return at.toString(QUrl::FullyEncoded);
}

// Sends the fetch on to where a redirect points; false when the address is no web address.
bool followRedirect(const QString& location)
{
    const QUrl next = QUrl(targetAddress()).resolved(QUrl(location.trimmed()));
    const QString scheme = next.scheme().toLower();
    const QString host = next.host(QUrl::EncodeUnicode); // a name outside ASCII in its IDNA form
    if (!next.isValid() || host.isEmpty() || (scheme != u"http" && scheme != u"https"))
        return false;
    fetchTarget t;
    t.url = next.toString();
    t.secure = scheme == u"https";
    if (g_target.secure && !t.secure)
        mainModule::debugLog("netRSS: [" + g_target.url + "] redirects from https to plain http [" + t.url +
                                 "]; the feed is fetched unencrypted",
                             true);
    t.host = host;
    t.port = next.port(t.secure ? 443 : 80);
    t.path = QString::fromLatin1(next.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment));
    if (t.path.isEmpty())
        t.path = "/";
    g_target = t;
    ++g_redirects;
    mainModule::debugLog("Redirected to [" + t.url + "]");
    connectTarget();
    return true;
}

// The text of a reply, read in slices while the window answers.
QString replyText(QByteArrayView head, QByteArrayView body)
{
    QString text;
    textfile::decodeAppend(text, head);
    textfile::decodeAppend(text, body, [] { answerWhenDue(); }, kDecodeSlice);
    return text;
}

// Ends the current connection and reads what it brought: the reply goes to the parser, or the
// fetch follows where it redirects. A reply that ended before its announced length or its last
// chunk is a failed fetch (the items read whole stay), unless it was the program that stopped
// reading it at the cap (capped).
void finishReply(bool capped = false)
{
    g_net->Close();
    if (g_replyRead)
        return;
    mainModule::debugLog(" -> Disconnected");
    g_replyRead = true;
    const replyReader reader = std::exchange(g_reader, replyReader());
    if (reader.received() == 0) {
        // Nothing came: there is nothing to read. A connection that failed has its cause in the
        // log already; one the server closed without a word is a failure too.
        if (!g_fetchFailed)
            failFetch("netRSS Error: [" + g_target.url + "] closed the connection without sending a reply");
        return;
    }
    const httpReply& r = reader.reply();
    if (!r.headComplete) {
        QByteArrayView bytes = reader.headless();
        if (bytes.startsWith("\xEF\xBB\xBF"))
            bytes = bytes.sliced(3);
        parseFeedData(replyText({}, bytes), targetAddress());
        return;
    }
    // The server's own status line, as it wrote it, for the log.
    const QString statusLine =
        toolBox::escapeControls(QString::fromLatin1(r.head.split('\n').first().trimmed().left(200)));
    const QString failed = "netRSS Error: [" + g_target.url + "] ";
    if (r.status == 301 || r.status == 302 || r.status == 303 || r.status == 307 || r.status == 308) {
        // A redirect that is not followed leaves nothing to read: the page that says so is no feed.
        const QString location = toolBox::escapeControls(r.location.left(2048));
        if (r.location.isEmpty())
            failFetch(failed + "answered " + statusLine + " without an address to go to");
        else if (g_redirects >= kMaxRedirects)
            failFetch(failed + "answered " + statusLine + " after more than " + rt::str(kMaxRedirects) +
                      " redirects, the last to [" + location + "]; it is not followed");
        else if (!followRedirect(r.location))
            failFetch(failed + "answered " + statusLine + " to [" + location +
                      "], which is not a web address; it is not followed");
        return;
    }
    if (r.status >= 400) {
        failFetch(failed + "answered " + statusLine + "; nothing was read");
        return;
    }
    if (!r.encoding.isEmpty()) {
        // A body packed in a way the request did not ask for reads as noise, not as an empty feed.
        failFetch("netRSS Error: the reply of [" + g_target.url + "] is in an encoding that was not asked for (" +
                  r.encoding + "); it cannot be read");
        return;
    }
    parseFeedData(replyText(r.head + "\r\n\r\n", r.body), targetAddress());
    if (!r.complete && !capped && (r.length >= 0 || r.chunked))
        failFetch(failed + "the reply was cut off after " + QString::number(r.body.size()) +
                  (r.chunked ? " bytes, before its last chunk" : " of " + QString::number(r.length) + " bytes"));
}

}

// ---- State

int getFileCount() { return list().count(); }
clsRssFile* fileAt(int n) { return list().ptr(n).get(); }
int getFeedCount() { return feedCount(); }
rssFeed* feedAt(int n) { return n >= 1 && n <= feedCount() ? &g_feeds[static_cast<size_t>(n)] : nullptr; }
QVector<int> viewOrder()
{
    const std::vector<int> v = list().view();
    return QVector<int>(v.begin(), v.end());
}
int getCurrentFeed() { return g_currentFeed; }

void reset()
{
    list().clear();
    list().setChanged(false, false);
    if (list().playing())
        list().stopContinuous();
    list().setPlayingID(QString());
    g_feeds.resize(1);
    g_feedsListFile.clear();
    g_feedsListUnread.clear();
    g_fetchRecovered = false;
    g_currentFeed = 0;
    g_seen.clear();
    g_seenFileUnread = false;
    g_seenLoaded = 0;
    g_light.clear();
    if (g_net)
        g_net->Close();
    g_reader = replyReader();
    g_replyRead = false;
    g_fetchFailed = false;
    g_heard = false;
    g_target = fetchTarget();
    g_redirects = 0;
    g_fetchLimit = kFetchLimit;
    g_fetchCap = kFetchCap;
}

// ---- Feeds list and its file

void setDirty(bool b) { list().setChanged(b); }

bool isDirty() { return list().changed(); }
QString getFeedsListFile() { return g_feedsListFile; }

void askAddFeed()
{
    const QString answer = dialogs::inputBox("Enter the URL of the .xml file", "Add RSS Feed", "http://");
    if (!answer.isEmpty() && answer.toLower() != u"http://")
        addFeed(answer);
}

void addFeed(const QString& typed)
{
    // The address is taken without the blanks around it, before it is checked and split: an
    // https address with a blank in front is still fetched over TLS.
    QString a = typed.trimmed();
    // Only a web address is subscribed; nothing is sent anywhere else.
    if (!isFeedAddress(a)) {
        refuseAddress("rssMan.addFeed", a);
        return;
    }
    listman::switchMode(4);
    if (a.left(7).toLower() == u"feed://")
        a = "http://" + a.mid(7);
    rssFeed feed;
    feed.url = a;
    g_feeds.push_back(feed);
    processFeed(feedCount());
}

QStringList feedsListText(const QVector<rssFeed>& feeds)
{
    QStringList lines;
    for (const rssFeed& f : feeds) {
        lines << "<feed>" << " url:" + f.url << " server:" + f.server << " port:" + f.port
              << " protocol:" + rt::str(f.protocol) << " getRequest:" + f.getRequest << "</feed>";
    }
    return lines;
}

QVector<rssFeed> readFeedsListText(const QStringList& lines, QStringList* unread)
{
    QVector<rssFeed> feeds;
    // Key lines count only inside a record: in a damaged file, the lines of a record that lost
    // its "<feed>" line never overwrite the record before it. A line that is read as nothing
    // (outside a record, of no known key, a protocol no number holds) is handed back in unread.
    bool open = false;
    const auto keep = [unread](const QString& raw) {
        if (unread && !raw.trimmed().isEmpty())
            *unread << raw;
    };
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.left(6).toLower() == u"<feed>") {
            feeds.push_back(rssFeed());
            open = true;
            continue;
        } else if (line.startsWith(u"</")) {
            if (!open)
                keep(raw);
            open = false;
            continue;
        }
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0 || !open) {
            keep(raw);
            continue;
        }
        const QString key = line.left(colon).toLower();
        const QString value = line.mid(colon + 1);
        rssFeed& f = feeds.last();
        if (key == u"url")
            f.url = value.trimmed(); // "url: https://..." is the https address
        else if (key == u"server")
            f.server = value;
        else if (key == u"port")
            f.port = value;
        else if (key == u"protocol") {
            bool overflow = false;
            const qint32 v = rt::cLng(rt::val(value), &overflow);
            f.protocol = overflow ? 0 : v;
            if (overflow)
                keep(raw);
        } else if (key == u"getrequest")
            f.getRequest = value;
        else
            keep(raw);
    }
    return feeds;
}

void saveFeedsList()
{
    if (g_feedsListFile.isEmpty()) {
        saveFeedsListAs();
        return;
    }
    const QVector<rssFeed> feeds(g_feeds.begin() + 1, g_feeds.end());
    if (!textfile::writeLines(g_feedsListFile, feedsListText(feeds) + g_feedsListUnread)) {
        dialogs::msgBox("Error while saving RSS Feeds list: \r\n75 - Path/File access error [" + g_feedsListFile + "]",
                        dialogs::vbOKOnly);
        return;
    }
    setDirty(false);
    recoveryMan::forgetSavedLists();
}

void saveFeedsListAs()
{
    const QString chosen = dialogs::getSaveFileNameOfKind("Save Feeds List", kFeedsFilter);
    if (chosen.isEmpty())
        return;
    g_feedsListFile = chosen;
    saveFeedsList();
}

void newFeedsList()
{
    // A new list has no file yet: the next save asks for a name.
    g_feedsListFile.clear();
    g_feedsListUnread.clear();
    g_feeds.resize(1);
    list().clear();
    listman::refreshList();
}

void openFeedsList(QString p)
{
    bool appending = false;
    bool replacing = false; // the list held goes once the file is read
    if (feedCount() > 0 || list().count() > 0) {
        const int answer = dialogs::msgBox(
            "Append contents of the file you're about to open to what's already on the list?\r\n"
            "Yes    = Load contents of file in addition to what's already listed.\r\n"
            "No     = Clear existing list and load contents of file.\r\n"
            "Cancel = Do nothing.",
            dialogs::vbYesNoCancel);
        if (answer == dialogs::vbCancel)
            return;
        appending = answer != dialogs::vbNo;
        replacing = !appending;
    }
    bool named = false; // the file becomes the list's own
    if (p.isEmpty()) {
        const QString chosen = dialogs::getOpenFileName("Open Feeds List", kFeedsFilter);
        if (chosen.isEmpty()) {
            if (replacing) // the answer No empties the list, as asked
                newFeedsList();
            return;
        }
        p = chosen;
        named = !appending || g_feedsListFile.isEmpty();
    }
    if (p.isEmpty())
        return;
    // The list held changes only once the file has been read: one that cannot be read does not
    // empty it.
    QStringList lines;
    const fs::ReadResult read = textfile::readLines(p, lines, fs::cap::kMedium);
    if (!read) {
        if (read.tooLarge())
            mainModule::logError("rssMan.openFeedsList", read.refusal(p));
        // Over an empty list the file is still the list's own; a save does not write over it
        // while it stands unread.
        if (!appending && !replacing && g_feedsListFile.isEmpty())
            g_feedsListFile = p;
        return;
    }
    if (replacing)
        newFeedsList();
    if (!appending)
        g_feedsListUnread.clear();
    if (named || g_feedsListFile.isEmpty())
        g_feedsListFile = p;
    QStringList unread;
    for (const rssFeed& f : readFeedsListText(lines, &unread))
        g_feeds.push_back(f);
    for (const QString& line : unread)
        mainModule::logError("rssMan.openFeedsList", "a line of " + p + " could not be read; it is kept in the list's "
                                                     "file: [" + line.left(100) + "]");
    g_feedsListUnread += unread;
    refreshAllFeeds();
    setDirty(appending);
}

void loadLastFeedsList()
{
    if (list().count() != 0)
        return;
    if (g_fetchRecovered) {
        g_fetchRecovered = false;
        refreshAllFeeds();
        return;
    }
    const QString last = registry::getSetting("velloquin", "rss", "feedsList", QString());
    if (!last.isEmpty())
        openFeedsList(last);
}

QStringList feedsListLines()
{
    return feedsListText(QVector<rssFeed>(g_feeds.begin() + 1, g_feeds.end())) + g_feedsListUnread;
}

bool openRecoveredFeedsList(const QString& file, const QString& original)
{
    if (isDirty())
        return false;
    QStringList lines;
    const fs::ReadResult read = textfile::readLines(file, lines, fs::cap::kMedium);
    if (!read) {
        mainModule::logError("rssMan.openFeedsList", read.tooLarge() ? read.refusal(file) : "53 File not found [" + file + "]");
        return false;
    }
    newFeedsList();
    for (const rssFeed& f : readFeedsListText(lines, &g_feedsListUnread))
        g_feeds.push_back(f);
    g_feedsListFile = original;
    g_fetchRecovered = feedCount() > 0;
    setDirty(true);
    return true;
}

void removeFeed(const QString& address)
{
    std::vector<rssFeed> kept(1);
    for (int i = 1; i <= feedCount(); ++i)
        if (g_feeds[static_cast<size_t>(i)].url.compare(address, Qt::CaseInsensitive) != 0)
            kept.push_back(g_feeds[static_cast<size_t>(i)]);
    g_feeds = std::move(kept);
}

void showManageFeeds()
{
    frmManageRssFeeds* w = frmManageRssFeeds::get();
    w->fill();
    dialogs::showModal(w);
}

// ---- Fetch

bool isFeedAddress(const QString& address)
{
    // An address holding a control character (a line break, a tab) is no web address: it would
    // change the request it is put into.
    const QString a = address.trimmed();
    return !toolBox::hasControls(a) && (clsRssFile::isWebAddress(a) || a.left(7).toLower() == u"feed://");
}

namespace {

bool isAscii(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// A path and query as they go into the request line: a blank as "%20" (it would end the target)
// and every character outside ASCII as its UTF-8 bytes, percent-encoded; the rest as written.
QString requestTarget(const QString& path)
{
    if (isAscii(path) && !path.contains(u' '))
        return path;
    QString out;
    for (const char c : path.toUtf8()) {
        const auto b = static_cast<unsigned char>(c);
        if (b == ' ' || b >= 0x80)
            out += u'%' + QString::number(b, 16).toUpper().rightJustified(2, u'0');
        else
            out += QChar(b);
    }
    return out;
}

}

void parseURLforStuff(int n)
{
    if (n < 1 || n > feedCount()) {
        mainModule::debugLog("Error in rssMan.parseURLforStuff() : rssNum " + rt::str(n) + " is invalid.", true);
        return;
    }
    splitAddress(g_feeds[static_cast<size_t>(n)]);
}

void splitAddress(rssFeed& f)
{
    const QString scheme = f.url.left(8).toLower();
    f.protocol = scheme.startsWith(u"ftp") ? 1 : scheme == u"https://" ? 2 : 0;
    const qsizetype slashes = f.url.indexOf(u"//");
    const QString rest = slashes >= 0 ? f.url.mid(slashes + 2) : f.url;
    f.port = f.protocol == 1 ? "21" : f.protocol == 2 ? "443" : "80";
    const qsizetype slash = rest.indexOf(u'/');
    const QString host = slash >= 0 ? rest.left(slash) : rest;
    const qsizetype colon = host.indexOf(u':');
    if (colon >= 0) {
        QString digits;
        for (qsizetype i = colon + 1; i < host.size() && host[i].isDigit() && host[i].unicode() < 128; ++i)
            digits += host[i];
        bool ok = false;
        const qint64 port = digits.left(9).toLongLong(&ok);
        if (ok && digits.size() <= 9 && port >= 1 && port <= 32767)
            f.port = QString::number(port);
    }
    f.server = colon >= 0 ? host.left(colon) : host;
    // A host name outside ASCII is asked for in its IDNA form ("xn--..."), as every resolver and
    // server knows it; one that has none stays as written and is not fetched.
    if (!isAscii(f.server)) {
        const QByteArray ace = QUrl::toAce(f.server);
        if (!ace.isEmpty())
            f.server = QString::fromLatin1(ace);
    }
    if (slash >= 0)
        f.getRequest = requestTarget(rest.mid(slash));
    if (f.getRequest.isEmpty())
        f.getRequest = "/";
}

bool processFeed(int n)
{
    if (n < 1 || n > feedCount()) {
        mainModule::debugLog("Error in rssMan.processFeed() : feedNum (" + rt::str(n) + ") is invalid.", true);
        return false;
    }
    if (exiting())
        return true;
    g_feeds[static_cast<size_t>(n)].url = g_feeds[static_cast<size_t>(n)].url.trimmed();
    const bool web = isFeedAddress(g_feeds[static_cast<size_t>(n)].url);
    if (web)
        parseURLforStuff(n);
    // A host name outside ASCII that has no IDNA form is no web address either.
    if (!web || !isAscii(g_feeds[static_cast<size_t>(n)].server)) {
        refuseAddress("rssMan.processFeed", g_feeds[static_cast<size_t>(n)].url);
        showFeedStatus(n, "Error");
        return false;
    }
    drawFeedStatusLight("yellow");
    mainModule::setStatus("Downloading rss feed...", false);
    Winsock* s = netRSS();
    // An earlier connection is left to finish, for at most a minute of real time.
    QElapsedTimer waited;
    waited.start();
    while (s->State() == Winsock::sckConnected && waited.elapsed() < 60000 && !exiting())
        waitEvents(kWaitSlice);
    s->Close();
    if (exiting())
        return true;
    showFeedStatus(n, "Connecting");
    const rssFeed& f = g_feeds[static_cast<size_t>(n)];
    g_target = fetchTarget();
    g_target.url = f.url;
    g_target.host = f.server;
    g_target.port = static_cast<int>(rt::val(f.port));
    g_target.path = f.getRequest;
    g_target.secure = f.protocol == 2;
    g_redirects = 0;
    g_currentFeed = n;
    g_fetchFailed = false;
    g_heard = false;
    connectTarget();
    double mark = rt::round(rt::timer());
    int seconds = 0; // seconds the fetch has taken
    for (;;) {
        if (n > feedCount())
            break; // the feed was removed meanwhile
        rssFeed& feed = g_feeds[static_cast<size_t>(n)];
        double elapsed = rt::timer() - mark;
        if (elapsed < -1)
            elapsed += 86400; // past midnight
        if (std::floor(elapsed) > 0) {
            mark = rt::round(rt::timer());
            ++seconds;
            // The wait counts the seconds in which the server sent nothing: a feed that keeps
            // coming, however slowly, is waited for.
            feed.secondsWaited = g_heard ? 0 : feed.secondsWaited + 1;
            g_heard = false;
            showFeedStatus(n, stateText(s->State()));
        }
        // A connection that failed (refused, no such host, a certificate refused) ends the
        // fetch at once; its error is in the log and on the light, and anything that came
        // before it is read.
        if (g_fetchFailed || s->State() == Winsock::sckError) {
            g_fetchFailed = true;
            if (!g_replyRead && g_reader.received() > 0)
                finishReply();
            s->Close();
            showFeedStatus(n, stateText(Winsock::sckError));
            break;
        }
        if (feed.cancel || s->State() == Winsock::sckClosed)
            break;
        // A server that sends nothing for the limit, or still sends at the cap, is given up:
        // its connection is closed, so the next feed does not wait for it, and what came is read.
        const bool silent = feed.secondsWaited > g_fetchLimit;
        if (silent || seconds > g_fetchCap) {
            const QString address = "[" + feed.url + "]";
            if (g_reader.received() == 0)
                mainModule::debugLog("netRSS: no reply from " + address + " within " +
                                         rt::str(silent ? g_fetchLimit : g_fetchCap) + " seconds; the connection is closed",
                                     true);
            else if (silent)
                mainModule::debugLog("netRSS: nothing more came from " + address + " for " + rt::str(g_fetchLimit) +
                                         " seconds; the connection is closed and what came is read",
                                     true);
            else
                mainModule::debugLog("netRSS: " + address + " was still sending after " + rt::str(g_fetchCap) +
                                         " seconds; the connection is closed and what came is read",
                                     true);
            if (g_reader.received() > 0)
                finishReply();
            else
                g_fetchFailed = true; // nothing came: the feed could not be fetched
            s->Close();
            showFeedStatus(n, stateText(g_fetchFailed ? Winsock::sckError : s->State()));
            break;
        }
        // The program's exit never waits for a fetch.
        if (exiting()) {
            s->Close();
            return true;
        }
        waitEvents(kWaitSlice);
    }
    drawFeedStatusLight(g_fetchFailed ? "red" : "green");
    mainModule::setStatus(g_fetchFailed ? "The feed could not be fetched: see the log" : "Done updating RSS feeds",
                          false);
    return !g_fetchFailed;
}

void setFetchLimit(int seconds) { g_fetchLimit = seconds > 0 ? seconds : kFetchLimit; }
void setFetchCap(int seconds) { g_fetchCap = seconds > 0 ? seconds : kFetchCap; }

void showFeedStatus(int n, const QString& status)
{
    if (!frmRSSDownload::exists() || !frmRSSDownload::get()->isVisible() || n < 1 || n > feedCount())
        return;
    FlexGrid* grid = frmRSSDownload::get()->grid;
    if (n >= grid->rows())
        return;
    grid->setTextMatrix(n, 2, status);
    grid->setTextMatrix(n, 3, rt::str(g_fetchLimit - g_feeds[static_cast<size_t>(n)].secondsWaited));
}

QString getCurrentFeedUrl() { return feedAt(g_currentFeed) ? feedAt(g_currentFeed)->url : QString(); }
QString getCurrentFeedRequest() { return feedAt(g_currentFeed) ? feedAt(g_currentFeed)->getRequest : QString(); }
QString getCurrentFeedServer() { return feedAt(g_currentFeed) ? feedAt(g_currentFeed)->server : QString(); }

void cancelFeed(int n)
{
    if (n < 1 || n > feedCount())
        return;
    g_feeds[static_cast<size_t>(n)].cancel = true;
    showFeedStatus(n, "Cancelling");
    if (netRSS()->State() != Winsock::sckClosed)
        netRSS()->Close();
}

void cancelAllFeeds()
{
    for (int i = 1; i <= feedCount(); ++i)
        cancelFeed(i);
}

void refreshAllFeeds()
{
    list().clear();
    frmRSSDownload* w = frmRSSDownload::get();
    w->show();
    w->setupGrid();
    for (int i = 1; i <= feedCount(); ++i) {
        rssFeed& f = g_feeds[static_cast<size_t>(i)];
        f.secondsWaited = 0;
        f.cancel = false;
        w->grid->addItem(rt::str(i) + "\t" + f.url + "\tPending\t0\tCANCEL");
        if (w->grid->rows() > 1)
            w->grid->setFixedRows(1);
    }
    // The end tells of every feed that failed, not only of the last one fetched.
    int tried = 0, failed = 0;
    for (int i = 1; i <= feedCount() && !exiting(); ++i, ++tried)
        if (!processFeed(i))
            ++failed;
    if (frmRSSDownload::exists())
        frmRSSDownload::get()->hide();
    if (failed > 0 && tried > 1 && !exiting()) {
        drawFeedStatusLight("red");
        mainModule::setStatus(rt::str(failed) + " of " + rt::str(tried) + " feeds could not be fetched: see the log",
                              false);
    }
}

QByteArray feedRequest(const QString& getRequest, const QString& server)
{
    const QString text = "GET " + getRequest + " HTTP/1.1\r\n" + "Host: " + server + "\r\n" +
                         "User-Agent: Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.9.0.3) Gecko/2008092417 "
                         "Firefox/3.0.3\r\n"
                         "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\r\n"
                         "Accept-Language: en-us,en;q=0.5\r\n"
                         "Accept-Charset: ISO-8859-1,utf-8;q=0.7,*;q=0.7\r\n"
                         "Connection: close\r\n"
                         "\r\n";
    return textfile::toAnsi(text);
}

Winsock* netRSS()
{
    if (!g_net) {
        g_net = new Winsock();
        QObject::connect(g_net, &Winsock::Connected, [] { netRSS_Connect(); });
        QObject::connect(g_net, &Winsock::DataArrival, [](qint64 total) { netRSS_DataArrival(total); });
        QObject::connect(g_net, &Winsock::Closed, [] { netRSS_Close(); });
        QObject::connect(g_net, &Winsock::Error,
                         [](int number, const QString& description) { netRSS_Error(number, description); });
    }
    return g_net;
}

void netRSS_Connect()
{
    g_reader = replyReader();
    g_replyRead = false;
    mainModule::debugLog("Connecting to RSS feed [" + (g_redirects > 0 ? g_target.url : getCurrentFeedUrl()) + "] ...");
    netRSS()->SendData(feedRequest(g_target.path, g_target.host));
}

void netRSS_DataArrival(qint64 /*bytesTotal*/)
{
    answered();
    Winsock* s = netRSS();
    bool capped = false;
    for (int i = 0; i < 49 && s->State() == Winsock::sckConnected && !capped; ++i) {
        const QByteArray chunk = s->GetData(kMaxReplyBytes + 1 - g_reader.received());
        if (chunk.isEmpty())
            break;
        g_heard = true;
        capped = gatherReply(chunk);
    }
    if (g_replyRead)
        return;
    if (capped) {
        mainModule::debugLog("netRSS: the reply is larger than " + rt::str(kMaxReplyBytes / 1048576) +
                                 " MB; the rest is not read",
                             true);
        finishReply(true);
        return;
    }
    // A server that keeps the connection open has sent all once its announced length or its
    // last chunk is in.
    if (g_reader.reply().complete)
        finishReply();
}

void netRSS_Close()
{
    answered();
    // Bytes still waiting when the server closed belong to the reply.
    if (!g_replyRead)
        gatherReply(netRSS()->GetData(kMaxReplyBytes + 1 - g_reader.received()));
    finishReply();
}

void netRSS_Error(int number, const QString& description)
{
    mainModule::debugLog("netRSS Error: " + rt::str(number) + " : " + description, true);
    g_fetchFailed = true;
    drawFeedStatusLight("red");
}

// ---- Parser

void parseFeedData(const QString& reply, const QString& address)
{
    mainModule::setStatus("Searching RSS feed for usable content...", false);
    g_base = replyBase();
    const QUrl base(address, QUrl::StrictMode);
    if (base.isValid() && !base.isRelative() && !base.host().isEmpty()) {
        g_base.origin = base.toString(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment |
                                      QUrl::RemoveUserInfo | QUrl::FullyEncoded);
        g_base.path = base.path(QUrl::FullyEncoded);
        if (!g_base.path.startsWith(u'/'))
            g_base.path.prepend(u'/');
        if (base.hasQuery())
            g_base.query = u'?' + base.query(QUrl::FullyEncoded);
    }
    replyItems items;
    readItems(reply, items);
    scanLinks(reply, items);
    g_base = replyBase();
    answerWhenDue();
    items.logDropped();
    mainModule::setStatus("Done", false);
    frmMain::get()->cmdAbort->hide();
    frmMain::get()->abortRandomSelection = false;
    drawFeedStatusLight("green");
    setDirty(true);
    listman::refreshList();
}

QString xmlText(const QString& raw)
{
    static const QHash<QString, QString> named = {{"amp", "&"},  {"lt", "<"},    {"gt", ">"},
                                                  {"quot", "\""}, {"apos", "'"}, {"nbsp", QString(QChar(0xA0))}};
    // Plain text (most values) needs only its blanks at both ends taken off.
    if (!raw.contains(u'&') && !raw.contains(u"<![CDATA[") && !raw.contains(u'\r') && !raw.contains(u'\n') &&
        !raw.contains(u'\t'))
        return raw.trimmed();
    QString out;
    out.reserve(raw.size());
    qsizetype i = 0;
    while (i < raw.size()) {
        if (QStringView(raw).mid(i).startsWith(u"<![CDATA[")) {
            const qsizetype end = raw.indexOf(u"]]>", i + 9);
            const qsizetype stop = end < 0 ? raw.size() : end;
            out += QStringView(raw).mid(i + 9, stop - i - 9);
            i = end < 0 ? raw.size() : end + 3;
            continue;
        }
        const QChar c = raw[i];
        if (c == u'&') {
            const qsizetype semi = raw.indexOf(u';', i + 1);
            if (semi > i + 1 && semi - i <= 12) {
                const QString ref = raw.mid(i + 1, semi - i - 1);
                QString text;
                if (ref.startsWith(u'#')) {
                    bool ok = false;
                    const uint code = ref.size() > 1 && (ref[1] == u'x' || ref[1] == u'X') ? ref.mid(2).toUInt(&ok, 16)
                                                                                              : ref.mid(1).toUInt(&ok, 10);
                    if (ok && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
                        const char32_t cp = code;
                        text = QString::fromUcs4(&cp, 1);
                    }
                } else {
                    text = named.value(ref.toLower());
                }
                if (!text.isEmpty()) {
                    out += text;
                    i = semi + 1;
                    continue;
                }
            }
        }
        out += c;
        ++i;
    }
    // Line breaks inside a value (and the blanks around them) become one blank.
    QString folded;
    folded.reserve(out.size());
    bool pendingBlank = false;
    for (qsizetype k = 0; k < out.size(); ++k) {
        const QChar c = out[k];
        if (c == u'\r' || c == u'\n' || c == u'\t') {
            while (!folded.isEmpty() && folded.back() == u' ')
                folded.chop(1);
            pendingBlank = true;
            continue;
        }
        if (pendingBlank) {
            if (c == u' ')
                continue;
            folded += u' ';
            pendingBlank = false;
        }
        folded += c;
    }
    return folded.trimmed();
}

bool isMediaAddress(const QString& address)
{
    if (address.isEmpty())
        return false;
    if (toolBox::isMusicFileType(toolBox::getFileExtension(address)))
        return true;
    const QString path = clsRssFile::pathOf(address);
    return path.size() < address.size() && toolBox::isMusicFileType(toolBox::getFileExtension(path));
}

httpReply readHttpReply(const QByteArray& bytes)
{
    replyReader reader;
    reader.add(bytes);
    return reader.reply();
}

QString stripBeforeTag(const QString& line)
{
    const qsizetype lt = line.indexOf(u'<');
    return lt >= 0 ? line.mid(lt) : QString();
}

void scanHrefLinks(const QString& reply)
{
    g_base = replyBase();
    replyItems items;
    scanLinks(reply, items);
    items.logDropped();
}

bool isUrlListed(const QString& address)
{
    for (int i = 1; i <= list().count(); ++i)
        if (item(i).url().compare(address, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void addLinkedFile(const QString& address)
{
    auto added = std::make_shared<clsRssFile>();
    added->url(address);
    added->author("Unknown");
    added->DateTime("Unknown");
    added->title("Unknown");
    added->fileSize(0);
    list().append(added);
    added->init(list().count());
}

// ---- Seen items

void loadSeenList()
{
    QByteArray bytes;
    const QString path = App::Path() + "\\rss.old";
    g_seenFileUnread = false;
    const fs::ReadResult read = fs::readAll(path, bytes, fs::cap::kLarge);
    if (!read) {
        // A file that is there but cannot be read is left as it is: a save would wipe it.
        g_seenFileUnread = read.tooLarge() || fs::exists(path);
        if (g_seenFileUnread)
            mainModule::logError("rssMan.loadSeenList", read.tooLarge() ? read.refusal(path) : "could not read " + path);
        return;
    }
    const QStringList lines = textfile::splitLines(textfile::decode(bytes));
    for (const QString& line : lines) {
        if (g_seen.size() >= kSeenReadLimit)
            break;
        g_seen << line;
        ++g_seenLoaded;
    }
}

QStringList seenListLines()
{
    // This run's marks first, newest first, then the entries read from the file in their
    // order: the loader keeps the first 5000 lines, so the newest marks are the ones kept.
    QStringList lines;
    for (int i = static_cast<int>(g_seen.size()) - 1; i >= g_seenLoaded && lines.size() < kSeenWriteLimit; --i)
        lines << g_seen[i];
    for (int i = 0; i < g_seenLoaded && lines.size() < kSeenWriteLimit; ++i)
        lines << g_seen[i];
    return lines;
}

QString saveSeenList()
{
    const QString path = App::Path() + "\\rss.old";
    if (g_seenFileUnread && fs::exists(path)) {
        const QString why = "it could not be read, and saving would replace what it holds";
        mainModule::logError("rssMan.saveSeenList", "rss.old was not saved: " + why);
        return path + ": " + why;
    }
    const QStringList lines = seenListLines();
    if (textfile::writeLines(path, lines))
        return QString();
    mainModule::logError("rssMan.saveSeenList", "rss.old could not be written");
    qint64 bytes = 0;
    for (const QString& line : lines)
        bytes += line.size() + 2;
    return path + ": " + fs::whyNotWritten(path, bytes);
}

bool isUnseen(const QString& key) { return !g_seen.contains(digest(key), Qt::CaseSensitive); }

void markSeen(const QString& key) { g_seen << digest(key); }

void unmarkSeen(const QString& key)
{
    const QString d = digest(key);
    QStringList kept;
    int loadedKept = 0;
    for (int i = 0; i < g_seen.size(); ++i) {
        if (g_seen[i].compare(d, Qt::CaseInsensitive) == 0)
            continue;
        kept << g_seen[i];
        if (i < g_seenLoaded)
            ++loadedKept;
    }
    g_seen = kept;
    g_seenLoaded = loadedKept;
}

int seenCount() { return static_cast<int>(g_seen.size()); }

// ---- List operations

void refreshList() { list().drawRows(); }

void checkFile(double n, const QString& force)
{
    list().checkOne(n, force, "rssMan.checkFile", "fileNum (%1) is out of range.");
}

void checkAll(bool check) { list().checkAll(check); }

void checkRange(double a, double b) { list().checkRange(a, b); }

void applyFilter(const QString& defaultType, const QString& searchText)
{
    // A term's text is everything after its first ":", so an address keeps its "http:".
    list().applyFilter(defaultType, searchText);
}

void clearFilter(bool quiet) { list().clearFilter(quiet, "files"); }

void sortByColumn(const QString& column)
{
    const QString c = column.toLower();
    // Any other column ("Genre", "New?") gives every item an empty key: the items then stand
    // in the text order of their numbers.
    list().sortBy([c](clsRssFile& f) -> QString {
        if (c == u"author")
            return f.author();
        if (c == u"date")
            return f.DateTime();
        if (c == u"title")
            return f.title();
        if (c == u"file size")
            return rt::str(f.fileSize());
        if (c == u"filename")
            return f.FileName();
        if (c == u"url")
            return f.url();
        return QString();
    });
}

void moveFileWithinList(double n, double m, bool noQuestion)
{
    list().moveWithinList(n, m, noQuestion, "rssman.moveFileWithinList", "fileNum (%1) is invalid");
}

void movefile(double n, double m)
{
    list().moveOneOrGroup(n, m, "rssMan.movefile", "supplied file number (%1) is out of range", moveFileGroup,
                          [](int at, double to) { moveFileWithinList(at, to, false); });
}

void moveFileGroup(double n, double m)
{
    if (list().inRange(n) &&
        list().moveGroup(static_cast<int>(n), m, "files", [](int at, double to) { moveFileWithinList(at, to, true); }))
        setDirty(true);
}

int getFileNumByID(const QString& id) { return list().numByID(id); }

void trashFiles(int n)
{
    if (!list().require(n, "rssMan.trashFiles", "supplied fileNum (%1) is out of range."))
        return;
    if (item(n).checked()) {
        removeCheckedFiles();
        return;
    }
    const std::shared_ptr<clsRssFile> target = list().ptr(n);
    if (dialogs::msgBox("Are you sure you want to remove this media from the feeds list?\r\n"
                        "Unlike trashing songs, the deleted link will not be in the trash can, and cannot be restored.",
                        dialogs::vbYesNo) == dialogs::vbYes)
        removeRssFile(target->Num());
    setDirty(true);
    listman::refreshList();
}

void removeCheckedFiles()
{
    if (dialogs::msgBox("Are you sure you want to remove all checkmarked media from the feeds list?\r\n"
                        "Unlike trashing songs, the deleted links will not be in the trash can, and cannot be "
                        "restored.",
                        dialogs::vbYesNo) == dialogs::vbYes)
        list().removeIf([](clsRssFile& f) { return f.checked(); });
    setDirty(true);
    listman::refreshList();
}

void removeRssFile(int n)
{
    if (list().require(n, "rssMan.removeRssFile", "supplied fileNum (%1) is out of range."))
        list().removeAt(n);
}

void sendFilesToAnotherMode(int targetMode, double n)
{
    if (!list().require(n, "rssMan.sendFilesToAnotherMode", "fileNum (%1) is invalid."))
        return;
    // Each download lets the window work meanwhile: an item that left the list is passed over,
    // and the exit ends the sending.
    for (const std::shared_ptr<clsRssFile>& it : list().chosenWith(static_cast<int>(n)))
        if (list().ptr(it->Num()) == it && !exiting())
            sendFileToMode(targetMode, it->Num());
}

void sendFileToMode(int targetMode, double n)
{
    if (!list().inRange(n))
        return;
    const std::shared_ptr<clsRssFile> it = list().ptr(static_cast<int>(n));
    if (!beginDownload(n, targetMode == 1 || targetMode == 2)) {
        if (!exiting())
            mainModule::debugLog("Failed to download RSS file", true);
        return;
    }
    // The song points at the file this item's download made.
    const QString file = it->downloadFile();
    song s;
    s.init(0, it->fileSize(), QString(), file.mid(file.lastIndexOf(u'\\') + 1), it->downloadedTo(), false, QString(),
           QString());
    s.artist(it->author());
    s.title(it->title());
    s.fileSize(it->fileSize());
    // The library takes the download where it is; the RSS list itself (4) only downloads.
    if (targetMode == 0)
        libraryMan::addSongObject(s, QString());
    else
        songList<song>::handTo(s, targetMode, 4);
}

bool beginDownload(double n, bool useTempFolder)
{
    if (!list().require(n, "rssMan.beginDownload", "fileNum (%1) is invalid."))
        return false;
    const std::shared_ptr<clsRssFile> it = list().ptr(static_cast<int>(n));
    if (exiting())
        return false;
    // One episode downloads at a time: its window shows it and can stop it.
    if (clsRssFile::downloading()) {
        mainModule::setStatus("An episode is downloading already: wait for it, or stop it", false);
        return false;
    }
    mainModule::setStatus("Launching downloader plugin...", false);
    const bool ok = it->download(useTempFolder);
    if (exiting())
        return false; // the exit ended the download: nothing more is said
    // A failure says why; a file saved under another name than the item's (the name was taken)
    // is named.
    const QString problem = ok || it->downloadProblem().isEmpty() ? QString() : ": " + it->downloadProblem();
    const QString file = it->downloadFile().mid(it->downloadFile().lastIndexOf(u'\\') + 1);
    const QString as = ok && file != clsRssFile::localFileName(it->FileName()) ? " as " + file : QString();
    mainModule::setStatus(clsRssFile::shown(it->FileName()) +
                              (ok ? " downloaded" + as + "." : " download failed" + problem + "."),
                          false);
    return ok;
}

void showFileDetails(double n)
{
    if (list().require(n, "rssMan.showFileDetails", "supplied fileNum (%1) is out of range."))
        item(n).showDetails();
}

int shownFileNum()
{
    if (!frmRSSFeedDetails::exists())
        return 0;
    const frmRSSFeedDetails* d = frmRSSFeedDetails::get();
    return list().numOfShown(static_cast<int>(d->fileNum()), d->fileID());
}

void updateFileFromDetailsForm(double n)
{
    if (n < 0) {
        mainModule::debugLog("rssMan.updateFileFromDetailsForm : the item shown in the details window is no longer "
                             "on the RSS list, its details were not stored");
        listman::refreshList();
        return;
    }
    if (!list().require(n, "rssMan.updateFileFromDetailsForm", "supplied fileNum (%1) is out of range."))
        return;
    item(n).updateFromDetailsForm();
    listman::refreshList();
}

void setFileNew(double n, bool b)
{
    if (list().inRange(n))
        item(n).isNew(b);
}

QString getCheckedFileList()
{
    return list().checkedFileList([](clsRssFile& f) { return f.downloadFile(); });
}

void drawFeedStatusLight(const QString& colour)
{
    static const QPixmap matte = lightPicture(QColor(0x30, 0x30, 0x30));
    static const QPixmap red = lightPicture(QColor(0xFF, 0x20, 0x20));
    static const QPixmap yellow = lightPicture(QColor(0xFF, 0xE0, 0x20));
    static const QPixmap green = lightPicture(QColor(0x20, 0xE0, 0x20));
    const QString c = colour.toLower();
    PictureBox* button = frmMain::get()->picMode[4];
    button->paintPicture(matte, 55, 100, 105, 105);
    g_light.clear();
    const QPixmap* light = c == u"red" ? &red : c == u"yellow" ? &yellow : c == u"green" ? &green : nullptr;
    if (light) {
        button->paintPicture(*light, 55, 100, 105, 105);
        g_light = c;
    }
    button->update();
}

QString feedStatusLight() { return g_light; }

// ---- Playback and export

void playFile(double n)
{
    if (list().require(n, "rssMan.playFile", "fileNum (%1) is invalid."))
        item(n).play();
}

void playCheckedFiles()
{
    // Only web addresses reach the player: any other line of a feed is left out.
    const auto addLine = [](clsRssFile& f, textOut& out) {
        if (clsRssFile::isWebAddress(f.url()))
            out.writeLine(f.url());
        else
            mainModule::logError("rssMan.playCheckedFiles", "not a web address [" + toolBox::escapeControls(f.url()) + "]");
    };
    list().playChecked(
        "rssMan.playCheckedFiles", "Files", addLine,
        [] {
            if (list().playing())
                stopPlayback();
            else
                startContinuousPlay();
        },
        true);
}

void exportHTML(const QString& path, const QStringList& fields)
{
    libraryMan::exportHTMLList(path, fields, "RSS Feeds", [](textOut& f, const QStringList& used) {
        list().forEachListed([&](int n) { item(n).addToHTMLFile(f, used); });
    }, libraryMan::HeaderCells::Close);
}

bool continuousPlay() { return list().playing(); }
QString getPlayingSongID() { return list().playingID(); }

void startContinuousPlay()
{
    if (list().startContinuous())
        playNext();
}

void playNext()
{
    // Every item plays from its address: nothing is passed over.
    const int n = list().nextToPlay("rssMan.playNext");
    if (n == 0)
        return;
    list().setPlayingID(item(n).IDnum());
    list().redrawIfShown();
    list().scrollToPlaying(n);
    playFile(n);
}

void stopPlayback() { list().stopContinuous(); }

// ---- Podcast downloads in the temporary folder

namespace {
QString tempDownloadsFile()
{
    return App::Path() + "\\podcastTemp.txt";
}

// One line a download: size, modification time (ms) and the path, joined by "|".
struct TempDownload {
    qint64 size = -1;
    qint64 modified = -1;
    QString path;
};

std::vector<TempDownload> readTempDownloads()
{
    std::vector<TempDownload> out;
    QStringList lines;
    if (!fs::fileExists(tempDownloadsFile()))
        return out;
    const fs::ReadResult read = textfile::readLines(tempDownloadsFile(), lines, fs::cap::kMedium);
    if (!read) {
        if (read.tooLarge())
            mainModule::logError("rssMan.readTempDownloads", read.refusal(tempDownloadsFile()));
        return out;
    }
    for (const QString& line : lines) {
        const QStringList parts = line.split('|');
        if (parts.size() < 3)
            continue;
        TempDownload d;
        bool sizeOk = false, timeOk = false;
        d.size = parts[0].toLongLong(&sizeOk);
        d.modified = parts[1].toLongLong(&timeOk);
        d.path = line.section('|', 2);
        if (sizeOk && timeOk && !d.path.isEmpty())
            out.push_back(d);
    }
    return out;
}

bool writeTempDownloads(const std::vector<TempDownload>& downloads)
{
    if (fs::refusedForSize(tempDownloadsFile()))
        return false; // a note too large to be read is kept as it is
    if (downloads.empty())
        return !fs::exists(tempDownloadsFile()) || fs::remove(tempDownloadsFile());
    QStringList lines;
    for (const TempDownload& d : downloads)
        lines << QString::number(d.size) + "|" + QString::number(d.modified) + "|" + d.path;
    return textfile::writeLines(tempDownloadsFile(), lines);
}
}

void recordTempDownload(const QString& path, bool newFile)
{
    TempDownload d{fs::length(path), fs::modifiedTime(path), path};
    if (d.size < 0 || d.modified < 0)
        return;
    std::vector<TempDownload> downloads = readTempDownloads();
    const auto noted = [&](const TempDownload& e) { return e.path.compare(path, Qt::CaseInsensitive) == 0; };
    if (!newFile && std::none_of(downloads.begin(), downloads.end(), noted))
        return;
    std::erase_if(downloads, noted);
    downloads.push_back(d);
    if (!writeTempDownloads(downloads))
        mainModule::logError("rssMan.recordTempDownload", "could not write " + tempDownloadsFile());
}

QStringList deleteTempDownloads()
{
    QStringList deleted;
    std::vector<TempDownload> kept;
    for (const TempDownload& d : readTempDownloads()) {
        // A file that changed since the download is no longer the program's to delete.
        if (fs::length(d.path) != d.size || fs::modifiedTime(d.path) != d.modified)
            continue;
        if (toolBox::killAndConfirm(d.path))
            deleted << d.path;
        else
            kept.push_back(d); // held open: tried again at the next exit
    }
    if (!writeTempDownloads(kept))
        mainModule::logError("rssMan.deleteTempDownloads", "could not write " + tempDownloadsFile());
    return deleted;
}

}
