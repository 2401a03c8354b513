#include "mainWindowTest.h"
#include "podcasts/rssMan.h"
#include "mainwindow/frmSongDetails.h"
#include "core/frmConfirm.h"
#include "app/mainModule.h"
#include "core/mainModule.h"
#include "platform/Winsock.h"
#include "platform/registry.h"
#include "support/feedServer.h"
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <QTimer>
#include <QTcpSocket>
#include <QStringEncoder>
#include <chrono>
#include <thread>

using namespace dialogs;

namespace {
// A web server of our own that answers every request with one reply and closes.
class VersionServer : public QObject {
public:
    QTcpServer server;
    QByteArray reply;
    QByteArray request;
    VersionServer()
    {
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* s = server.nextPendingConnection();
            connect(s, &QTcpSocket::readyRead, s, [this, s] {
                request += s->readAll();
                if (!request.endsWith("\r\n\r\n"))
                    return;
                s->write(reply);
                s->disconnectFromHost();
            });
        });
    }
    QString site() const { return "http://127.0.0.1:" + QString::number(server.serverPort()); }
};

class UpdateCheck : public MainWindowTest {
protected:
    void TearDown() override
    {
        f->setUpdaterStarter({});
        f->tmrUpdateTimeout->setInterval(30000);
        Winsock::setExtraAuthorities({});
        MainWindowTest::TearDown();
    }
    void SetUp() override
    {
        MainWindowTest::SetUp();
        mainModule::Main(QString()); // the running version, 3.7.3
        QApplication::processEvents();
        ASSERT_EQ(mainModule::progVer(), "3.7.3");
        mainModule::setStartupUpdateCheck(false);
        frmSettings::get()->opnUpdateNotify[2]->setChecked(true);
        frmSettings::get()->opnDebugLog[0]->setChecked(true); // the start-up read the stored level
    }
    // Runs a check against the server and waits until it has ended: by the server's reply or
    // refusal, or, for a server that never answers, by the check's time limit.
    void check(VersionServer& server, bool showResults) { check(server.site(), showResults); }
    void check(const QString& site, bool showResults, bool untilTheLimit = false)
    {
        registry::saveSetting("velloquin", "general", "makerWebSite", site);
        clearLog();
        bool timedOut = false;
        QObject watch;
        QObject::connect(f->tmrUpdateTimeout, &QTimer::timeout, &watch, [&timedOut] { timedOut = true; });
        f->checkUpdates(showResults);
        QElapsedTimer waited; // only a bound for a check that never ends at all
        waited.start();
        while (waited.elapsed() < 60000 && !debugLog().contains(" -> Done looking for updates.")) {
            QEventLoop loop;
            QTimer::singleShot(10, &loop, &QEventLoop::quit);
            loop.exec();
        }
        ASSERT_TRUE(debugLog().contains(" -> Done looking for updates."));
        EXPECT_EQ(timedOut, untilTheLimit) << (timedOut ? "the check waited for its time limit" : "the check did not wait");
        QApplication::processEvents();
    }
    // Answers the offer: button 1 "Update" or 2 "Ignore", with the checkbox ticked or not.
    void expectOffer(const QString& version, int button, bool ticked)
    {
        expectModal("", [=](QWidget*) {
            frmConfirm* c = frmConfirm::get();
            EXPECT_EQ(c->lblMsg->text(), "There is a newer version of Velloquin available\r\nThe Version " + version +
                                             " is available from \r\n" + mainModule::makerWebSite() +
                                             "\r\nDownload the update now?");
            EXPECT_EQ(c->cmd[1]->text(), "Update");
            EXPECT_EQ(c->cmd[2]->text(), "Ignore");
            c->chk->setChecked(ticked);
            c->cmd[static_cast<size_t>(button)]->click();
            return 0;
        });
    }
};
}

TEST_F(UpdateCheck, VersionIsReadBehindTheMarkerAndComparedByNumber)
{
    bool found = false;
    EXPECT_EQ(frmMain::versionFromReply("HTTP/1.0 200 OK\r\n\r\nzqtver: 2.1.6 beta\r\nmore", &found), "2.1.6");
    EXPECT_TRUE(found);
    EXPECT_EQ(frmMain::versionFromReply("x zqtver:2.1.6", &found), "2.1.6");
    EXPECT_EQ(frmMain::versionFromReply("ZQTVER:2.1.6", &found), "");
    EXPECT_FALSE(found);

    // The version file as editors save it: with a byte-order mark, in UTF-16 or UTF-32, or in
    // the charset the server names.
    const auto encoded = [](QStringConverter::Encoding e, bool mark) {
        QStringEncoder encoder(e, mark ? QStringEncoder::Flag::WriteBom : QStringEncoder::Flag::Default);
        return QByteArray(encoder(QString("zqtver: 3.8.0\r\nNotes: caf\u00e9\r\n")));
    };
    const std::pair<const char*, QByteArray> forms[] = {
        {"text/plain", encoded(QStringConverter::Utf8, false)},
        {"text/plain", encoded(QStringConverter::Utf8, true)},
        {"text/plain", encoded(QStringConverter::Utf16LE, true)},
        {"text/plain", encoded(QStringConverter::Utf16BE, true)},
        {"text/plain", encoded(QStringConverter::Utf32LE, true)},
        {"text/plain; charset=utf-16le", encoded(QStringConverter::Utf16LE, false)},
        {"text/plain; charset=\"UTF-16BE\"", encoded(QStringConverter::Utf16BE, false)},
        {"text/plain; charset=utf-16le", encoded(QStringConverter::Utf16BE, true)}, // the mark rules
    };
    for (const auto& [type, body] : forms) {
        SCOPED_TRACE(type + (" " + body.left(8).toHex()).toStdString());
        const QByteArray reply = "HTTP/1.1 200 OK\r\nContent-Type: " + QByteArray(type) + "\r\n\r\n" + body;
        EXPECT_EQ(frmMain::versionFromReply(QString::fromLatin1(reply), &found).toStdString(), "3.8.0");
        EXPECT_TRUE(found);
    }

    const std::pair<const char*, bool> cases[] = {{"3.7.4", true},  {"3.7.3", false}, {"4.0.0", true},
                                                  {"3.8.0", true},  {"2.9.9", false}, {"3.6.9", false},
                                                  {"10.0.0", true}, {"3.7", false},   {"3..9", false}};
    for (const auto& [version, newer] : cases)
        EXPECT_EQ(f->isNewerVersion(version), newer) << version;
    clearLog();
    EXPECT_FALSE(f->isNewerVersion("374"));
    EXPECT_TRUE(debugLog().contains("Error in isNewerVersion, the server version doesn't contain .'s"));
}

TEST_F(UpdateCheck, OnDemandEveryOutcomeIsReported)
{
    VersionServer server;
    server.reply = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nzqtver:3.7.3\r\n";
    expectMsgBox("You have the most recent version of Velloquin.", vbOK);
    check(server, true);
    EXPECT_TRUE(server.request.startsWith("GET http://127.0.0.1:"));
    EXPECT_TRUE(server.request.endsWith("/velloquin/ver.txt HTTP/1.0\r\n\r\n"));
    EXPECT_TRUE(debugLog().contains("Checking for updates..."));
    EXPECT_TRUE(debugLog().contains(" -> Version on server:3.7.3"));

    // A start-up check after a box was shown does not even ask.
    clearLog();
    f->checkUpdates(false);
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_FALSE(debugLog().contains("Checking for updates..."));

    server.reply = "HTTP/1.0 404 Not Found\r\n\r\nnothing here";
    expectMsgBox("Couldn't find the most recent version number, there may be a network problem.", vbOK);
    check(server, true);
}

TEST_F(UpdateCheck, TheOfferIsFilteredAtStartUpAndStartsTheUpdater)
{
    QStringList started;
    f->setUpdaterStarter([&](const QString& commandLine) {
        started << commandLine;
        return true;
    });
    frmSettings* s = frmSettings::get();

    // Start-up check, major changes only: a minor step is logged, not offered.
    s->opnUpdateNotify[0]->setChecked(true);
    mainModule::setStartupUpdateCheck(true);
    f->notifyUpdate("3.8.0");
    EXPECT_TRUE(debugLog().contains("New program version available online : 3.8.0, however you didn't want me to tell you that."));
    EXPECT_FALSE(mainModule::startupUpdateCheck());

    // Major or minor: 3.8.0 is offered; "Ignore" with the box unticked turns the start-up check off.
    s->opnUpdateNotify[1]->setChecked(true);
    mainModule::setStartupUpdateCheck(true);
    s->chkCheckUpdate->setChecked(true);
    expectOffer("3.8.0", 2, false);
    f->notifyUpdate("3.8.0");
    EXPECT_FALSE(s->chkCheckUpdate->isChecked());
    EXPECT_FALSE(mainModule::startupUpdateCheck());
    EXPECT_TRUE(started.isEmpty());

    // Not three parts while filtering: an error line, no offer.
    mainModule::setStartupUpdateCheck(true);
    f->notifyUpdate("3.8");
    EXPECT_TRUE(debugLog().contains("Error in frmMain.notifyUpdate() : either progVer"));

    // On demand through the server: "Update" starts the updater.
    VersionServer server;
    server.reply = "zqtver: 3.7.4\r\n";
    mainModule::setStartupUpdateCheck(false);
    expectOffer("3.7.4", 1, true);
    check(server, true);
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started[0], appPath() + "\\update.exe getFilename=Velloquin.exe&");

    // Once an offer was made, a start-up check does not make another.
    clearLog();
    f->checkUpdates(false);
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_FALSE(debugLog().contains("Checking for updates..."));
}

TEST_F(UpdateCheck, AServerThatCannotBeReachedOrNeverAnswersIsReported)
{
    EXPECT_LE(f->tmrUpdateTimeout->interval(), 30000);
    // Nothing listens on the port.
    quint16 port = 0;
    {
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost, 0);
        port = closed.serverPort();
    }
    // At start-up the failure is only logged; asked for, it is shown.
    check("http://127.0.0.1:" + QString::number(port), false);
    EXPECT_TRUE(debugLog().contains(" -> Couldn't find the most recent version number"));
    expectMsgBox("Couldn't find the most recent version number, there may be a network problem.", vbOK);
    check("http://127.0.0.1:" + QString::number(port), true);

    // A server that takes the request and never answers.
    QTcpServer silent;
    silent.listen(QHostAddress::LocalHost, 0);
    f->tmrUpdateTimeout->setInterval(300);
    expectMsgBox("Couldn't find the most recent version number, there may be a network problem.", vbOK);
    check("http://127.0.0.1:" + QString::number(silent.serverPort()), true, true);
    f->tmrUpdateTimeout->setInterval(30000);


    // A reply far longer than a version file is not kept whole: the marker beyond the cap is not read.
    VersionServer flood;
    flood.reply = QByteArray(frmMain::kUpdateReplyCap, 'x') + "zqtver:9.9.9\r\n";
    expectMsgBox("Couldn't find the most recent version number, there may be a network problem.", vbOK);
    check(flood, true);
}

TEST_F(UpdateCheck, ACheckOnDemandOffersWhatItFindsWhateverTheNotifySetting)
{
    QStringList started;
    f->setUpdaterStarter([&](const QString& commandLine) {
        started << commandLine;
        return true;
    });
    frmSettings::get()->opnUpdateNotify[0]->setChecked(true); // only major changes
    // The start-up check found nothing: its flag stays.
    VersionServer server;
    server.reply = "zqtver:3.7.3\r\n";
    mainModule::setStartupUpdateCheck(true);
    check(server, false);
    EXPECT_TRUE(mainModule::startupUpdateCheck());

    server.reply = "zqtver:3.7.4\r\n";
    expectOffer("3.7.4", 2, true);
    check(server, true);
    EXPECT_TRUE(started.isEmpty());
}

TEST_F(UpdateCheck, UpdateWarnsFirstSavesAndCleansUpOnceTheUpdaterRuns)
{
    QStringList started;
    f->setUpdaterStarter([&](const QString& commandLine) {
        started << commandLine;
        return true;
    });
    // Unsaved work: Cancel in the exit question keeps the program running.
    libraryMan::setDirty(true);
    expectOffer("3.7.4", 1, true);
    expectMsgBox("Are you sure you wish to exit? Warnings:", vbCancel);
    f->notifyUpdate("3.7.4");
    EXPECT_TRUE(started.isEmpty());
    EXPECT_FALSE(QFile::exists(home() + "/dynButtons"));

    // OK: the settings and the dynamic buttons are saved before the updater starts; the work
    // files of an exit go once it runs, and only those that were there before it: the updater
    // writes batch and lock files of its own into the program folder. The user's own files stay.
    const QStringList work = {"~tmpPlaylist.m3u", "thread3.bat", "~3.lck", "~dev1.lst", "dir.lst", "ripTemp/ab12.wav"};
    for (const QString& name : work)
        writeFile(home() + "/" + name, "work");
    writeFile(home() + "/my notes.txt", "mine");
    writeFile(tmp("pods/episode.mp3"), "podcast");
    rssMan::recordTempDownload(win(tmp("pods/episode.mp3")));
    const QStringList updatersOwn = {"thread77.bat", "~77.lck"};
    QStringList presentAtStart;
    bool settingsSavedAtStart = false;
    f->setUpdaterStarter([&](const QString& commandLine) {
        started << commandLine;
        settingsSavedAtStart = QFile::exists(home() + "/dynButtons");
        for (const QString& name : work)
            if (QFile::exists(home() + "/" + name))
                presentAtStart << name;
        if (QFile::exists(tmp("pods/episode.mp3")))
            presentAtStart << "episode.mp3";
        for (const QString& name : updatersOwn)
            writeFile(home() + "/" + name, "the updater's");
        return true;
    });
    frmSettings::get()->chkCheckUpdate->setChecked(true);
    expectOffer("3.7.4", 1, false);
    expectMsgBox("Are you sure you wish to exit? Warnings:", vbOK);
    f->notifyUpdate("3.7.4");
    EXPECT_EQ(started.size(), 1);
    EXPECT_TRUE(settingsSavedAtStart);
    EXPECT_EQ(presentAtStart, work + QStringList{"episode.mp3"}) << "cleaned up before the updater started";
    for (const QString& name : work)
        EXPECT_FALSE(QFile::exists(home() + "/" + name)) << name.toStdString();
    EXPECT_FALSE(QFile::exists(tmp("pods/episode.mp3")));
    for (const QString& name : updatersOwn)
        EXPECT_TRUE(QFile::exists(home() + "/" + name)) << name.toStdString();
    EXPECT_TRUE(QFile::exists(home() + "/my notes.txt"));
    EXPECT_EQ(registry::getSetting("velloquin", "confirmations", "checkUpdates", ""), "0");
    libraryMan::setDirty(false);
}

TEST_F(UpdateCheck, AnUpdaterThatCannotStartChangesNothing)
{
    f->setUpdaterStarter({}); // the real start of a program
    // The music plays, a batch run holds its lock file, the MP3 player list points to a podcast
    // download in the temporary folder.
    writeFile(tmp("m/Song 1.mp3"), "x");
    openNumbered(2, win(tmp("m")));
    libraryMan::startPlayback();
    ASSERT_TRUE(f->tmrPlayback->isActive());
    ASSERT_TRUE(frmPlayer::exists());
    const QStringList work = {"~tmpPlaylist.m3u", "thread3.bat", "~3.lck", "dir.lst", "ripTemp/ab12.wav"};
    for (const QString& name : work)
        if (!QFile::exists(home() + "/" + name))
            writeFile(home() + "/" + name, "work");
    writeFile(tmp("pods/episode.mp3"), "podcast");
    rssMan::recordTempDownload(win(tmp("pods/episode.mp3")));
    auto unchanged = [&] {
        EXPECT_TRUE(f->tmrPlayback->isActive());
        EXPECT_TRUE(frmPlayer::exists());
        EXPECT_TRUE(libraryMan::isPlaying());
        for (const QString& name : work)
            EXPECT_TRUE(QFile::exists(home() + "/" + name)) << name.toStdString();
        EXPECT_TRUE(QFile::exists(tmp("pods/episode.mp3")));
        EXPECT_FALSE(f->tmrEndProgram->isActive());
        EXPECT_FALSE(f->ending());
    };

    // No updater beside the program: said at once, without the exit question.
    libraryMan::setDirty(true);
    expectOffer("3.7.4", 1, true);
    expectMsgBox("The updater could not be started", vbOK);
    f->notifyUpdate("3.7.4");
    EXPECT_TRUE(debugLog().contains("Error in frmMain.notifyUpdate() : the updater could not be started"));
    unchanged();

    // An updater that is there but cannot be run: the exit question, then the failure.
    writeFile(home() + "/update", "not a program");
    QFile::setPermissions(home() + "/update", QFile::ReadOwner | QFile::WriteOwner);
    expectOffer("3.7.4", 1, true);
    expectMsgBox("Are you sure you wish to exit? Warnings:", vbOK);
    expectMsgBox("The updater could not be started", vbOK);
    f->notifyUpdate("3.7.4");
    unchanged();
    libraryMan::stopPlayback();
    libraryMan::setDirty(false);
}

TEST_F(UpdateCheck, DetailsEditsAreStoredBeforeTheUpdatesExitQuestion)
{
    QStringList started;
    f->setUpdaterStarter([&](const QString& commandLine) {
        started << commandLine;
        return true;
    });
    openNumbered(2);
    libraryMan::showSongDetails(2);
    frmSongDetails::get()->txtSongDetails[0]->setText("Typed Title");
    expectOffer("3.7.4", 1, true);
    expectMsgBox("Are you sure you wish to exit? Warnings:\r\n * There are unsaved changes to the library", vbCancel);
    f->notifyUpdate("3.7.4");
    EXPECT_TRUE(started.isEmpty());
    EXPECT_EQ(libraryMan::songAt(2)->title(), "Typed Title");
    EXPECT_TRUE(frmSongDetails::visibleNow());
    frmSongDetails::unload();
    libraryMan::setDirty(false);
}

TEST_F(UpdateCheck, AnHttpsSiteIsAskedOverTlsAndItsCertificateChecked)
{
    const TestCertificates certs(tmp("tls"));
    ASSERT_TRUE(certs.ok());
    const QSslConfiguration tls = certs.serverConfiguration();
    FeedServer site(&tls);
    ASSERT_TRUE(site.listening());
    site.reply = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nzqtver:3.7.3\r\n";
    const QString address = "https://127.0.0.1:" + QString::number(site.port());

    // The test's own authority stands in for one the system trusts.
    Winsock::setExtraAuthorities({certs.authority});
    expectMsgBox("You have the most recent version of Velloquin.", vbOK);
    check(address, true);
    ASSERT_EQ(site.requests.size(), 1);
    EXPECT_EQ(site.requests[0], "GET https://127.0.0.1:" + QByteArray::number(site.port()) +
                                    "/velloquin/ver.txt HTTP/1.0\r\n\r\n");
    EXPECT_TRUE(debugLog().contains(" -> Version on server:3.7.3"));

    // A certificate no trusted authority signed is refused, never ignored: nothing is asked.
    Winsock::setExtraAuthorities({});
    expectMsgBox("Couldn't find the most recent version number, there may be a network problem.", vbOK);
    check(address, true);
    EXPECT_EQ(std::count_if(site.requests.begin(), site.requests.end(), [](const QByteArray& r) { return !r.isEmpty(); }),
              1);
    EXPECT_FALSE(debugLog().contains("Version on server"));
}

// A newer version found while a step walks the library and holds the user's commands is
// offered once the step has ended: its Update would end the program in the middle of the step.
TEST_F(UpdateCheck, TheOfferWaitsForAStepThatHoldsTheCommands)
{
    openNumbered(3000);
    mainModule::setStartupUpdateCheck(false);
    qsizetype askedInStep = -1;
    int turns = 0;
    QTimer during;
    during.setSingleShot(true);
    QObject::connect(&during, &QTimer::timeout, [&] {
        ++turns;
        f->notifyUpdate("3.7.4"); // what the check's reply does when it comes now
        askedInStep = asked().size();
    });
    const qsizetype before = asked().size();
    during.start(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(30)); // the tool turns the loop at its first look
    f->menuClick("mnuLibFindDupID");
    EXPECT_EQ(turns, 1);
    EXPECT_EQ(askedInStep, before);
    EXPECT_EQ(f->lbStatus->text(), "Found 0 songs with duplicate id numbers, what a relief!");
    expectOffer("3.7.4", 2, true);
    // The offer comes at the loop's next turns; a fixed count of looks bounds one that never comes.
    for (int look = 0; look < 3000 && asked().size() == before; ++look) {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    EXPECT_EQ(asked().size(), before + 1);
    EXPECT_EQ(libraryMan::getSongCount(), 3000);
}
