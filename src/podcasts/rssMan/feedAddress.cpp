// A feed's address: which addresses are fetched, and the split of one into protocol, server, port and the request's target.
#include "podcasts/rssMan/rssManState.h"
#include "core/mainModule.h"
#include "core/toolBox.h"
#include "platform/runtime.h"
#include "podcasts/clsRssFile.h"
#include <QUrl>
#include <algorithm>

namespace rssMan {

bool isFeedAddress(const QString& address)
{
    // An address holding a control character (a line break, a tab) is no web address: it would
    // change the request it is put into.
    const QString a = address.trimmed();
    return !toolBox::hasControls(a) && (clsRssFile::isWebAddress(a) || a.left(7).toLower() == u"feed://");
}

bool detail::isAscii(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

namespace {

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

}
