// The feed parser: the items of a reply (RSS items, Atom entries, their enclosures and media:content files) and its bare links, read from its bytes alone.
#include "podcasts/rssMan/feedParser.h"
#include "platform/runtime.h"
#include "platform/textfile.h"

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
};

// A file an item offers (an enclosure, an Atom enclosure link, a media:content): its address,
// the type the feed gave it and its length.
struct offeredFile {
    QString address, type;
    double length = 0;
    QString other; // the first address offered of no known type

    // Takes the file when it is the better one: the first of a known type, and an audio one over
    // a video one.
    void offer(const QString& a, const QString& t, double l, const knownTypes& types)
    {
        if (!types.isMediaAddress(a)) {
            if (other.isEmpty())
                other = a;
            return;
        }
        const bool taken = types.isMediaAddress(address);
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
    void pass(passedItem::reason why, const QString& title, const QString& address)
    {
        if (found.passed.size() < kMaxItemsPerReply)
            found.passed.push_back({why, title, address});
    }
};

void addItem(const itemFields& f, replyItems& items)
{
    // The enclosure is the item's file; its media:content is taken when it has no enclosure of a
    // known type, and its link when neither names one.
    const knownTypes& types = items.types;
    QString address = f.enclosure.address;
    double length = f.enclosure.length;
    if (!types.isMediaAddress(address) && types.isMediaAddress(f.media.address)) {
        address = f.media.address;
        length = f.media.length;
    }
    if (!types.isMediaAddress(address) && types.isMediaAddress(f.link)) {
        address = f.link;
        length = 0;
    }
    if (!types.isMediaAddress(address)) {
        // What it offered instead: a file of another type, else its link (a page).
        const QString offered = !f.enclosure.other.isEmpty() ? f.enclosure.other
                                : !f.media.other.isEmpty()   ? f.media.other
                                                             : f.link;
        items.pass(passedItem::reason::noFile, f.title, offered);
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
    added.length = length;
    items.found.items.push_back(added);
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
                QString raw = elementText(t, end, searches.closes[simple], searches, next);
                // An Atom author is named by its name element.
                if (simple == 0)
                    raw = atomName(raw);
                *field[simple] = xmlText(raw);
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
        } else if (is(u"/item") || is(u"/entry")) {
            addItem(fields, items);
            fields = itemFields();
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

parsedFeed parseFeed(QByteArrayView reply, const QString& address, const feedContext& context)
{
    // A byte-order mark is no text of the feed.
    if (reply.startsWith("\xEF\xBB\xBF"))
        reply = reply.sliced(3);
    QString text;
    textfile::decodeAppend(text, reply, context.between, detail::kDecodeSlice);
    return parseFeedText(text, address, context);
}

}
