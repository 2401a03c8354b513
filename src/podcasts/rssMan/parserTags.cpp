// The feed parser's tag scanning: where a tag ends, its name and attributes, an element's text, and a value's text with its references replaced.
#include "podcasts/rssMan/feedParser.h"

namespace rssMan {
namespace detail {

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

namespace {
// A value is looked for within the next 64 KB: nothing a feed item shows is longer.
constexpr qsizetype kValueWindow = 65536;
}

qsizetype replySearches::itemEdge(qsizetype from, qsizetype to)
{
    qsizetype edge = to;
    for (nextOccurrence& look : itemEdges) {
        // A tag of that name: "<item>", "<item attr=...>", "</item >"; not "<itemCount>".
        qsizetype at = look.find(from, edge);
        while (at >= 0) {
            const qsizetype after = at + look.size();
            if (after >= text.size() || text[after] == u'>' || text[after] == u'/' || text[after].isSpace())
                break;
            at = look.find(at + 1, edge);
        }
        if (at >= 0)
            edge = at;
    }
    return edge;
}

QString elementText(const QString& t, qsizetype from, nextOccurrence& close, replySearches& s, qsizetype& next)
{
    const qsizetype window = std::min<qsizetype>(t.size(), from + kValueWindow);
    qsizetype limit = s.itemEdge(from, window);
    qsizetype i = from;
    for (;;) {
        const qsizetype end = close.find(i, limit);
        // A CDATA section before the closing tag (or the item's end) may hold either.
        const qsizetype cdata = s.cdata.find(i, end >= 0 ? end : limit);
        if (cdata >= 0) {
            const qsizetype cdataEnd = s.cdataEnd.find(cdata + s.cdata.size(), window);
            if (cdataEnd < 0)
                break;
            i = cdataEnd + s.cdataEnd.size();
            limit = s.itemEdge(i, window);
            continue;
        }
        if (end < 0)
            break;
        next = end;
        return t.mid(from, end - from);
    }
    qsizetype stop = from;
    while (stop < limit && t[stop] != u'\r' && t[stop] != u'\n' && t[stop] != u'<')
        ++stop;
    next = stop;
    return t.mid(from, stop - from);
}

QString atomName(const QString& raw)
{
    const qsizetype open = raw.indexOf(u"<name", 0, Qt::CaseInsensitive);
    if (open < 0 || open + 5 >= raw.size() || (raw[open + 5] != u'>' && !raw[open + 5].isSpace()))
        return raw;
    const qsizetype start = tagEnd(raw, open);
    const qsizetype close = raw.indexOf(u"</name", start, Qt::CaseInsensitive);
    return raw.mid(start, close < 0 ? -1 : close - start);
}

} // namespace detail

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

}
