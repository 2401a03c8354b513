// Every command of the podcast manager, run as the user runs it at full size: a feeds list of
// 1,000 feeds served by a web server the bench starts on this machine (python3's http.server over
// a folder of its own), each feed of 20 episodes of one title by one author (20,000 items in the
// RSS list), shown in the main window. The RSS menu, the list's commands (the heads' sorts, the
// search, the checkmarks, the trash, a send to the playlist, the HTML page), the feeds manager
// window (frmManageRssFeeds) with every button and the episode's details window (frmRSSFeedDetails)
// with every button are run in turn, each beside a floor of what the step must at least do.
#include "commandSweep.h"
#include "worstLibrary.h"
#include "mainwindow/listman.h"
#include "platform/shell.h"
#include "playlist/playlistMan.h"
#include "podcasts/frmManageRssFeeds.h"
#include "podcasts/frmRSSFeedDetails.h"
#include "podcasts/rssMan.h"
#include <QCheckBox>
#include <QListWidget>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <cstdio>

namespace {

constexpr int kFeeds = 1000, kItems = 20;

QByteArray feed(int port, int f)
{
    QByteArray b = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel><title>Show " +
                   QByteArray::number(f) + "</title>\n";
    for (int i = 0; i < kItems; ++i)
        b += "<item>\n <title>Intro</title>\n <author>Various</author>\n <pubDate>Mon, 1 Jun 2009 10:00:00 GMT</pubDate>\n"
             " <enclosure url=\"http://127.0.0.1:" +
             QByteArray::number(port) + "/ep" + QByteArray::number(f) + "_" + QByteArray::number(i) +
             ".mp3\" length=\"1234\" type=\"audio/mpeg\"/>\n</item>\n";
    return b + "</channel></rss>\n";
}

QString feedAddress(int port, int f) { return QString("http://127.0.0.1:%1/feed%2.xml").arg(port).arg(f); }

// Each item's fields read once (the least a walk over the list reads).
void itemsFloor()
{
    qsizetype chars = 0;
    for (int n = 1; n <= rssMan::getFileCount(); ++n)
        chars += rssMan::fileAt(n)->title().size();
    benchmark::DoNotOptimize(chars);
}
void noFloor() {}

}

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    const auto app = startBenchProgram(argc, argv, dir);
    frmMain::get();
    frmSettings::get();
    // The desktop's opener (a browser for "Visit") stood in: nothing leaves the machine.
    shell::setOpener([](const QString&) { return true; });
    registry::saveSetting("velloquin", "fileTypes", "type1", "mp3");
    printLoad("at the start");

    // The server: a free port, the feeds written, python3's http.server started on them.
    int port = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
    }
    const QString www = dir.filePath("www");
    QDir().mkpath(www);
    for (int f = 0; f <= kFeeds; ++f) {
        QFile out(www + "/feed" + QString::number(f) + ".xml");
        out.open(QIODevice::WriteOnly);
        out.write(feed(port, f));
    }
    QProcess server;
    server.setStandardErrorFile(QProcess::nullDevice()); // its line for each request
    server.start("/usr/bin/python3", {"-m", "http.server", QString::number(port), "--bind", "127.0.0.1", "--directory", www});
    for (int tries = 0;; ++tries) {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, quint16(port));
        if (s.waitForConnected(200))
            break;
        if (tries > 100) {
            std::fprintf(stderr, "the feed server did not start\n");
            return 1;
        }
        QThread::msleep(50);
    }
    std::printf("feed server on port %d (python3 http.server, pid %lld)\n", port, (long long)server.processId());

    // The feeds list file of 1,000 feeds.
    QVector<rssMan::rssFeed> feeds;
    for (int f = 0; f < kFeeds; ++f) {
        rssMan::rssFeed r;
        r.url = feedAddress(port, f);
        rssMan::splitAddress(r);
        feeds << r;
    }
    const QString listPath = dir.filePath("feeds.txt");
    {
        QFile out(listPath);
        out.open(QIODevice::WriteOnly);
        out.write((rssMan::feedsListText(feeds).join("\r\n") + "\r\n").toUtf8());
    }
    showListOf(4);
    const QString data = QString("1,000 feeds of 20 episodes each (20,000 items; one title, one author), a local server");

    sweep::Sweep sw("Podcast manager");
    const QString savedAs = drives::toWindows(dir.filePath("feeds saved as.txt"));
    const QString html = drives::toWindows(dir.filePath("rss.html"));
    sw.setAnswers([&](const dialogs::Question& q) -> std::optional<QVariant> {
        if (q.kind == dialogs::Kind::OpenFile && q.title.contains("Feeds"))
            return drives::toWindows(listPath);
        if (q.kind == dialogs::Kind::SaveFile && q.title.contains("Feeds"))
            return savedAs;
        if (q.kind == dialogs::Kind::InputBox && q.text.contains("URL", Qt::CaseInsensitive))
            return feedAddress(port, kFeeds);
        if (q.kind == dialogs::Kind::MsgBox && q.text.startsWith("Append contents"))
            return dialogs::vbNo;
        if (q.kind == dialogs::Kind::MsgBox && q.text.contains("already exists"))
            return dialogs::vbYes;
        return std::nullopt;
    });
    frmMain* m = frmMain::get();
    std::map<QString, QAction*> rss;
    for (const auto& [path, action] : sweep::menuCommands(m->menuBar()))
        if (path.startsWith("RSS"))
            rss[action->objectName()] = action;
    std::printf("RSS menu entries: %zu\n", rss.size());
    const auto fetchFloor = [&] {
        // Each feed's reply read whole from the disk, as the server sends it.
        qsizetype bytes = 0;
        for (int f = 0; f < kFeeds; ++f) {
            QFile in(www + "/feed" + QString::number(f) + ".xml");
            in.open(QIODevice::ReadOnly);
            bytes += in.readAll().size();
        }
        benchmark::DoNotOptimize(bytes);
    };
    const auto menu = [&](const char* name) { return rss.count(name) ? rss[name] : nullptr; };
    const auto menuPath = [&](const char* name) {
        return rss.count(name) ? "RSS > " + sweep::shownText(rss[name]->text()) : QString(name);
    };
    sw.run(menuPath("mnuRssOpenFeedsList") + " (every feed fetched) — " + data, menu("mnuRssOpenFeedsList"), fetchFloor,
           [] { return !rssMan::fetchRunning() && !Application::userInputRefused(); });
    std::printf("after the open: %d feeds, %d items\n", rssMan::getFeedCount(), rssMan::getFileCount());
    sw.run(menuPath("mnuRssSaveFeedsList") + " — " + data, menu("mnuRssSaveFeedsList"), noFloor);
    sw.run(menuPath("mnuRssSaveFeedsListAs") + " — " + data, menu("mnuRssSaveFeedsListAs"), noFloor);
    sw.run(menuPath("mnuRssAddFeed") + " (a feed of 20 more fetched) — " + data, menu("mnuRssAddFeed"), noFloor,
           [] { return !rssMan::fetchRunning() && !Application::userInputRefused(); });

    // The list's commands.
    const char* const heads[9] = {"#", "Author", "Date", "Title", "Genre", "File Size", "New?", "Filename", "URL"};
    for (const char* head : heads)
        sw.run(QString("a click on the list's head \"%1\" (sort) — ").arg(head) + data,
               [head] { listman::sortByColumn(head); }, itemsFloor);
    sw.run("search \"intro\" — " + data, [] { listman::applyFilter("title", "intro"); }, itemsFloor);
    sw.run("search cleared — " + data, [] { listman::clearFilter(false); }, itemsFloor);
    sw.run("the list's All/None box: all checkmarked — " + data, [] { listman::checkAll(true); }, itemsFloor);
    sw.run("the list's All/None box: none — " + data, [] { listman::checkAll(false); }, itemsFloor);
    for (int n = 1; n <= rssMan::getFileCount(); n += 2)
        rssMan::checkFile(n, "true");
    sw.run("every other item checkmarked, sent to the playlist (dragged onto its button) — " + data,
           [] { listman::dropSongs(3, 1); }, itemsFloor);
    sw.run("HTML page of the list — " + data,
           [&] { listman::exportHTML(html, {"Author", "Date", "Title", "Filename", "URL"}); }, itemsFloor);
    sw.run("a double click on an item (its details window opened) — " + data, [] { listman::showSongDetails(1); }, noFloor);

    // The episode's details window, each button.
    const auto details = [] {
        if (!frmRSSFeedDetails::exists() || !frmRSSFeedDetails::get()->isVisible()) {
            listman::showSongDetails(2);
            worst::waitIdle();
        }
        return frmRSSFeedDetails::get();
    };
    const char* captions[6] = {"Visit (1)", "Visit (2)", "Visit (3)", "Visit (4)", "Cancel", "Save & Exit"};
    for (int i = 0; i < 6; ++i) {
        frmRSSFeedDetails* d = details();
        sw.run(QString("episode details: %1 — ").arg(captions[i]) + data, [d, i] { worst::click(d->lbc[size_t(i)]); },
               noFloor, {}, i < 4 ? "the desktop's opener stood in (no browser)" : "");
    }
    {
        frmRSSFeedDetails* d = details();
        sw.run("episode details: Mark as New — " + data, [d] { d->chkNew->click(); }, noFloor);
    }
    frmRSSFeedDetails::unload();

    // The feeds manager window, each button (opened by its menu entry first, as the user does).
    sw.run(menuPath("mnuRssManageFeeds") + " (the window opened, its feeds listed) — " + data, menu("mnuRssManageFeeds"),
           noFloor);
    frmManageRssFeeds* w = frmManageRssFeeds::get();
    w->fill();
    w->show();
    worst::waitIdle();
    w->lstFeeds->item(0)->setSelected(true);
    sw.run("feeds manager: a double click on a feed (its address to the browser) — " + data,
           [w] { w->lstFeedsDoubleClick(); }, noFloor, {}, "the desktop's opener stood in (no browser)");
    for (int i = 0; i < w->lstFeeds->count(); i += 2)
        w->lstFeeds->item(i)->setSelected(true);
    sw.run("feeds manager: Delete Selected (every other feed) — " + data, [w] { worst::click(w->lbc[0]); }, noFloor);
    sw.run("feeds manager: Add URL — " + data, [w] { worst::click(w->lbc[1]); }, noFloor);
    sw.run("feeds manager: Close — " + data, [w] { worst::click(w->lbc[2]); }, noFloor);

    // The rest of the RSS menu: Move Song(s) To (its entries) and New Feeds List last.
    for (const auto& [path, action] : sweep::menuCommands(m->menuBar()))
        if (path.startsWith("RSS > Move"))
            sw.run(path + " (the checkmarked items) — " + data, action, itemsFloor);
    sw.run("every checkmarked item trashed — " + data, [] {
        for (int n = 1; n <= rssMan::getFileCount(); n += 2)
            rssMan::checkFile(n, "true");
        listman::trashSong(1);
    }, itemsFloor);
    sw.run(menuPath("mnuRssNewFeedsList") + " — " + data, menu("mnuRssNewFeedsList"), noFloor);
    printLoad("at the end");
    server.kill();
    server.waitForFinished();
    std::_Exit(0);
}
