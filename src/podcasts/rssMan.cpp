#include "podcasts/rssMan.h"
#include "core/MD5.h"
#include "core/frmSettings.h"
#include "core/listView.h"
#include "core/mainModule.h"
#include "core/toolBox.h"
#include "mainwindow/frmImages.h"
#include "mainwindow/frmMain.h"
#include "library/libraryMan.h"
#include "mainwindow/listman.h"
#include "mixdisc/mixDiscMan.h"
#include "platform/Winsock.h"
#include "platform/appPath.h"
#include "platform/dialogs.h"
#include "platform/events.h"
#include "platform/fs.h"
#include "platform/registry.h"
#include "platform/runtime.h"
#include "platform/shell.h"
#include "platform/textfile.h"
#include "platform/ui.h"
#include "players/mp3man.h"
#include "playlist/playlistMan.h"
#include "podcasts/frmManageRssFeeds.h"
#include "podcasts/frmRSSDownload.h"
#include "podcasts/frmRSSFeedDetails.h"
#include "song/song.h"
#include <QElapsedTimer>
#include <QPainter>
#include <QSet>
#include <QSignalBlocker>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

namespace rssMan {
namespace {

using filePtr = std::shared_ptr<clsRssFile>;

std::vector<filePtr> g_files{std::make_shared<clsRssFile>()}; // slot 0 is the spare
QVector<int> g_view;                                          // 1-based positions kept 0-based here
std::vector<rssFeed> g_feeds(1);                              // slot 0 unused
bool g_dirty = false;
QString g_feedsListFile;
int g_currentFeed = 0;
bool g_playing = false;
double g_playPos = 0;
QString g_playingID;
QStringList g_seen;
int g_seenLoaded = 0; // how many of g_seen came from "rss.old" (they come first)
QString g_light;

Winsock* g_net = nullptr;
QByteArray g_reply;
bool g_replyRead = false;

constexpr int kSeenReadLimit = 5000;
constexpr int kSeenWriteLimit = 5001;
const QString kFeedsFilter = QStringLiteral("RSS Feed List (*.RFL)|*.rfl|All Files (*.*)|*.*");

int fileCount() { return static_cast<int>(g_files.size()) - 1; }
int feedCount() { return static_cast<int>(g_feeds.size()) - 1; }
bool validFile(double n) { return n >= 1 && n <= fileCount() && n == std::floor(n); }
clsRssFile& item(double n) { return *g_files[static_cast<size_t>(n)]; }
void renumber()
{
    for (int i = 1; i <= fileCount(); ++i)
        g_files[static_cast<size_t>(i)]->Num(i);
}

void emptyFiles()
{
    g_files.resize(1);
    g_files[0] = std::make_shared<clsRssFile>();
}

// The MD5 digest of a seen key. The digest routine takes at most 32767 characters; a longer
// key (a feed's runaway title) is digested by its first 32767.
QString digest(const QString& key)
{
    MD5 md;
    try {
        return md.DigestStrToHexStr(key);
    } catch (const std::overflow_error&) {
        MD5 again;
        return again.DigestStrToHexStr(key.left(32767));
    }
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

// The value of a simple tag: the text after it up to its first "</", or, without one, the
// text less its last character.
QString tagValue(const QString& rest)
{
    const qsizetype end = rest.indexOf(u"</");
    if (end >= 0)
        return rest.left(end);
    return rest.left(std::max<qsizetype>(0, rest.size() - 1));
}

void handleLine(QString L, clsRssFile& scratch)
{
    L = stripBeforeTag(L);
    if (L.isEmpty())
        return;
    auto opens = [&L](QStringView tag) { return L.startsWith(tag, Qt::CaseInsensitive); };
    if (opens(u"<author>")) {
        L = tagValue(L.mid(8));
        scratch.author(L);
    }
    if (opens(u"<title>")) {
        L = tagValue(L.mid(7));
        scratch.title(L);
    }
    if (opens(u"<pubdate>")) {
        L = tagValue(L.mid(9));
        scratch.DateTime(L);
    }
    if (opens(u"<link>")) {
        L = tagValue(L.mid(6));
        scratch.url(L);
    }
    if (opens(u"<enclosure")) {
        L = L.mid(10);
        const QString lower = L.toLower();
        const qsizetype p = lower.indexOf(u"url=");
        if (p >= 0) {
            const qsizetype start = p + 5;
            const qsizetype close = L.indexOf(u'"', p + 6);
            const qsizetype end = close >= 0 ? close : L.size() - 1;
            scratch.url(end > start ? L.mid(start, end - start) : QString());
        }
        const qsizetype q = lower.indexOf(u"length=");
        if (q >= 0)
            scratch.fileSize(rt::val(L.mid(q + 8)));
    }
    if (L.trimmed().startsWith(u"</item>", Qt::CaseInsensitive)) {
        if (toolBox::isMusicFileType(toolBox::getFileExtension(scratch.url()))) {
            auto added = std::make_shared<clsRssFile>();
            added->cloneSelf(scratch);
            g_files.push_back(added);
            added->init(fileCount());
            added->RssUrl(g_currentFeed >= 1 && g_currentFeed <= feedCount()
                              ? g_feeds[static_cast<size_t>(g_currentFeed)].url
                              : QString());
            scratch.clearAllFields();
        }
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

// Gathers the bytes waiting at the socket into the reply, up to the cap. True when the cap
// was reached (the rest is not read).
bool gatherReply(const QByteArray& bytes)
{
    const qint64 room = kMaxReplyBytes - g_reply.size();
    if (bytes.size() <= room) {
        g_reply += bytes;
        return false;
    }
    g_reply += bytes.left(std::max<qint64>(0, room));
    return true;
}

void finishReply()
{
    g_net->Close();
    if (g_replyRead)
        return;
    mainModule::debugLog(" -> Disconnected");
    g_replyRead = true;
    const QByteArray bytes = g_reply;
    g_reply.clear();
    parseFeedData(textfile::decode(bytes));
}

void handToList(int targetMode, song& s)
{
    switch (targetMode) {
    case 0:
        libraryMan::addSongObject(s, QString());
        break;
    case 1:
        mp3man::addSong(s, QString(), false);
        break;
    case 2:
        mixDiscMan::addSong(s, QString(), false);
        break;
    case 3:
        playlistMan::addSong(s, QString(), false);
        break;
    default:
        break; // the RSS list itself: the item has only been downloaded
    }
}

}

// ---- State

int getFileCount() { return fileCount(); }
clsRssFile* fileAt(int n) { return validFile(n) ? &item(n) : nullptr; }
int getFeedCount() { return feedCount(); }
rssFeed* feedAt(int n) { return n >= 1 && n <= feedCount() ? &g_feeds[static_cast<size_t>(n)] : nullptr; }
QVector<int> viewOrder() { return g_view; }
int getCurrentFeed() { return g_currentFeed; }

void reset()
{
    emptyFiles();
    g_view.clear();
    g_feeds.resize(1);
    g_dirty = false;
    g_feedsListFile.clear();
    g_currentFeed = 0;
    g_playing = false;
    g_playPos = 0;
    g_playingID.clear();
    g_seen.clear();
    g_seenLoaded = 0;
    g_light.clear();
    if (g_net)
        g_net->Close();
    g_reply.clear();
    g_replyRead = false;
}

// ---- Feeds list and its file

void setDirty(bool b)
{
    g_dirty = b;
    if (listman::getMode() == 4) {
        frmMain* f = frmMain::get();
        f->pbSubMenu[2]->setPicture(frmImages::get()->imgButton[b ? 1 : 0]);
        toolBox::printCentered(f->pbSubMenu[2], "Save Feed List");
    }
}

bool isDirty() { return g_dirty; }
QString getFeedsListFile() { return g_feedsListFile; }

void askAddFeed()
{
    const QString answer = dialogs::inputBox("Enter the URL of the .xml file", "Add RSS Feed", "http://");
    if (!answer.isEmpty() && answer.toLower() != u"http://")
        addFeed(answer);
}

void addFeed(const QString& address)
{
    listman::switchMode(4);
    QString a = address;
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

QVector<rssFeed> readFeedsListText(const QStringList& lines)
{
    QVector<rssFeed> feeds;
    // Key lines count only inside a record: in a damaged file, the lines of a record that lost
    // its "<feed>" line never overwrite the record before it.
    bool open = false;
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.left(6).toLower() == u"<feed>") {
            feeds.push_back(rssFeed());
            open = true;
        } else if (line.startsWith(u"</")) {
            open = false;
        }
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0 || !open)
            continue;
        const QString key = line.left(colon).toLower();
        const QString value = line.mid(colon + 1);
        rssFeed& f = feeds.last();
        if (key == u"url")
            f.url = value;
        else if (key == u"server")
            f.server = value;
        else if (key == u"port")
            f.port = value;
        else if (key == u"protocol") {
            bool overflow = false;
            const qint32 v = rt::cLng(rt::val(value), &overflow);
            f.protocol = overflow ? 0 : v;
        } else if (key == u"getrequest")
            f.getRequest = value;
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
    if (!textfile::writeLines(g_feedsListFile, feedsListText(feeds))) {
        dialogs::msgBox("Error while saving RSS Feeds list: \r\n75 - Path/File access error [" + g_feedsListFile + "]",
                        dialogs::vbOKOnly);
        return;
    }
    setDirty(false);
}

void saveFeedsListAs()
{
    const QString chosen = dialogs::getSaveFileName("Save Feeds List", kFeedsFilter);
    if (chosen.isEmpty())
        return;
    g_feedsListFile = chosen;
    saveFeedsList();
}

void newFeedsList()
{
    g_feeds.resize(1);
    emptyFiles();
    listman::refreshList();
}

void openFeedsList(QString p)
{
    bool appending = false;
    if (feedCount() > 0 || fileCount() > 0) {
        const int answer = dialogs::msgBox(
            "Append contents of the file you're about to open to what's already on the list?\r\n"
            "Yes    = Load contents of file in addition to what's already listed.\r\n"
            "No     = Clear existing list and load contents of file.\r\n"
            "Cancel = Do nothing.",
            dialogs::vbYesNoCancel);
        if (answer == dialogs::vbCancel)
            return;
        if (answer == dialogs::vbNo)
            newFeedsList();
        else
            appending = true;
    }
    if (p.isEmpty()) {
        const QString chosen = dialogs::getOpenFileName("Open Feeds List", kFeedsFilter);
        if (chosen.isEmpty())
            return;
        p = chosen;
        if (!appending || g_feedsListFile.isEmpty())
            g_feedsListFile = chosen;
    }
    if (g_feedsListFile.isEmpty())
        g_feedsListFile = p;
    if (p.isEmpty())
        return;
    QStringList lines;
    const fs::ReadResult read = textfile::readLines(p, lines, fs::cap::kMedium);
    if (!read) {
        if (read.tooLarge())
            mainModule::logError("rssMan.openFeedsList", read.refusal(p));
        return;
    }
    for (const rssFeed& f : readFeedsListText(lines))
        g_feeds.push_back(f);
    refreshAllFeeds();
    setDirty(appending);
}

void loadLastFeedsList()
{
    if (fileCount() != 0)
        return;
    const QString last = registry::getSetting("velloquin", "rss", "feedsList", QString());
    if (!last.isEmpty())
        openFeedsList(last);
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
    f.protocol = f.url.left(3).toLower() == u"ftp" ? 1 : 0;
    const qsizetype slashes = f.url.indexOf(u"//");
    const QString rest = slashes >= 0 ? f.url.mid(slashes + 2) : f.url;
    f.port = f.protocol == 1 ? "21" : "80";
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
    if (slash >= 0)
        f.getRequest = rest.mid(slash);
    if (f.getRequest.isEmpty())
        f.getRequest = "/";
}

void processFeed(int n)
{
    if (n < 1 || n > feedCount()) {
        mainModule::debugLog("Error in rssMan.processFeed() : feedNum (" + rt::str(n) + ") is invalid.", true);
        return;
    }
    parseURLforStuff(n);
    drawFeedStatusLight("yellow");
    mainModule::setStatus("Downloading rss feed...", false);
    Winsock* s = netRSS();
    // An earlier connection is left to finish, for at most a minute of real time.
    QElapsedTimer waited;
    waited.start();
    while (s->State() == Winsock::sckConnected && waited.elapsed() < 60000)
        doEvents();
    s->Close();
    showFeedStatus(n, "Connecting");
    const rssFeed& f = g_feeds[static_cast<size_t>(n)];
    s->RemoteHost = f.server;
    s->RemotePort = static_cast<int>(rt::val(f.port));
    mainModule::debugLog("Connecting to " + f.server + " port " + f.port);
    g_currentFeed = n;
    s->Connect();
    double mark = rt::round(rt::timer());
    for (;;) {
        if (n > feedCount())
            break; // the feed was removed meanwhile
        rssFeed& feed = g_feeds[static_cast<size_t>(n)];
        double elapsed = rt::timer() - mark;
        if (elapsed < -1)
            elapsed += 86400; // past midnight
        if (std::floor(elapsed) > 0) {
            mark = rt::round(rt::timer());
            ++feed.secondsWaited;
            showFeedStatus(n, stateText(s->State()));
        }
        if (feed.secondsWaited > 60 || feed.cancel || s->State() == Winsock::sckClosed)
            break;
        doEvents();
    }
    drawFeedStatusLight("green");
    mainModule::setStatus("Done updating RSS feeds", false);
}

void showFeedStatus(int n, const QString& status)
{
    if (!frmRSSDownload::exists() || !frmRSSDownload::get()->isVisible() || n < 1 || n > feedCount())
        return;
    FlexGrid* grid = frmRSSDownload::get()->grid;
    if (n >= grid->rows())
        return;
    grid->setTextMatrix(n, 2, status);
    grid->setTextMatrix(n, 3, rt::str(60 - g_feeds[static_cast<size_t>(n)].secondsWaited));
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
    emptyFiles();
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
    for (int i = 1; i <= feedCount(); ++i)
        processFeed(i);
    if (frmRSSDownload::exists())
        frmRSSDownload::get()->hide();
}

QByteArray feedRequest(const QString& getRequest, const QString& server)
{
    const QString text = "GET " + getRequest + " HTTP/1.1\r\n" + "Host: " + server + "\r\n" +
                         "User-Agent: Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.9.0.3) Gecko/2008092417 "
                         "Firefox/3.0.3\r\n"
                         "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\r\n"
                         "Accept-Language: en-us,en;q=0.5\r\n"
                         "Accept-Charset: ISO-8859-1,utf-8;q=0.7,*;q=0.7\r\n"
                         "Keep-Alive: 300\r\n"
                         "Connection: keep-alive\r\n"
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
    g_reply.clear();
    g_replyRead = false;
    mainModule::debugLog("Connecting to RSS feed [" + getCurrentFeedUrl() + "] ...");
    netRSS()->SendData(feedRequest(getCurrentFeedRequest(), getCurrentFeedServer()));
}

void netRSS_DataArrival(qint64 /*bytesTotal*/)
{
    Winsock* s = netRSS();
    QByteArray local;
    for (int i = 0; i < 49 && s->State() == Winsock::sckConnected; ++i) {
        const QByteArray chunk = s->GetData(kMaxReplyBytes + 1 - local.size());
        if (chunk.isEmpty())
            break;
        local += chunk;
        if (local.size() > kMaxReplyBytes)
            break;
    }
    if (gatherReply(local)) {
        mainModule::debugLog("netRSS: the reply is larger than " + rt::str(kMaxReplyBytes / 1048576) +
                                 " MB; the rest is not read",
                             true);
        finishReply();
    }
}

void netRSS_Close()
{
    // Bytes still waiting when the server closed belong to the reply.
    if (!g_replyRead)
        gatherReply(netRSS()->GetData(kMaxReplyBytes + 1 - g_reply.size()));
    finishReply();
}

void netRSS_Error(int number, const QString& description)
{
    mainModule::debugLog("netRSS Error: " + rt::str(number) + " : " + description, true);
    drawFeedStatusLight("red");
}

// ---- Parser

void parseFeedData(const QString& reply)
{
    mainModule::setStatus("Searching RSS feed for usable content...", false);
    clsRssFile scratch;
    QString line;
    for (QChar c : reply) {
        if (c == u'\r' || c == u'\n') {
            handleLine(line, scratch);
            line.clear();
        } else {
            line += c;
        }
    }
    scanHrefLinks(reply);
    mainModule::setStatus("Done", false);
    frmMain::get()->cmdAbort->hide();
    drawFeedStatusLight("green");
    setDirty(true);
    listman::refreshList();
}

QString stripBeforeTag(const QString& line)
{
    const qsizetype lt = line.indexOf(u'<');
    return lt >= 0 ? line.mid(lt) : QString();
}

void scanHrefLinks(const QString& reply)
{
    const QString lower = reply.toLower();
    QSet<QString> listed;
    for (int i = 1; i <= fileCount(); ++i)
        listed.insert(item(i).url().toCaseFolded());
    qsizetype pos = 1; // 1-based, as the walk is described
    while (pos < reply.size()) {
        const qsizetype p = lower.indexOf(u"href", pos - 1);
        if (p < 0)
            break;
        pos = p + 2;
        const qsizetype q1 = reply.indexOf(u'"', pos - 1);
        if (q1 >= 0) {
            pos = q1 + 2;
            const qsizetype q2 = reply.indexOf(u'"', pos - 1);
            if (q2 >= 0) {
                const QString link = reply.mid(q1 + 1, q2 - q1 - 1);
                if (!link.isEmpty() && toolBox::isMusicFileType(toolBox::getFileExtension(link))) {
                    const QString key = link.toCaseFolded();
                    if (!listed.contains(key)) {
                        addLinkedFile(link);
                        listed.insert(key);
                    }
                    pos = q2 + 1;
                }
            }
        }
        doEvents();
        ++pos;
    }
}

bool isUrlListed(const QString& address)
{
    for (int i = 1; i <= fileCount(); ++i)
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
    g_files.push_back(added);
    added->init(fileCount());
}

// ---- Seen items

void loadSeenList()
{
    QByteArray bytes;
    const QString path = App::Path() + "\\rss.old";
    const fs::ReadResult read = fs::readAll(path, bytes, fs::cap::kLarge);
    if (!read) {
        if (read.tooLarge())
            mainModule::logError("rssMan.loadSeenList", read.refusal(path));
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

void saveSeenList()
{
    if (!textfile::writeLines(App::Path() + "\\rss.old", seenListLines()))
        mainModule::debugLog("rssMan.saveSeenList() : rss.old could not be written", false);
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

void refreshList()
{
    listman::resetGrid(true);
    const int count = fileCount();
    if (count < 1)
        return;
    frmMain* f = frmMain::get();
    const int R = listman::getVisibleRowCount();
    {
        const QSignalBlocker block(f->sldTopItem);
        f->sldTopItem->setMaximum(R + count);
    }
    int T = f->sldTopItem->value();
    if (T > count)
        T = count;
    int L = T + R;
    const int viewCount = static_cast<int>(g_view.size());
    if (viewCount > 0) {
        L = std::min(L, viewCount);
        if (f->txtFilter->text().isEmpty())
            f->txtFilter->setText("(Sorted)");
    } else {
        L = std::min(L, count);
    }
    int k = 0;
    for (int p = T; p <= L; ++p) {
        ++k;
        if (k > R)
            break;
        const int n = viewCount > 0 ? (p >= 1 ? g_view[p - 1] : 0) : p;
        // A view entry left behind by a removal names no item any more.
        if (!validFile(n)) {
            --k;
            continue;
        }
        item(n).addToGrid(k);
    }
}

void checkFile(double n, const QString& force)
{
    if (!validFile(n)) {
        mainModule::debugLog("Error in rssMan.checkFile() : fileNum (" + rt::str(n) + ") is out of range.", true);
        return;
    }
    item(n).setChecked(force);
}

void checkAll(bool check)
{
    const QString force = check ? "true" : "false";
    if (!g_view.isEmpty()) {
        for (int n : g_view)
            if (validFile(n))
                item(n).setChecked(force);
    } else {
        for (int n = 1; n <= fileCount(); ++n)
            item(n).setChecked(force);
    }
}

void checkRange(double a, double b)
{
    const bool view = !g_view.isEmpty();
    if (view) {
        for (int i = 0; i < g_view.size(); ++i)
            if (g_view[i] == a) {
                a = i + 1;
                break;
            }
        for (int i = 0; i < g_view.size(); ++i)
            if (g_view[i] == b) {
                b = i + 1;
                break;
            }
    }
    const int from = static_cast<int>(std::min(a, b)) + 1;
    const int to = static_cast<int>(std::max(a, b)) - 1;
    for (int p = from; p <= to; ++p) {
        const int n = view ? (p >= 1 && p <= g_view.size() ? g_view[p - 1] : 0) : p;
        if (validFile(n))
            item(n).setChecked(QString());
    }
}

void applyFilter(const QString& defaultType, const QString& searchText)
{
    g_view.clear();
    // A term's text is everything after its first ":", so an address keeps its "http:".
    const QVector<listView::FilterTerm> terms = listView::filterTerms(defaultType, searchText);
    for (int n = 1; n <= fileCount(); ++n) {
        bool pass = true;
        for (const listView::FilterTerm& t : terms)
            if (!item(n).filterMatch(t.type, t.text)) {
                pass = false;
                break;
            }
        if (pass)
            g_view.push_back(n);
    }
    listView::reportFilterResult(g_view.size());
}

void clearFilter(bool quiet)
{
    g_view.clear();
    listView::reportFilterCleared(quiet, fileCount(), "files");
}

void sortByColumn(const QString& column)
{
    SortedList& sorter = frmMain::get()->lstSort;
    sorter.clear();
    doEvents();
    const QString c = column.toLower();
    auto key = [&c](clsRssFile& f) -> QString {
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
    };
    QVector<int> order;
    if (!g_view.isEmpty())
        order = g_view;
    else
        for (int n = 1; n <= fileCount(); ++n)
            order.push_back(n);
    for (int n : order)
        if (validFile(n))
            sorter.addItem(key(item(n)) + "|" + rt::str(n));
    doEvents();
    g_view.clear();
    for (int i = 0; i < sorter.listCount(); ++i) {
        const QString& entry = sorter.list(i);
        g_view.push_back(static_cast<int>(rt::val(entry.mid(entry.lastIndexOf(u'|') + 1))));
    }
}

void moveFileWithinList(double n, double m, bool noQuestion)
{
    if (!validFile(n)) {
        mainModule::debugLog("Error in rssman.moveFileWithinList() : fileNum (" + rt::str(n) + ") is invalid", true);
        return;
    }
    const int count = fileCount();
    int from = static_cast<int>(n);
    int to = (m < 1 || m > count + 1) ? count + 1 : static_cast<int>(std::floor(m));
    filePtr moving = g_files[static_cast<size_t>(from)];
    if (!noQuestion && frmSettings::get()->chkConfirmMove->isChecked()) {
        if (dialogs::msgBox("Are you sure you want to move [" + moving->title() + "] to # " + rt::str(to),
                            dialogs::vbOKCancel) == dialogs::vbCancel)
            return;
    }
    setDirty(true);
    if (from > fileCount())
        return; // the list changed while the question was open
    g_files[0] = moving;
    if (from > to) {
        for (int i = from; i >= to + 1; --i) {
            g_files[static_cast<size_t>(i)] = g_files[static_cast<size_t>(i - 1)];
            g_files[static_cast<size_t>(i)]->Num(i);
        }
    } else if (from < to) {
        to -= 1;
        for (int i = from; i <= to - 1; ++i) {
            g_files[static_cast<size_t>(i)] = g_files[static_cast<size_t>(i + 1)];
            g_files[static_cast<size_t>(i)]->Num(i);
        }
    }
    g_files[static_cast<size_t>(to)] = moving;
    moving->Num(to);
    g_files[0] = std::make_shared<clsRssFile>();
    mainModule::setStatus(moving->title() + " moved to number " + rt::str(to), false);
    listman::refreshList();
}

void movefile(double n, double m)
{
    if (!validFile(n)) {
        mainModule::debugLog("Error in rssMan.movefile() : supplied file number (" + rt::str(n) + ") is out of range",
                             true);
        return;
    }
    if (item(n).checked())
        moveFileGroup(n, m);
    else
        moveFileWithinList(n, m, false);
}

void moveFileGroup(double n, double m)
{
    if (!validFile(n))
        return;
    int first = static_cast<int>(n);
    int last = first;
    while (first - 1 >= 1 && item(first - 1).checked())
        --first;
    while (last + 1 <= fileCount() && item(last + 1).checked())
        ++last;
    QStringList ids;
    for (int i = first; i <= last; ++i)
        ids << item(i).IDnum();
    if (frmSettings::get()->chkConfirmMove->isChecked()) {
        if (dialogs::msgBox("Are you sure you wish to move this group of " + rt::str(ids.size()) + " files?",
                            dialogs::vbYesNo) == dialogs::vbNo)
            return;
    }
    double P = m - 1;
    for (const QString& id : ids) {
        if (m < n)
            P += 1;
        if (m <= 0)
            P = 0;
        const int at = getFileNumByID(id);
        if (at > 0)
            moveFileWithinList(at, P, true);
        doEvents();
    }
    setDirty(true);
}

int getFileNumByID(const QString& id)
{
    for (int i = 1; i <= fileCount(); ++i)
        if (item(i).IDnum().compare(id, Qt::CaseInsensitive) == 0)
            return i;
    return 0;
}

void trashFiles(int n)
{
    if (!validFile(n)) {
        mainModule::debugLog("Error in rssMan.trashFiles() : supplied fileNum (" + rt::str(n) + ") is out of range.",
                             true);
        return;
    }
    if (item(n).checked()) {
        removeCheckedFiles();
        return;
    }
    const filePtr target = g_files[static_cast<size_t>(n)];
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
                        dialogs::vbYesNo) == dialogs::vbYes) {
        std::vector<filePtr> kept{g_files[0]};
        for (int i = 1; i <= fileCount(); ++i)
            if (!item(i).checked())
                kept.push_back(g_files[static_cast<size_t>(i)]);
        g_files = std::move(kept);
        renumber();
    }
    setDirty(true);
    listman::refreshList();
}

void removeRssFile(int n)
{
    if (!validFile(n)) {
        mainModule::debugLog(
            "Error in rssMan.removeRssFile() : supplied fileNum (" + rt::str(n) + ") is out of range.", true);
        return;
    }
    g_files.erase(g_files.begin() + n);
    renumber();
}

void sendFilesToAnotherMode(int targetMode, double n)
{
    if (!validFile(n)) {
        mainModule::debugLog("Error in rssMan.sendFilesToAnotherMode() : fileNum (" + rt::str(n) + ") is invalid.",
                             true);
        return;
    }
    if (!item(n).checked()) {
        sendFileToMode(targetMode, n);
        return;
    }
    // Each download lets the window work meanwhile: the items are found again by their IDs.
    QStringList ids;
    for (int i = 1; i <= fileCount(); ++i)
        if (item(i).checked())
            ids << item(i).IDnum();
    for (const QString& id : ids) {
        const int at = getFileNumByID(id);
        if (at > 0)
            sendFileToMode(targetMode, at);
    }
}

void sendFileToMode(int targetMode, double n)
{
    if (!validFile(n))
        return;
    const filePtr it = g_files[static_cast<size_t>(n)];
    if (!beginDownload(n, targetMode == 1 || targetMode == 2)) {
        mainModule::debugLog("Failed to download RSS file", true);
        return;
    }
    song s;
    s.init(0, it->fileSize(), QString(), clsRssFile::localFileName(it->FileName()), it->downloadedTo(), false,
           QString(), QString());
    s.artist(it->author());
    s.title(it->title());
    s.fileSize(it->fileSize());
    handToList(targetMode, s);
}

bool beginDownload(double n, bool useTempFolder)
{
    if (!validFile(n)) {
        mainModule::debugLog("Error in rssMan.beginDownload() : fileNum (" + rt::str(n) + ") is invalid.", true);
        return false;
    }
    const filePtr it = g_files[static_cast<size_t>(n)];
    mainModule::setStatus("Launching downloader plugin...", false);
    const bool ok = it->download(useTempFolder);
    mainModule::setStatus(it->FileName() + (ok ? " downloaded." : " download failed."), false);
    return ok;
}

void showFileDetails(double n)
{
    if (!validFile(n)) {
        mainModule::debugLog(
            "Error in rssMan.showFileDetails() : supplied fileNum (" + rt::str(n) + ") is out of range.", true);
        return;
    }
    item(n).showDetails();
}

void updateFileFromDetailsForm(double n)
{
    if (!validFile(n)) {
        mainModule::debugLog("Error in rssMan.updateFileFromDetailsForm() : supplied fileNum (" + rt::str(n) +
                                 ") is out of range.",
                             true);
        return;
    }
    item(n).updateFromDetailsForm();
    listman::refreshList();
}

void setFileNew(double n, bool b)
{
    if (validFile(n))
        item(n).isNew(b);
}

QString getCheckedFileList()
{
    QStringList entries;
    for (int i = 1; i <= fileCount(); ++i)
        if (item(i).checked())
            entries << "\"" + item(i).downloadFile() + "\"";
    return entries.join(u' ');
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
    if (!validFile(n)) {
        mainModule::debugLog("Error in rssMan.playFile() : fileNum (" + rt::str(n) + ") is invalid.", true);
        return;
    }
    item(n).play();
}

void playCheckedFiles()
{
    const QString playlist = App::Path() + "\\~tmpPlaylist.m3u";
    QStringList lines;
    for (int i = 1; i <= fileCount(); ++i)
        if (item(i).checked())
            lines << item(i).url();
    if (lines.isEmpty()) {
        fs::remove(playlist);
        if (g_playing)
            stopPlayback();
        else
            startContinuousPlay();
        return;
    }
    if (!textfile::writeLines(playlist, lines)) {
        mainModule::logError("rssMan.playCheckedFiles", "cannot write " + playlist);
        return;
    }
    if (frmSettings::get()->opnSongPlayer[1]->isChecked()) {
        shell::openDocument(playlist);
        return;
    }
    // The player window comes with the main window's player; until then a play is recorded.
    mainModule::debugLog("rssMan.playCheckedFiles() : built-in player " + playlist);
    mainModule::setStatus("Playing " + rt::str(lines.size()) + " Files.", true);
}

void exportHTML(const QString& path, const QStringList& fields)
{
    QStringList used;
    for (const QString& field : fields) {
        if (field.isEmpty() || field == u" ")
            break;
        used << field;
    }
    if (used.isEmpty()) {
        dialogs::msgBox("You have not selected any fields to print", dialogs::vbOKOnly);
        return;
    }
    const QString site = mainModule::makerWebSite();
    const QString q = "\"";
    textOut f;
    f.writeLine(u"  <head>");
    f.writeLine(u"  <title>");
    f.writeLine(u"   Velloquin Playlist");
    f.writeLine(u"  </title>");
    f.writeLine(u"  </head>");
    f.writeLine(QString("<br>Velloquin, <a href=" + q + site + q + ">" + site + "</a><br>"));
    f.writeLine(u"Press CTRL+P to print this list<br>");
    f.writeLine(QString(rt::dateText() + " " + rt::timeText() + "<br>"));
    f.writeLine(u"  <body bgcolor=white text=black link=black vlink=black alink=black>");
    f.writeLine(u"  <table border=1 align=center width=100% cellpadding=0 cellspacing=0>");
    f.writeLine(QString("   <tr><td align=center colspan=" + rt::str(used.size() + 1) +
                        "><strong>RSS Feeds</strong></td></tr>"));
    f.writeLine(u"   <tr>");
    f.writeLine(u"    <td align=center>#</td>");
    for (const QString& field : used)
        f.writeLine(QString("    <td align=center>" + field + "</td>"));
    f.writeLine(u"   </tr>");
    f.writeLine(u"");
    if (!g_view.isEmpty()) {
        for (int n : g_view)
            if (validFile(n))
                item(n).addToHTMLFile(f, fields);
    } else {
        for (int n = 1; n <= fileCount(); ++n)
            item(n).addToHTMLFile(f, fields);
    }
    f.writeLine(u"</table>");
    if (!fs::writeAll(path, f.bytes())) {
        dialogs::msgBox("The file could not be written: " + path, dialogs::vbOKOnly);
        return;
    }
    if (dialogs::msgBox("The file was created, would you like to view it now?", dialogs::vbYesNo) == dialogs::vbYes)
        shell::openDocument(path);
}

bool continuousPlay() { return g_playing; }
QString getPlayingSongID() { return g_playingID; }

void startContinuousPlay()
{
    g_playing = false; // every other list's continuous playback is stopped by the list manager
    frmSettings* settings = frmSettings::get();
    if (settings->opnSongPlayer[1]->isChecked()) {
        const int answer = dialogs::msgBox(
            listView::builtInPlayerQuestion(),
            dialogs::vbOKCancel);
        if (answer == dialogs::vbCancel)
            return;
        settings->opnSongPlayer[0]->setChecked(true);
    }
    g_playPos = 0;
    FlexGrid* grid = frmMain::get()->grid;
    if (grid->row() > 0 && listman::getMode() == 4) {
        grid->setCol(0);
        const double num = rt::val(grid->textMatrix(grid->row(), 0));
        if (!g_view.isEmpty()) {
            for (int i = 1; i <= g_view.size(); ++i)
                if (g_view[i - 1] == num)
                    g_playPos = i - 1;
        } else {
            g_playPos = num - 1;
        }
    }
    g_playing = true;
    playNext();
}

void playNext()
{
    if (!g_playing)
        return;
    if (frmSettings::get()->opnSongPlayer[1]->isChecked()) {
        mainModule::setStatus("Aborting continuous playback because you switched to external media player", false);
        stopPlayback();
        return;
    }
    g_playPos += 1;
    double n = 0;
    if (!g_view.isEmpty()) {
        if (g_playPos > g_view.size()) {
            n = g_view[0];
            g_playPos = 1;
        } else {
            n = g_view[static_cast<int>(g_playPos) - 1];
        }
    } else {
        n = g_playPos;
        if (n > fileCount()) {
            n = 1;
            g_playPos = 1;
        }
    }
    if (!validFile(n)) {
        stopPlayback();
        return;
    }
    g_playingID = item(n).IDnum();
    if (listman::getMode() == 4)
        listman::refreshList();
    if (frmSettings::get()->chkPlaybackItemTop->isChecked()) {
        double top = n - 5;
        if (!g_view.isEmpty()) {
            top = 0;
            for (int i = 1; i <= g_view.size(); ++i)
                if (g_view[i - 1] == n) {
                    top = i - 5;
                    break;
                }
        }
        frmMain::get()->sldTopItem->setValue(static_cast<int>(rt::round(top)));
    }
    playFile(n);
}

void stopPlayback()
{
    g_playing = false;
    if (listman::getMode() == 4)
        listman::refreshList();
    mainModule::setMainCaption();
}

}
