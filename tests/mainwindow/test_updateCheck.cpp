#include "mainWindowTest.h"
#include "core/frmConfirm.h"
#include "core/mainModule.h"
#include "platform/registry.h"
#include <QTcpServer>
#include <QTcpSocket>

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
    // Runs a check against the server and waits until it has ended.
    void check(VersionServer& server, bool showResults)
    {
        registry::saveSetting("velloquin", "general", "makerWebSite", server.site());
        clearLog();
        f->checkUpdates(showResults);
        for (int i = 0; i < 300 && !debugLog().contains(" -> Done looking for updates."); ++i)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_TRUE(debugLog().contains(" -> Done looking for updates."));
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
    f->setUpdaterStarter([&](const QString& commandLine) { started << commandLine; });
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
