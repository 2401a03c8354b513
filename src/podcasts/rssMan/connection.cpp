// The connection of a feed's fetch: the socket and its events, the request, the reply gathered up to the cap, and its end: a redirect followed, an error status, or the content handed to the parser.
#include "podcasts/rssMan/rssManState.h"
#include "core/mainModule.h"
#include "core/toolBox.h"
#include "platform/Application.h"
#include "platform/Winsock.h"
#include "platform/events.h"
#include "platform/runtime.h"
#include "platform/textfile.h"
#include <QElapsedTimer>
#include <QUrl>
#include <algorithm>
#include <utility>

namespace rssMan {
namespace detail {

replyReader g_reader;

namespace {

// How long the fetch, the reader and the link scan work on before they let the window answer
// again.
constexpr qint64 kBusySlice = 20; // ms

// Time since the window last answered, as far as the fetch and the parser know: restarted
// whenever the message loop hands them an event, and whenever they let it run.
QElapsedTimer g_busy;

}

void answered() { g_busy.restart(); }

void answerWhenDue()
{
    // Due by the fetch's own clock or by the window's (the time since the loop last ran, which
    // tests may have find a turn due at every look).
    if (g_busy.isValid() && g_busy.elapsed() < kBusySlice && msSinceEvents() < kBusySlice)
        return;
    doEvents();
    g_busy.restart();
}

namespace {

// Takes bytes of the current connection into its reply, up to the cap. True when the cap was
// reached (the rest is not read).
bool gatherReply(QByteArrayView bytes)
{
    const qint64 room = kMaxReplyBytes - g_reader.received();
    g_reader.add(bytes.first(std::clamp<qint64>(room, 0, bytes.size())));
    return bytes.size() > room;
}

// The current fetch failed: the cause goes to the log, and the light turns red; the fetch ends as
// failed, and the status line tells why in the user's words (the first reason, when there are more).
void failFetch(const QString& cause, const QString& reason)
{
    mainModule::debugLog(cause, true);
    g_fetchFailed = true;
    if (g_fetchProblem.isEmpty())
        g_fetchProblem = reason;
    drawFeedStatusLight("red");
}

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

namespace {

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

}

// Ends the current connection and reads what it brought: the reply's content goes to the parser
// and its entries into the list, or the fetch follows where it redirects. A reply that ended before its announced length or its last
// chunk is a failed fetch (the items read whole stay), unless it was the program that stopped
// reading it at the cap (capped).
void finishReply(bool capped)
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
            failFetch("netRSS Error: [" + g_target.url + "] closed the connection without sending a reply",
                      "the server closed the connection without a reply");
        return;
    }
    const httpReply& r = reader.reply();
    if (!r.headComplete) {
        readReplyIntoList(reader.headless(), targetAddress());
        return;
    }
    // The server's own status line, as it wrote it, for the log.
    const QString statusLine =
        toolBox::escapeControls(QString::fromLatin1(r.head.split('\n').first().trimmed().left(200)));
    const QString failed = "netRSS Error: [" + g_target.url + "] ";
    // The status as the user reads it: "the server answered 404 Not Found".
    const QString answered = "the server answered " + statusLine.section(u' ', 1);
    if (r.status == 301 || r.status == 302 || r.status == 303 || r.status == 307 || r.status == 308) {
        // A redirect that is not followed leaves nothing to read: the page that says so is no feed.
        const QString location = toolBox::escapeControls(r.location.left(2048));
        if (r.location.isEmpty())
            failFetch(failed + "answered " + statusLine + " without an address to go to",
                      answered + " without an address to go to");
        else if (g_redirects >= kMaxRedirects)
            failFetch(failed + "answered " + statusLine + " after more than " + rt::str(kMaxRedirects) +
                          " redirects, the last to [" + location + "]; it is not followed",
                      "it was redirected more than " + rt::str(kMaxRedirects) + " times");
        else if (!followRedirect(r.location))
            failFetch(failed + "answered " + statusLine + " to [" + location +
                          "], which is not a web address; it is not followed",
                      "it was redirected to " + location.left(200) + ", which is not a web address");
        return;
    }
    if (r.status >= 400) {
        failFetch(failed + "answered " + statusLine + "; nothing was read", answered);
        return;
    }
    if (!r.encoding.isEmpty()) {
        // A body packed in a way the program does not unpack reads as noise, not as an empty feed.
        failFetch("netRSS Error: the reply of [" + g_target.url + "] is in an encoding that was not asked for (" +
                      toolBox::escapeControls(r.encoding.left(200)) + "); it cannot be read",
                  "the reply is packed as " + toolBox::escapeControls(r.encoding.left(100)) + ", which cannot be read");
        return;
    }
    if (!r.unpackError.isEmpty()) {
        // Packed content that is damaged, or larger unpacked than any reply kept, is not read at all.
        failFetch(failed + "the reply's gzip data " + r.unpackError + "; it is not read",
                  "the reply's gzip data " + r.unpackError.section(QStringLiteral(" ("), 0, 0));
        return;
    }
    readReplyIntoList(r.body, targetAddress(), r.charset);
    if (!r.complete && !capped && (r.length >= 0 || r.chunked))
        failFetch(failed + "the reply was cut off after " + QString::number(r.contentBytes) +
                      (r.chunked ? " bytes, before its last chunk" : " of " + QString::number(r.length) + " bytes"),
                  "the reply was cut off");
    else if (r.packed && !r.packedWhole && !capped)
        failFetch(failed + "the reply was cut off before the end of its gzip data", "the reply was cut off");
}

namespace {
// A reply's end that waits for a step to end, and whether the program stopped reading it at the cap.
bool g_finishOwed = false;
bool g_owedCapped = false;
}

void finishReplyWhenFree(bool capped)
{
    if (!Application::userInputRefused()) {
        finishReply(capped);
        return;
    }
    g_finishOwed = true;
    g_owedCapped = g_owedCapped || capped;
}

void finishOwedReply()
{
    if (!g_finishOwed)
        return;
    g_finishOwed = false;
    finishReply(std::exchange(g_owedCapped, false));
}

} // namespace detail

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
    g_finishOwed = g_owedCapped = false;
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
        finishReplyWhenFree(true);
        return;
    }
    // A server that keeps the connection open has sent all once its announced length or its
    // last chunk is in; packed content that cannot be read is not waited for further.
    if (g_reader.reply().complete || !g_reader.reply().unpackError.isEmpty())
        finishReplyWhenFree();
}

void netRSS_Close()
{
    answered();
    // Bytes still waiting when the server closed belong to the reply.
    if (!g_replyRead)
        gatherReply(netRSS()->GetData(kMaxReplyBytes + 1 - g_reader.received()));
    finishReplyWhenFree();
}

void netRSS_Error(int number, const QString& description)
{
    failFetch("netRSS Error: " + rt::str(number) + " : " + description,
              "the connection failed (" + toolBox::escapeControls(description.left(200)) + ")");
}

}
