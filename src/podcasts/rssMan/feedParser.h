// The feed parser's helpers that its files share (tag scanning, address resolution): included by the module's files alone.
#pragma once
#include "podcasts/rssMan.h"
#include "podcasts/clsRssFile.h"
#include "core/toolBox.h"
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringView>
#include <algorithm>
#include <map>

namespace rssMan {
namespace detail {

// Bytes of a reply read as text, or searched, between two calls of the caller's `between`: a
// slice costs a few milliseconds, so even a busy machine turns the loop well within a tenth of a
// second.
constexpr qsizetype kDecodeSlice = 256 << 10;

// The bare links of a reply alone, read as the parser reads them (their addresses as written).
parsedFeed parseLinks(const QString& reply, const feedContext& context);

// ---- Addresses (parserAddresses.cpp)

// The address the reply came from (after redirects), in its parts: relative addresses of the
// reply are read against it. The origin is empty while a reply of no known address is read.
struct replyBase {
    QString origin; // "http://host:port"
    QString path;   // "/feeds/a.xml"
    QString query;  // "?x=1", or empty
};
// The parts of the address a reply came from; empty ones for an address that is not whole.
replyBase replyBaseOf(const QString& address);
// An address of the reply as a whole address: one without a scheme ("ep.mp3", "../x/ep.mp3",
// "/x/ep.mp3", "//cdn/ep.mp3", "?id=4") read against the reply's own address; any other as
// written. The reference keeps its characters as the feed wrote them.
QString absolute(const replyBase& base, const QString& address);

// True when an address names a file of a type `known` takes (an extension in, true out): by its
// last part, or by its path when a query string follows.
template <class Known>
bool namesFileOfType(const QString& address, const Known& known)
{
    if (address.isEmpty())
        return false;
    if (known(toolBox::getFileExtension(address)))
        return true;
    const QString path = clsRssFile::pathOf(address);
    return path.size() < address.size() && known(toolBox::getFileExtension(path));
}

// ---- Tags (parserTags.cpp)

// The end of the tag that opens at `from`: just past its ">", or, for a tag left open, at the
// next "<" or the end of the text.
qsizetype tagEnd(const QString& t, qsizetype from);
// The name of a tag as written ("title", "/item"); empty for declarations.
QStringView tagName(QStringView tag);
// The attributes of a tag, names in lower case, values as written (quotes taken off; line
// breaks and the blanks around them folded into one blank, blanks at both ends taken off). A
// value whose quote is not closed in the tag runs to the end of its line.
QHash<QString, QString> tagAttributes(const QString& tag);

// Characters the parser's searches ahead (nextOccurrence, findCaseless) have looked through.
inline quint64 g_charactersSearched = 0;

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
        if (start < to) // up to the end of what was found, else the whole stretch
            g_charactersSearched += static_cast<quint64>(m_found >= 0 ? m_found + n : to - start);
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
          cdata(t, "<![CDATA["), cdataEnd(t, "]]>"),
          itemEdges{{t, "<item"}, {t, "</item"}, {t, "<entry"}, {t, "</entry"}}, text(t)
    {
    }
    // Where the item (or entry) a value is written in ends, or the next one begins, at or after
    // `from` and before `to`; `to` when neither does.
    qsizetype itemEdge(qsizetype from, qsizetype to);

    // The search for a closing tag written with a prefix ("</rss:title").
    nextOccurrence& closeOf(const QString& needle)
    {
        return prefixedCloses.try_emplace(needle.toLower(), text, needle).first->second;
    }

    nextOccurrence closes[6]; // of the simple tags, in this order
    std::map<QString, nextOccurrence> prefixedCloses;
    nextOccurrence cdata;
    nextOccurrence cdataEnd;
    nextOccurrence itemEdges[4];
    QStringView text;
};

// The raw text of the element whose start tag ends at `from`, and where the scan goes on: up to
// its closing tag (a CDATA section may hold anything), or, without one within the window and
// before the end of its item (a tag left open or mistyped never takes in the next item), to the
// end of the line, the next tag or the end of the window, whichever comes first.
QString elementText(const QString& t, qsizetype from, nextOccurrence& close, replySearches& s, qsizetype& next);
// The text of an element's value as feed readers give it: its references replaced (xmlText); a
// value whose characters are bytes of valid UTF-8 (a UTF-8 feed read as Latin-1, its server's
// charset being wrong, or UTF-8 written as references, "&#195;&#169;") read as UTF-8; the codes
// 128 to 159 as Windows-1252 ("&#146;" is ’).
QString valueText(const QString& raw);
// The value of a text that a tag may say is in another form (an Atom title): XHTML (type="xhtml")
// is its markup inside its div, as written; base64 (mode="base64", or a type of no text such as
// "application/octet-stream") is what it decodes to; anything else as valueText reads it.
QString textConstructValue(const QString& raw, QStringView tag);
// Line breaks in a text, with the blanks around them, folded into one blank; blanks at its ends taken off.
QString foldLineBreaks(const QString& text);
// The codes 128 to 159 of a text as Windows-1252 gives them; its other characters as they are.
QString windowsCodes(QString text);
// A text whose characters are all bytes (U+0000 to U+00FF), some past ASCII, and make valid UTF-8,
// read as that UTF-8; any other text as it is.
QString utf8Where(const QString& text);
// The text of the name element of an author's text ("<name>Ann</name><email>…"), or the text
// itself when it holds none; `prefix`, when given, is the one the author's own tag was written with.
QString atomName(const QString& raw, const QString& prefix = QString());

} // namespace detail
} // namespace rssMan
