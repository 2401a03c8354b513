// The feed parser: the items of a reply (RSS items, Atom entries, their enclosures and media:content files) and its bare links, read from its bytes alone.
#include "podcasts/rssMan/feedParser.h"
#include "platform/runtime.h"
#include "platform/textfile.h"
#include <QStringDecoder>
#include <algorithm>

namespace rssMan {
namespace detail {
namespace {

// The known file types of one reply's reading, in lower case.
struct knownTypes {
    QSet<QString> lower;

    // True when an address names a file of a known type: by its last part, or by its path when a
    // query string follows.
    bool isMediaAddress(const QString& address) const
    {
        return namesFileOfType(address,
                               [this](const QString& extension) { return lower.contains(extension.toLower()); });
    }
    // The known extension of a file the feed types so ("audio/mpeg": "mp3"); "" when none.
    QString extensionOfType(const QString& type) const
    {
        return clsRssFile::extensionOfType(type, [this](const QString& e) { return lower.contains(e.toLower()); });
    }
};

// A file an item offers (an enclosure, an Atom enclosure link, a media:content): its address,
// the type the feed gave it and its length. A file whose address names no known type is taken
// by its type (an episode served as "https://host/episodes/123", "audio/mpeg").
struct offeredFile {
    QString address, type;
    QString extension; // taken by its type: the type's known extension
    double length = 0;
    QString other, otherType; // the first file offered that is of no known type, and its type

    // Takes the file when it is the better one: the first of a known type, and an audio one over
    // a video one.
    void offer(const QString& a, const QString& t, double l, const knownTypes& types)
    {
        const bool named = types.isMediaAddress(a);
        const QString byType = named || a.isEmpty() ? QString() : types.extensionOfType(t);
        if (!named && byType.isEmpty()) {
            if (other.isEmpty()) {
                other = a;
                otherType = t;
            }
            return;
        }
        if (!address.isEmpty() &&
            !(type.startsWith(u"video/", Qt::CaseInsensitive) && t.startsWith(u"audio/", Qt::CaseInsensitive)))
            return;
        address = a;
        type = t;
        length = l;
        extension = byType;
    }
};

// The fields of one item of a feed (an RSS item or an Atom entry) while it is read.
struct itemFields {
    QString author, title, date, published, updated, link;
    offeredFile enclosure; // of the enclosures
    offeredFile media;     // of the media:content files, taken when no enclosure is of a known type
};

// The items one reply adds: at most kMaxItemsPerReply. What lies beyond is counted.
struct replyItems {
    replyBase base;                // where the reply came from
    knownTypes types;              // the types an item's file may have
    QSet<QString> listed;          // addresses listed already (case-folded): no bare link repeats one
    std::function<void()> between; // called now and then: the caller's window answers there
    parsedFeed found;
    int taken = 0;
    QSet<QString> offered;     // every file an item offered (case-folded): no bare link of its own
    QSet<size_t> droppedLinks; // links past the cap, by their hash: each is counted once

    // True when one more item may be added (it is counted); false at the cap (counted as dropped).
    bool room()
    {
        if (taken < kMaxItemsPerReply) {
            ++taken;
            return true;
        }
        ++found.dropped;
        return false;
    }
    // Lets the caller's window answer.
    void answerWhenDue() const
    {
        if (between)
            between();
    }
    // Notes an item that gives no entry.
    void pass(passedItem::reason why, const QString& title, const QString& address, const QString& type = QString())
    {
        if (found.passed.size() < kMaxItemsPerReply)
            found.passed.push_back({why, title, address, type});
    }
};

void addItem(const itemFields& f, replyItems& items)
{
    // The enclosure is the item's file; its media:content is taken when it has no enclosure the
    // program can take, and its link when neither is and the link names a file of a known type.
    const knownTypes& types = items.types;
    const offeredFile& file = f.enclosure.address.isEmpty() && !f.media.address.isEmpty() ? f.media : f.enclosure;
    QString address = file.address;
    double length = file.length;
    QString extension = file.extension;
    if (address.isEmpty() && types.isMediaAddress(f.link)) {
        address = f.link;
        length = 0;
    }
    if (address.isEmpty()) {
        // What it offered instead: a file of another type, else its link (a page).
        const offeredFile& other = !f.enclosure.other.isEmpty() || f.media.other.isEmpty() ? f.enclosure : f.media;
        items.pass(passedItem::reason::noFile, f.title, other.other.isEmpty() ? f.link : other.other, other.otherType);
        return;
    }
    if (!items.room()) {
        items.pass(passedItem::reason::overCap, f.title, address);
        return;
    }
    feedItem added;
    added.author = f.author;
    added.title = f.title;
    // An RSS item's date, else an Atom entry's publication, else its last update.
    added.date = !f.date.isEmpty() ? f.date : !f.published.isEmpty() ? f.published : f.updated;
    added.address = address;
    added.extension = extension;
    added.length = length;
    items.found.items.push_back(added);
}

// How far ahead an item's source or image element is looked for its end.
constexpr qsizetype kSourceWindow = 65536;

// The namespaces whose tags are read as RSS's and Atom's own, whatever prefix a feed gives them.
bool isFeedNamespace(const QString& uri)
{
    static const QStringList namespaces = {"http://purl.org/rss/1.0/", "http://my.netscape.com/rdf/simple/0.9/",
                                           "http://backend.userland.com/rss2", "http://blogs.law.harvard.edu/tech/rss",
                                           "http://www.w3.org/2005/Atom", "http://purl.org/atom/ns#"};
    for (const QString& n : namespaces)
        if (uri.compare(n, Qt::CaseInsensitive) == 0 || uri.compare(n.chopped(1), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Notes the prefixes a tag binds to a namespace of RSS or Atom (xmlns:rss="http://purl.org/rss/1.0/").
void addFeedPrefixes(QStringView tag, QSet<QString>& prefixes)
{
    const QHash<QString, QString> a = tagAttributes(tag.toString());
    for (auto it = a.constBegin(); it != a.constEnd(); ++it)
        if (it.key().startsWith(u"xmlns:") && it.key().size() > 6 && isFeedNamespace(it.value()))
            prefixes.insert(it.key().mid(6));
}

// A tag's name without a prefix of RSS or Atom ("rss:title" is "title", "/a:entry" is "/entry");
// `prefix` is set to the prefix taken off; `held` holds the name of a closing tag. Any other name
// stays as written.
QStringView localName(QStringView name, const QSet<QString>& feedPrefixes, QString& prefix, QString& held)
{
    prefix.clear();
    const qsizetype colon = name.indexOf(u':');
    if (colon <= 0 || feedPrefixes.isEmpty())
        return name;
    const bool closing = name.startsWith(u'/');
    const QString p = name.sliced(closing ? 1 : 0, colon - (closing ? 1 : 0)).toString().toLower();
    if (!feedPrefixes.contains(p))
        return name;
    prefix = name.sliced(closing ? 1 : 0, colon - (closing ? 1 : 0)).toString();
    if (!closing)
        return name.sliced(colon + 1);
    // "/" and the local name: the closing tag's name as the unprefixed one reads.
    held = u'/' + name.sliced(colon + 1).toString();
    return held;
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
    bool inItem = false;
    // The prefixes the feed binds to the namespaces of RSS and Atom ("<rss:item>" is an item);
    // any other prefix names another vocabulary ("<itunes:title>" is not the item's title).
    QSet<QString> feedPrefixes;
    while (pos < t.size()) {
        if (++tags % 32 == 0)
            items.answerWhenDue();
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
        if (tag.contains(u"xmlns:", Qt::CaseInsensitive))
            addFeedPrefixes(tag, feedPrefixes);
        QString prefix; // of a tag of RSS or Atom written with one
        QString held;
        const QStringView name = localName(tagName(tag), feedPrefixes, prefix, held);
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
                const QString href = absolute(items.base, xmlText(a.value("href")));
                if (rel == u"enclosure")
                    fields.enclosure.offer(href, a.value("type"), rt::val(a.value("length")), items.types);
                else if (rel.isEmpty() || rel == u"alternate")
                    fields.link = href;
                if (items.types.isMediaAddress(href))
                    items.offered.insert(href.toCaseFolded());
            }
        }
        if (simple >= 0) {
            if (!empty) {
                QString* field[6] = {&fields.author, &fields.title, &fields.date,
                                     &fields.link,   &fields.published, &fields.updated};
                qsizetype next = end;
                nextOccurrence& close = prefix.isEmpty() ? searches.closes[simple]
                                                         : searches.closeOf("</" + prefix + u':' + name.toString());
                QString raw = elementText(t, end, close, searches, next);
                // An Atom author is named by its name element.
                if (simple == 0)
                    raw = atomName(raw, prefix);
                // A title may be written in XHTML or base64.
                *field[simple] = simple == 1 ? textConstructValue(raw, tag) : valueText(raw);
                if (simple == 3)
                    fields.link = absolute(items.base, fields.link);
                else // a text shows no control character: each becomes a blank
                    *field[simple] = toolBox::blankControls(*field[simple]).trimmed();
                pos = std::max(next, pos);
            }
        } else if (is(u"enclosure")) {
            const QHash<QString, QString> a = tagAttributes(tag.toString());
            const QString url = absolute(items.base, xmlText(a.value("url")));
            fields.enclosure.offer(url, a.value("type"), rt::val(a.value("length")), items.types);
        } else if (name.endsWith(u":content", Qt::CaseInsensitive) && !name.startsWith(u'/')) {
            // A Media RSS file (also inside a media:group): its size is its fileSize.
            const QHash<QString, QString> a = tagAttributes(tag.toString());
            QString type = a.value("type");
            if (type.isEmpty() && !a.value("medium").isEmpty())
                type = a.value("medium").toLower() + u'/';
            const QString url = absolute(items.base, xmlText(a.value("url")));
            fields.media.offer(url, type, rt::val(a.value("filesize")), items.types);
        } else if (is(u"item") || is(u"entry")) {
            fields = itemFields();
            inItem = true;
        } else if (is(u"/item") || is(u"/entry")) {
            addItem(fields, items);
            fields = itemFields();
            inItem = false;
        } else if (inItem && !empty && (is(u"source") || is(u"image"))) {
            // The feed an item was taken from, or its picture: their title, author and link are
            // not the item's own. Passed over to their end, within the item.
            const QString closing = "</" + (prefix.isEmpty() ? QString() : prefix + u':') + name.toString();
            const qsizetype at = searches.closeOf(closing).find(end, end + kSourceWindow);
            if (at >= 0 && searches.itemEdge(end, at) == at)
                pos = tagEnd(t, at);
        }
    }
}

// Where `needle` next occurs at or after `from`, in any case; -1 when it does not. A long text
// is looked through in slices, and the window answers between them.
qsizetype findCaseless(QStringView text, QStringView needle, qsizetype from, const replyItems& items)
{
    while (from < text.size()) {
        const qsizetype to = std::min(text.size(), from + kDecodeSlice);
        const qsizetype at = text.sliced(from, to - from).indexOf(needle, 0, Qt::CaseInsensitive);
        g_charactersSearched += static_cast<quint64>(at >= 0 ? at + needle.size() : to - from);
        if (at >= 0)
            return from + at;
        if (to == text.size())
            return -1;
        from = to - needle.size() + 1;
        items.answerWhenDue();
    }
    return -1;
}

// Adds every link (href="...") of the reply to a file of a known type that is not listed yet.
void scanLinks(const QString& reply, replyItems& items)
{
    // A file an item of the reply offered (an Atom enclosure not taken) is no bare link either.
    // Nor is an address listed already, or one of the reply's own items.
    QSet<QString> listed = items.offered;
    listed.unite(items.listed);
    for (const feedItem& f : items.found.items)
        listed.insert(f.address.toCaseFolded());
    qsizetype pos = 1; // 1-based, as the walk is described
    while (pos < reply.size()) {
        const qsizetype p = findCaseless(reply, u"href", pos - 1, items);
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
        const QString link = absolute(items.base, xmlText(reply.mid(q1 + 1, q2 - q1 - 1)));
        if (!link.isEmpty() && items.types.isMediaAddress(link)) {
            const QString key = link.toCaseFolded();
            if (!listed.contains(key)) {
                if (items.taken < kMaxItemsPerReply) {
                    items.room();
                    feedItem linked;
                    linked.address = link;
                    linked.bareLink = true;
                    items.found.items.push_back(linked);
                    listed.insert(key);
                } else if (!items.droppedLinks.contains(qHash(key))) {
                    items.droppedLinks.insert(qHash(key));
                    ++items.found.dropped;
                }
            }
            pos = q2 + 1;
        }
        items.answerWhenDue();
        ++pos;
    }
}

// The reading of one reply against its address, with what the context gives.
replyItems startReading(const QString& address, const feedContext& context)
{
    replyItems items;
    items.base = replyBaseOf(address);
    for (const QString& type : context.fileTypes)
        items.types.lower.insert(type.toLower());
    items.listed = context.listed;
    items.between = context.between;
    return items;
}

}

parsedFeed parseLinks(const QString& reply, const feedContext& context)
{
    replyItems items = startReading(QString(), context);
    scanLinks(reply, items);
    return std::move(items.found);
}

} // namespace detail

parsedFeed parseFeedText(const QString& reply, const QString& address, const feedContext& context)
{
    detail::replyItems items = detail::startReading(address, context);
    detail::readItems(reply, items);
    detail::scanLinks(reply, items);
    return std::move(items.found);
}

namespace {

// The family of encodings the first bytes of a feed show without a byte-order mark: XML's text
// begins with "<" (or "<?xml"), whose bytes tell UTF-16 and UTF-32 from the rest.
QString familyOfFirstBytes(QByteArrayView b)
{
    const auto at = [&b](qsizetype i) { return i < b.size() ? static_cast<unsigned char>(b[i]) : 0xFFu; };
    if (at(0) == 0 && at(1) == 0 && at(2) == 0 && at(3) == '<')
        return QStringLiteral("UTF-32BE");
    if (at(0) == '<' && at(1) == 0 && at(2) == 0 && at(3) == 0)
        return QStringLiteral("UTF-32LE");
    if (at(0) == 0 && at(1) == '<')
        return QStringLiteral("UTF-16BE");
    if (at(0) == '<' && at(1) == 0)
        return QStringLiteral("UTF-16LE");
    return QString();
}

// The encoding a name stands for, as the decoder knows it; empty when none is known or it is
// UTF-8 (read as UTF-8 where valid, line by line as Windows-1252 where not: what feeds labelled
// UTF-8 really hold). Latin-1 and ASCII labels read as Latin-1, each byte its own character: a
// value whose bytes are UTF-8 is then found whole (a UTF-8 feed its server calls ISO-8859-1),
// and the codes 128 to 159 of the others read as Windows-1252 (a quote mark from a Windows
// editor is no control character), as feed readers read them (see valueText).
QString knownEncoding(QString name)
{
    name = name.trimmed();
    const QString lower = name.toLower();
    if (lower.isEmpty() || lower == u"utf-8" || lower == u"utf8")
        return QString();
    if (lower == u"iso-8859-1" || lower == u"iso8859-1" || lower == u"latin1" || lower == u"latin-1" ||
        lower == u"l1" || lower == u"us-ascii" || lower == u"ascii" || lower == u"iso_8859-1")
        return QStringLiteral("ISO-8859-1");
    if (lower == u"cp1252" || lower == u"windows-1252" || lower == u"x-cp1252")
        return QStringLiteral("windows-1252");
    if (name.size() > 40)
        return QString();
    const QByteArray latin = name.toLatin1();
    if (!QStringDecoder(latin.constData()).isValid())
        return QString();
    return name;
}

// The encoding the declaration at the start of the text names; empty when there is none.
QString declaredEncoding(QStringView head)
{
    qsizetype i = 0;
    while (i < head.size() && head[i].isSpace())
        ++i;
    head = head.sliced(i);
    if (!head.startsWith(u"<?xml", Qt::CaseInsensitive))
        return QString();
    const qsizetype end = head.indexOf(u"?>");
    const QStringView decl = head.first(end < 0 ? head.size() : end);
    const qsizetype at = decl.indexOf(u"encoding", 0, Qt::CaseInsensitive);
    if (at < 0)
        return QString();
    qsizetype k = at + 8;
    while (k < decl.size() && decl[k].isSpace())
        ++k;
    if (k >= decl.size() || decl[k] != u'=')
        return QString();
    ++k;
    while (k < decl.size() && decl[k].isSpace())
        ++k;
    if (k >= decl.size() || (decl[k] != u'"' && decl[k] != u'\''))
        return QString();
    const QChar quote = decl[k];
    const qsizetype close = decl.indexOf(quote, k + 1);
    return close < 0 ? QString() : decl.sliced(k + 1, close - k - 1).toString();
}

bool isUnicodeName(const QString& name)
{
    return name.startsWith(u"utf-16", Qt::CaseInsensitive) || name.startsWith(u"utf-32", Qt::CaseInsensitive) ||
           name.startsWith(u"ucs-", Qt::CaseInsensitive) || name.startsWith(u"utf16", Qt::CaseInsensitive) ||
           name.startsWith(u"utf32", Qt::CaseInsensitive);
}

} // namespace

namespace {

bool isUtf8Name(const QString& name)
{
    return name.compare(u"utf-8", Qt::CaseInsensitive) == 0 || name.compare(u"utf8", Qt::CaseInsensitive) == 0;
}

bool isAsciiName(const QString& name)
{
    return name.compare(u"us-ascii", Qt::CaseInsensitive) == 0 || name.compare(u"ascii", Qt::CaseInsensitive) == 0;
}

bool allAscii(QByteArrayView b)
{
    return std::all_of(b.begin(), b.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The text of bytes in an encoding (an empty name: UTF-8 where valid, Windows-1252 where not),
// a slice at a time, the window answering between them; false when the encoding names a
// strict one and the bytes break its rules (UTF-8, ASCII, or a decoder's fault).
bool decodeIn(QByteArrayView bytes, const QString& encoding, bool strict, QString& text,
              const std::function<void()>& between)
{
    text.clear();
    if (encoding.isEmpty() || isUtf8Name(encoding)) {
        if (strict && !bytes.isValidUtf8())
            return false;
        textfile::decodeAppend(text, bytes, between, detail::kDecodeSlice);
        return true;
    }
    if (isAsciiName(encoding)) {
        if (!allAscii(bytes))
            return false;
        textfile::decodeAppend(text, bytes, between, detail::kDecodeSlice);
        return true;
    }
    const QString known = knownEncoding(encoding);
    if (known.isEmpty())
        return false;
    // The decoder keeps a character that a slice cuts in two for the next one.
    const QByteArray name = known.toLatin1();
    QStringDecoder decoder(name.constData());
    while (!bytes.isEmpty()) {
        const qsizetype n = std::min(bytes.size(), detail::kDecodeSlice);
        const qsizetype before = text.size();
        text += decoder(bytes.first(n));
        if (strict && (decoder.hasError() || QStringView(text).sliced(before).contains(QChar::ReplacementCharacter)))
            return false;
        bytes = bytes.sliced(n);
        if (between && !bytes.isEmpty())
            between();
    }
    return true;
}

// The encodings a feed's bytes may be in, the first that reads them without a fault being
// theirs (see feedEncoding); `markSize` gets the length of a byte-order mark.
QStringList encodingsToTry(QByteArrayView b, const QString& charset, qsizetype* markSize)
{
    *markSize = 0;
    const auto marked = [markSize](qsizetype n, const char* name) {
        *markSize = n;
        return QStringList{QString::fromLatin1(name)};
    };
    // A byte-order mark tells the encoding whatever else is said of it.
    if (b.startsWith(QByteArrayView("\x00\x00\xFE\xFF", 4)))
        return marked(4, "UTF-32BE");
    if (b.startsWith(QByteArrayView("\xFF\xFE\x00\x00", 4)))
        return marked(4, "UTF-32LE");
    if (b.startsWith("\xFE\xFF"))
        return marked(2, "UTF-16BE");
    if (b.startsWith("\xFF\xFE"))
        return marked(2, "UTF-16LE");
    if (b.startsWith("\xEF\xBB\xBF"))
        return marked(3, "UTF-8");
    const QString family = familyOfFirstBytes(b);
    if (!family.isEmpty())
        return {family}; // a declaration in UTF-16 or UTF-32 can only name that family
    // The server's charset, then the declaration (in ASCII's letters whatever the encoding it
    // names). A feed served with a charset it is not in (text/xml's "us-ascii" of old, a
    // server's "utf-8" for every file) is read as its declaration says.
    QStringList names;
    const QString declared = declaredEncoding(QString::fromLatin1(b.first(std::min<qsizetype>(b.size(), 512))));
    // Bytes that are UTF-8 where the feed says they are, past ASCII, are UTF-8 whatever the
    // server says (its "iso-8859-1" is often only its default): read in the server's charset,
    // a text of both (a "–" beside a "&#146;") would not come back.
    if (isUtf8Name(declared.trimmed()) && !allAscii(b) && b.isValidUtf8())
        return {QStringLiteral("UTF-8")};
    for (const QString& name : {charset.trimmed(), declared.trimmed()})
        if (!name.isEmpty() && !isUnicodeName(name) && (isUtf8Name(name) || isAsciiName(name) || !knownEncoding(name).isEmpty()))
            names << name;
    return names;
}

} // namespace

QString feedEncoding(QByteArrayView b, const QString& charset, qsizetype* markSize)
{
    qsizetype mark = 0;
    const QStringList names = encodingsToTry(b, charset, &mark);
    if (markSize)
        *markSize = mark;
    if (mark > 0)
        return isUtf8Name(names.first()) ? QString() : names.first();
    QString text;
    for (const QString& name : names)
        if (decodeIn(b, name, true, text, {}))
            return isUtf8Name(name) ? QString() : knownEncoding(name);
    return QString();
}

parsedFeed parseFeed(QByteArrayView reply, const QString& address, const feedContext& context, const QString& charset)
{
    return parseFeedText(feedText(reply, charset, context.between), address, context);
}

QString feedText(QByteArrayView reply, const QString& charset, const std::function<void()>& between)
{
    qsizetype mark = 0;
    const QStringList names = encodingsToTry(reply, charset, &mark);
    reply = reply.sliced(mark); // a byte-order mark is no text of the feed
    QString text;
    if (mark > 0 || familyOfFirstBytes(reply).size() > 0) {
        decodeIn(reply, isUtf8Name(names.first()) ? QString() : names.first(), false, text, between);
        return text;
    }
    for (const QString& name : names)
        if (decodeIn(reply, name, true, text, between))
            return text;
    decodeIn(reply, QString(), false, text, between);
    return text;
}

}
