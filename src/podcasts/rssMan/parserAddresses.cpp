// The feed parser's addresses: where a reply came from, relative addresses of the reply read against it, and addresses of files of a known type.
#include "podcasts/rssMan/feedParser.h"
#include <QStringList>
#include <QUrl>

namespace rssMan {
namespace detail {

namespace {

// A path without its "." and ".." segments ("/a/b/../c/./d" is "/a/c/d").
QString withoutDotSegments(const QString& path)
{
    // The leading "/" gives an empty first segment, which the loop starts past. A trailing "." or
    // ".." adds an empty segment so that the result keeps its closing slash: "/a/b/.." splits into
    // "", "a", "b" and "..", which leaves "a" and "" and gives "/a/". A ".." at the top removes
    // nothing, so "/../x" gives "/x".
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

}

replyBase replyBaseOf(const QString& address)
{
    replyBase parts;
    const QUrl base(address, QUrl::StrictMode);
    // Only an absolute address with a host gives a base. Otherwise all parts stay empty, and
    // absolute() then returns every address unchanged.
    if (base.isValid() && !base.isRelative() && !base.host().isEmpty()) {
        parts.origin = base.toString(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment |
                                     QUrl::RemoveUserInfo | QUrl::FullyEncoded);
        parts.path = base.path(QUrl::FullyEncoded);
        if (!parts.path.startsWith(u'/'))
            parts.path.prepend(u'/');
        if (base.hasQuery())
            parts.query = u'?' + base.query(QUrl::FullyEncoded);
    }
    return parts;
}

QString absolute(const replyBase& base, const QString& address)
{
    if (address.isEmpty() || base.origin.isEmpty())
        return address;
    const qsizetype colon = address.indexOf(u':');
    const qsizetype slash = address.indexOf(u'/');
    // A scheme is ASCII letters, digits, "+", "-" and "." before a colon that comes before any
    // slash, so "a/b:c" is treated as relative.
    if (colon > 0 && (slash < 0 || colon < slash) && address[0].isLetter() && address[0].unicode() < 128 &&
        std::all_of(address.begin(), address.begin() + colon, [](QChar c) {
            return c.unicode() < 128 && (c.isLetterOrNumber() || c == u'+' || c == u'-' || c == u'.');
        }))
        return address; // "http:", "ftp:", "mailto:"…
    if (address.startsWith(u"//"))
        return base.origin.left(base.origin.indexOf(u':') + 1) + address;
    qsizetype cut = address.indexOf(u'?');
    const qsizetype hash = address.indexOf(u'#');
    if (cut < 0 || (hash >= 0 && hash < cut))
        cut = hash;
    const QString path = cut < 0 ? address : address.left(cut);
    const QString rest = cut < 0 ? QString() : address.mid(cut);
    if (path.isEmpty())
        return base.origin + base.path + (rest.startsWith(u'#') ? base.query : QString()) + rest;
    if (path.startsWith(u'/'))
        return base.origin + withoutDotSegments(path) + rest;
    // The address is resolved against the base's directory: base path "/feeds/a.xml" with
    // "../img/p.mp3" gives "/img/p.mp3".
    return base.origin + withoutDotSegments(base.path.left(base.path.lastIndexOf(u'/') + 1) + path) + rest;
}

} // namespace detail

bool isMediaAddress(const QString& address) { return detail::namesFileOfType(address, toolBox::isMusicFileType); }

}
