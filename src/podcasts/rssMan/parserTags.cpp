// The feed parser's tag scanning: where a tag ends, its name and attributes, an element's text, and a value's text with its references replaced.
#include "podcasts/rssMan/feedParser.h"
#include "platform/textfile.h"
#include <algorithm>

namespace rssMan {

quint64 charactersSearched() { return detail::g_charactersSearched; }

namespace detail {

// Returns the index just past the first ">" outside quotes. A "<" ends the tag even inside quotes,
// and its own index is returned so that the next tag starts there. With neither, the text's length
// is returned. For <a href="x>y"> the quoted ">" is passed over.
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

// The name runs from just after "<" to a blank, ">", "<", or a "/" that is not its first
// character: "</item>" gives "/item" and "<br/>" gives "br".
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
    // The tag's own name is passed over first.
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
                    // A quoted value that holds line breaks or tabs has its inner runs of blanks
                    // squeezed to one; any other quoted value only has its ends trimmed.
                    value = value.contains(u'\r') || value.contains(u'\n') || value.contains(u'\t') ? value.simplified()
                                                                                                  : value.trimmed();
                    i = close + 1;
                } else {
                    // With no closing quote, the value runs to the end of the line, and the
                    // character after it is skipped.
                    while (i < tag.size() && tag[i] != u'\r' && tag[i] != u'\n')
                        value += tag[i++];
                    ++i;
                }
            } else {
                while (i < tag.size() && !tag[i].isSpace() && tag[i] != u'>')
                    value += tag[i++];
                // A "/" that ends the tag belongs to the tag, not to the value: <a href=x/> gives
                // "x".
                if (value.endsWith(u'/') && (i >= tag.size() || tag[i] == u'>'))
                    value.chop(1);
            }
        }
        // Names are lowered and the first of any duplicates wins: <enclosure url="a.mp3" URL='b'>
        // keeps "a.mp3". A name with no "=" is kept with an empty value.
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
    // Each look searches only up to the earliest edge found so far. The result is therefore the
    // first item tag before to, or to itself when there is none.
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
    // The value is looked for only up to the next item tag within the window, so a missing closing
    // tag cannot make one item's value run into the next item.
    const qsizetype window = std::min<qsizetype>(t.size(), from + kValueWindow);
    qsizetype limit = s.itemEdge(from, window);
    qsizetype i = from;
    for (;;) {
        const qsizetype end = close.find(i, limit);
        // A CDATA section before the closing tag (or the item's end) may hold either.
        const qsizetype cdata = s.cdata.find(i, end >= 0 ? end : limit);
        // A CDATA section is passed over whole, and the item's edge is looked for again after it,
        // so a closing tag or an item tag inside the section is not taken.
        if (cdata >= 0) {
            const qsizetype cdataEnd = s.cdataEnd.find(cdata + s.cdata.size(), window);
            // An unclosed CDATA section falls back to the line's text, just as a missing closing
            // tag does.
            if (cdataEnd < 0)
                break;
            i = cdataEnd + s.cdataEnd.size();
            limit = s.itemEdge(i, window);
            continue;
        }
        if (end < 0)
            break;
        // next is set to where the closing tag starts, and the text is returned raw, not yet
        // decoded.
        next = end;
        return t.mid(from, end - from);
    }
    // The fallback is the text up to the first line break, "<" or edge: "Hello\r\n<x>" gives
    // "Hello", and next points at the "\r".
    qsizetype stop = from;
    while (stop < limit && t[stop] != u'\r' && t[stop] != u'\n' && t[stop] != u'<')
        ++stop;
    next = stop;
    return t.mid(from, stop - from);
}

QString atomName(const QString& raw, const QString& prefix)
{
    // With prefix "atom", the tag looked for is "<atom:name" in any case, and it must be followed
    // by ">" or a blank.
    const QString name = prefix.isEmpty() ? QStringLiteral("name") : prefix + QStringLiteral(":name");
    const qsizetype open = raw.indexOf(u'<' + name, 0, Qt::CaseInsensitive);
    const qsizetype after = open + 1 + name.size();
    // Without such a tag, the raw text is returned as it is.
    if (open < 0 || after >= raw.size() || (raw[after] != u'>' && !raw[after].isSpace()))
        return raw;
    const qsizetype start = tagEnd(raw, open);
    const qsizetype close = raw.indexOf("</" + name, start, Qt::CaseInsensitive);
    // Returns the text between the tag's end and its closing tag, or to the end when the closing
    // tag is missing: "<name>Ann</name><email>..." gives "Ann".
    return raw.mid(start, close < 0 ? -1 : close - start);
}

} // namespace detail

namespace {
// The named references of HTML (its 252, as the RSS 0.91 document type declares them), XML's
// "apos" among them.
struct namedReference {
    // The name as written in a reference, case included.
    const char* name;
    // Every code in the table fits in one UTF-16 unit.
    char16_t code;
};
const namedReference kNamedReferences[] = {
    {"quot", 0x22}, {"amp", 0x26}, {"apos", 0x27}, {"lt", 0x3C}, {"gt", 0x3E}, {"nbsp", 0xA0}, {"iexcl", 0xA1},
    {"cent", 0xA2}, {"pound", 0xA3}, {"curren", 0xA4}, {"yen", 0xA5}, {"brvbar", 0xA6}, {"sect", 0xA7},
    {"uml", 0xA8}, {"copy", 0xA9}, {"ordf", 0xAA}, {"laquo", 0xAB}, {"not", 0xAC}, {"shy", 0xAD}, {"reg", 0xAE},
    {"macr", 0xAF}, {"deg", 0xB0}, {"plusmn", 0xB1}, {"sup2", 0xB2}, {"sup3", 0xB3}, {"acute", 0xB4},
    {"micro", 0xB5}, {"para", 0xB6}, {"middot", 0xB7}, {"cedil", 0xB8}, {"sup1", 0xB9}, {"ordm", 0xBA},
    {"raquo", 0xBB}, {"frac14", 0xBC}, {"frac12", 0xBD}, {"frac34", 0xBE}, {"iquest", 0xBF}, {"Agrave", 0xC0},
    {"Aacute", 0xC1}, {"Acirc", 0xC2}, {"Atilde", 0xC3}, {"Auml", 0xC4}, {"Aring", 0xC5}, {"AElig", 0xC6},
    {"Ccedil", 0xC7}, {"Egrave", 0xC8}, {"Eacute", 0xC9}, {"Ecirc", 0xCA}, {"Euml", 0xCB}, {"Igrave", 0xCC},
    {"Iacute", 0xCD}, {"Icirc", 0xCE}, {"Iuml", 0xCF}, {"ETH", 0xD0}, {"Ntilde", 0xD1}, {"Ograve", 0xD2},
    {"Oacute", 0xD3}, {"Ocirc", 0xD4}, {"Otilde", 0xD5}, {"Ouml", 0xD6}, {"times", 0xD7}, {"Oslash", 0xD8},
    {"Ugrave", 0xD9}, {"Uacute", 0xDA}, {"Ucirc", 0xDB}, {"Uuml", 0xDC}, {"Yacute", 0xDD}, {"THORN", 0xDE},
    {"szlig", 0xDF}, {"agrave", 0xE0}, {"aacute", 0xE1}, {"acirc", 0xE2}, {"atilde", 0xE3}, {"auml", 0xE4},
    {"aring", 0xE5}, {"aelig", 0xE6}, {"ccedil", 0xE7}, {"egrave", 0xE8}, {"eacute", 0xE9}, {"ecirc", 0xEA},
    {"euml", 0xEB}, {"igrave", 0xEC}, {"iacute", 0xED}, {"icirc", 0xEE}, {"iuml", 0xEF}, {"eth", 0xF0},
    {"ntilde", 0xF1}, {"ograve", 0xF2}, {"oacute", 0xF3}, {"ocirc", 0xF4}, {"otilde", 0xF5}, {"ouml", 0xF6},
    {"divide", 0xF7}, {"oslash", 0xF8}, {"ugrave", 0xF9}, {"uacute", 0xFA}, {"ucirc", 0xFB}, {"uuml", 0xFC},
    {"yacute", 0xFD}, {"thorn", 0xFE}, {"yuml", 0xFF}, {"OElig", 0x152}, {"oelig", 0x153}, {"Scaron", 0x160},
    {"scaron", 0x161}, {"Yuml", 0x178}, {"fnof", 0x192}, {"circ", 0x2C6}, {"tilde", 0x2DC}, {"Alpha", 0x391},
    {"Beta", 0x392}, {"Gamma", 0x393}, {"Delta", 0x394}, {"Epsilon", 0x395}, {"Zeta", 0x396}, {"Eta", 0x397},
    {"Theta", 0x398}, {"Iota", 0x399}, {"Kappa", 0x39A}, {"Lambda", 0x39B}, {"Mu", 0x39C}, {"Nu", 0x39D},
    {"Xi", 0x39E}, {"Omicron", 0x39F}, {"Pi", 0x3A0}, {"Rho", 0x3A1}, {"Sigma", 0x3A3}, {"Tau", 0x3A4},
    {"Upsilon", 0x3A5}, {"Phi", 0x3A6}, {"Chi", 0x3A7}, {"Psi", 0x3A8}, {"Omega", 0x3A9}, {"alpha", 0x3B1},
    {"beta", 0x3B2}, {"gamma", 0x3B3}, {"delta", 0x3B4}, {"epsilon", 0x3B5}, {"zeta", 0x3B6}, {"eta", 0x3B7},
    {"theta", 0x3B8}, {"iota", 0x3B9}, {"kappa", 0x3BA}, {"lambda", 0x3BB}, {"mu", 0x3BC}, {"nu", 0x3BD},
    {"xi", 0x3BE}, {"omicron", 0x3BF}, {"pi", 0x3C0}, {"rho", 0x3C1}, {"sigmaf", 0x3C2}, {"sigma", 0x3C3},
    {"tau", 0x3C4}, {"upsilon", 0x3C5}, {"phi", 0x3C6}, {"chi", 0x3C7}, {"psi", 0x3C8}, {"omega", 0x3C9},
    {"thetasym", 0x3D1}, {"upsih", 0x3D2}, {"piv", 0x3D6}, {"ensp", 0x2002}, {"emsp", 0x2003}, {"thinsp", 0x2009},
    {"zwnj", 0x200C}, {"zwj", 0x200D}, {"lrm", 0x200E}, {"rlm", 0x200F}, {"ndash", 0x2013}, {"mdash", 0x2014},
    {"lsquo", 0x2018}, {"rsquo", 0x2019}, {"sbquo", 0x201A}, {"ldquo", 0x201C}, {"rdquo", 0x201D}, {"bdquo", 0x201E},
    {"dagger", 0x2020}, {"Dagger", 0x2021}, {"bull", 0x2022}, {"hellip", 0x2026}, {"permil", 0x2030},
    {"prime", 0x2032}, {"Prime", 0x2033}, {"lsaquo", 0x2039}, {"rsaquo", 0x203A}, {"oline", 0x203E},
    {"frasl", 0x2044}, {"euro", 0x20AC}, {"image", 0x2111}, {"weierp", 0x2118}, {"real", 0x211C}, {"trade", 0x2122},
    {"alefsym", 0x2135}, {"larr", 0x2190}, {"uarr", 0x2191}, {"rarr", 0x2192}, {"darr", 0x2193}, {"harr", 0x2194},
    {"crarr", 0x21B5}, {"lArr", 0x21D0}, {"uArr", 0x21D1}, {"rArr", 0x21D2}, {"dArr", 0x21D3}, {"hArr", 0x21D4},
    {"forall", 0x2200}, {"part", 0x2202}, {"exist", 0x2203}, {"empty", 0x2205}, {"nabla", 0x2207}, {"isin", 0x2208},
    {"notin", 0x2209}, {"ni", 0x220B}, {"prod", 0x220F}, {"sum", 0x2211}, {"minus", 0x2212}, {"lowast", 0x2217},
    {"radic", 0x221A}, {"prop", 0x221D}, {"infin", 0x221E}, {"ang", 0x2220}, {"and", 0x2227}, {"or", 0x2228},
    {"cap", 0x2229}, {"cup", 0x222A}, {"int", 0x222B}, {"there4", 0x2234}, {"sim", 0x223C}, {"cong", 0x2245},
    {"asymp", 0x2248}, {"ne", 0x2260}, {"equiv", 0x2261}, {"le", 0x2264}, {"ge", 0x2265}, {"sub", 0x2282},
    {"sup", 0x2283}, {"nsub", 0x2284}, {"sube", 0x2286}, {"supe", 0x2287}, {"oplus", 0x2295}, {"otimes", 0x2297},
    {"perp", 0x22A5}, {"sdot", 0x22C5}, {"lceil", 0x2308}, {"rceil", 0x2309}, {"lfloor", 0x230A}, {"rfloor", 0x230B},
    {"lang", 0x2329}, {"rang", 0x232A}, {"loz", 0x25CA}, {"spades", 0x2660}, {"clubs", 0x2663}, {"hearts", 0x2665},
    {"diams", 0x2666},
};

// The character a named reference stands for; 0 when it names none. HTML's names tell case
// ("&Eacute;", "&eacute;"); XML's five and "&nbsp;" are taken in any case, as they always were.
char16_t namedCharacter(const QString& name)
{
    // The lookup table is built once, on first use, from the table above.
    static const QHash<QString, char16_t> byName = [] {
        QHash<QString, char16_t> names;
        for (const namedReference& r : kNamedReferences)
            names.insert(QString::fromLatin1(r.name), r.code);
        return names;
    }();
    const auto it = byName.constFind(name);
    if (it != byName.constEnd())
        return it.value();
    // An exact match is tried first; only these six names are then tried lowered, so "AMP" gives
    // "&" while "EACUTE" gives 0.
    static const QStringList anyCase = {"amp", "lt", "gt", "quot", "apos", "nbsp"};
    const QString lower = name.toLower();
    return anyCase.contains(lower) ? byName.value(lower) : char16_t(0);
}
} // namespace

QString xmlText(const QString& raw)
{
    // Plain text (most values) needs only its blanks at both ends taken off.
    if (!raw.contains(u'&') && !raw.contains(u"<![CDATA[") && !raw.contains(u'\r') && !raw.contains(u'\n') &&
        !raw.contains(u'\t'))
        return raw.trimmed();
    QString out;
    out.reserve(raw.size());
    qsizetype i = 0;
    while (i < raw.size()) {
        // A CDATA section's content is copied as it is, with no references replaced. The number 9
        // is the length of "<![CDATA[", and an unclosed section runs to the end.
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
            // A reference needs a name, and its ";" must fall within 12 characters of the "&";
            // otherwise the "&" is kept as written.
            if (semi > i + 1 && semi - i <= 12) {
                const QString ref = raw.mid(i + 1, semi - i - 1);
                QString text;
                if (ref.startsWith(u'#')) {
                    bool ok = false;
                    // "#x41" is read as hex and "#65" as decimal, and both give "A". Zero, numbers
                    // above 0x10FFFF and surrogate codes are left as written.
                    const uint code = ref.size() > 1 && (ref[1] == u'x' || ref[1] == u'X') ? ref.mid(2).toUInt(&ok, 16)
                                                                                              : ref.mid(1).toUInt(&ok, 10);
                    if (ok && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
                        // One character as itself: the string form of a single U+FEFF would
                        // take it for a byte order mark and give nothing.
                        text = QStringView(QChar::fromUcs4(char32_t(code))).toString();
                    }
                } else if (const char16_t code = namedCharacter(ref)) {
                    text = QString(QChar(code));
                }
                // An unknown name or an unusable number leaves the "&" in the text, and scanning
                // goes on with the character after it.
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
    return detail::foldLineBreaks(out);
}

}

namespace rssMan {
namespace detail {

// Blanks before a break are removed and blanks after it are skipped, and one blank is written only
// before the next other character: "a  \r\n\r\n  b" gives "a b". A break at the very end leaves
// nothing.
QString foldLineBreaks(const QString& out)
{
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

QString windowsCodes(QString text)
{
    // Only characters from 0x80 to 0x9F are replaced, each taken as one byte and read with
    // textfile::fromAnsi, whose first character is kept.
    const auto c1 = [](QChar c) { return c.unicode() >= 0x80 && c.unicode() < 0xA0; };
    const qsizetype first = std::find_if(text.cbegin(), text.cend(), c1) - text.cbegin();
    if (first == text.size())
        return text; // (most texts: not copied)
    for (qsizetype i = first; i < text.size(); ++i)
        if (c1(text[i]))
            text[i] = textfile::fromAnsi(QByteArray(1, static_cast<char>(text[i].unicode())))[0];
    return text;
}

QString utf8Where(const QString& text)
{
    // Text with any character above 0xFF cannot be bytes held one per character, and text with
    // nothing from 0x80 up has nothing to repair. Only the rest is read again as UTF-8, and only
    // when its bytes are valid UTF-8: "Ã©" (0xC3 0xA9) gives "é".
    bool high = false;
    for (const QChar c : text) {
        if (c.unicode() > 0xFF)
            return text;
        high = high || c.unicode() >= 0x80;
    }
    if (!high)
        return text;
    const QByteArray bytes = text.toLatin1();
    return bytes.isValidUtf8() ? QString::fromUtf8(bytes) : text;
}

QString valueText(const QString& raw)
{
    // References are replaced first. The UTF-8 repair must come before windowsCodes, which would
    // turn bytes such as the 0x80 and 0x99 of "’" (0xE2 0x80 0x99) into characters above 0xFF,
    // after which utf8Where would leave the text alone.
    QString text = xmlText(raw);
    // A text in ASCII (most) is as it is.
    if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; }))
        return text;
    return windowsCodes(utf8Where(text));
}

QString textConstructValue(const QString& raw, QStringView tag)
{
    // A tag with no "=" has no attributes, so its value is read as plain text.
    if (!tag.contains(u'='))
        return valueText(raw);
    const QHash<QString, QString> a = tagAttributes(tag.toString());
    const QString type = a.value("type").trimmed().toLower();
    if (type == u"xhtml") {
        // The XHTML markup inside its div, which is no part of it, as written.
        QString inner = raw.trimmed();
        // Only a div that holds all of it goes (not those of "<div>a</div><div>b</div>").
        qsizetype depth = 0;
        for (qsizetype pos = 0; pos < inner.size();) {
            const qsizetype lt = inner.indexOf(u'<', pos);
            // Scanning stops when text comes before a tag outside any div, for example when the
            // content does not open with a tag.
            if (lt < 0 || (depth == 0 && lt > 0))
                break;
            const qsizetype end = tagEnd(inner, lt);
            const QStringView name = tagName(QStringView(inner).mid(lt, end - lt));
            // A self-closing <div/> opens nothing.
            if (name.compare(u"div", Qt::CaseInsensitive) == 0 && !QStringView(inner).first(end).endsWith(u"/>")) {
                ++depth;
            } else if (name.compare(u"/div", Qt::CaseInsensitive) == 0 && --depth == 0) {
                // The outer div is removed only when its closing tag ends the text:
                // "<div><p>x</p></div>" gives "<p>x</p>", while "<div>a</div><div>b</div>" is kept
                // whole.
                if (end == inner.size()) {
                    const qsizetype start = tagEnd(inner, 0);
                    inner = inner.mid(start, lt - start);
                }
                break;
            }
            // The scan moves at least one character forward each time, so the loop always ends.
            pos = std::max(end, lt + 1);
        }
        // The markup is not decoded: only its line breaks are folded and its characters repaired.
        return windowsCodes(utf8Where(foldLineBreaks(inner)));
    }
    // Base64: said so (Atom 0.3), or a type of no text (Atom 1.0's "application/octet-stream").
    const bool base64 = a.value("mode").trimmed().compare(u"base64", Qt::CaseInsensitive) == 0 ||
                        (!type.isEmpty() && type != u"text" && type != u"html" && type != u"plain" &&
                         !type.startsWith(u"text/") && !type.endsWith(u"xml"));
    if (base64) {
        // Blanks are removed before a strict decode. A failed decode, or a result that is not
        // valid UTF-8, falls through to the plain text.
        QByteArray code = xmlText(raw).toLatin1();
        code.removeIf([](char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; });
        const auto decoded = QByteArray::fromBase64Encoding(code, QByteArray::AbortOnBase64DecodingErrors);
        if (decoded && decoded.decoded.isValidUtf8())
            return windowsCodes(utf8Where(QString::fromUtf8(decoded.decoded).trimmed()));
    }
    return valueText(raw);
}

} // namespace detail
} // namespace rssMan
