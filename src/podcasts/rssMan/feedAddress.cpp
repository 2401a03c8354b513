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

int detail::portNumber(const QString& text)
{
    if (text.isEmpty() || text.size() > 20 ||
        !std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return 0;
    const qint64 port = text.toLongLong();
    return port >= 1 && port <= 65535 ? static_cast<int>(port) : 0;
}

bool detail::refusedPort(int n)
{
    const rssFeed& f = g_feeds[static_cast<size_t>(n)];
    if (portNumber(f.port) > 0)
        return false;
    const QString port = toolBox::escapeControls(f.port.left(30));
    mainModule::logError("rssMan.processFeed", "the port " + port + " of [" + f.url + "] is no port (1 to 65535); "
                                               "the feed is not fetched");
    g_fetchProblem = "the port " + port + " in its address is no port (1 to 65535)";
    mainModule::setStatus("The feed could not be fetched: " + g_fetchProblem + ".", false);
    drawFeedStatusLight("red");
    return true;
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
    // The port follows the first ":" of the host part, or the "]" of a bracketed address.
    const qsizetype colon = host.indexOf(u':', host.startsWith(u'[') ? std::max<qsizetype>(host.indexOf(u']'), 0) : 0);
    // A port after the host is taken as written ("8080", "00080" as 80); one that names no port
    // (0, past 65535, not all digits) is kept as written, and the fetch refuses it: the default
    // port would be another server. An empty one is the default.
    if (colon >= 0 && colon + 1 < host.size()) {
        const int port = portNumber(host.mid(colon + 1));
        f.port = port > 0 ? QString::number(port) : host.mid(colon + 1);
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
