#include "podcastTest.h"
#include "dripServer.h"
#include "platform/drives.h"
#include "playlist/playlistMan.h"
#include "support/ownChild.h"
#include <QDir>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <csignal>
#include <memory>

// Other copies of the program, as real processes, beside a download of this one: one of
// another install sharing the podcast folder, one of another settings file in the same program
// folder. Their start-up and their end leave the running download's files and bytes alone.
class TwoRuns : public PodcastTest {
protected:
    void TearDown() override
    {
        playlistMan::reset();
        PodcastTest::TearDown();
    }
    // Starts the program with its own settings file (downloads into `down`) and program folder.
    std::unique_ptr<QProcess> startCopy(const QString& name, const QString& programFolder, const QString& down)
    {
        const QString root = tmp(name);
        QDir().mkpath(programFolder);
        QDir().mkpath(root);
        QFile settings(root + "/settings.ini");
        EXPECT_TRUE(settings.open(QIODevice::WriteOnly));
        QString downWin = win(down);
        downWin.replace("\\", "\\\\");
        settings.write(("[velloquin\\general]\ndebugLogEverything=True\ndebugLogErrors=False\nautoLoadLibrary=0\n\n"
                        "[velloquin\\confirmations]\ncheckUpdates=0\n\n[velloquin\\rss]\ndownloadPath=" +
                        downWin + "\n")
                           .toUtf8());
        settings.close();
        auto program = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VELLOQUIN_HOME", programFolder);
        env.insert("VELLOQUIN_SETTINGS", root + "/settings.ini");
        env.insert("VELLOQUIN_DRIVES", drives::serialize());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        QDir().mkpath(tmp("run"));
        // Owner only, as a runtime folder must be: Qt makes one of its own in the shared temporary
        // folder in place of any other.
        QFile::setPermissions(tmp("run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert("XDG_RUNTIME_DIR", tmp("run")); // where each copy keeps its lock
        program->setProcessEnvironment(env);
        program->setProcessChannelMode(QProcess::MergedChannels);
        program->start(VQ_BIN_DIR "/Velloquin", {});
        return program;
    }
};

TEST_F(TwoRuns, AnotherCopysStartAndEndLeaveARunningDownloadItsFilesAndItsBytes)
{
    // A server of the test's thread: the head and half the episode at once, the rest once the
    // other copies have started and ended.
    const QByteArray episode = episodeOf(QByteArray(200000 - 10, 'a')) + QByteArray(200000, 'b');
    QTcpServer server;
    for (quint16 port = 20000 + quint16((QCoreApplication::applicationPid() * 11) % 9000); port <= 32767 && !server.isListening();
         port += 43)
        server.listen(QHostAddress::LocalHost, port);
    ASSERT_TRUE(server.isListening());
    QTcpSocket* client = nullptr;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        client = server.nextPendingConnection();
        QObject::connect(client, &QTcpSocket::readyRead, client, [&] {
            if (!client->readAll().contains("\r\n\r\n"))
                return;
            client->write("HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: " +
                          QByteArray::number(episode.size()) + "\r\n\r\n" + episode.left(200000));
        });
    });
    const QString address = "http://127.0.0.1:" + QString::number(server.serverPort()) + "/ep.mp3";
    parse(itemLines("ep.mp3", address));
    ASSERT_EQ(rssMan::getFileCount(), 1);
    const QString down = tmp("down");
    frmSettings::get()->txtRssDownloadPath->setText(win(down));
    frmSettings::get()->chkShowBat->setChecked(false);

    // Once half the episode is in: the other install starts (its start-up clears what dead
    // downloads left in the shared folder) and ends, then the copy in this program folder
    // starts and ends (its end clears its folder's work files); then the rest comes.
    std::unique_ptr<QProcess> other, beside;
    QStringList workDuring, homeDuring;
    int stage = 0;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        const auto started = [&](const QString& folder) {
            return QString::fromUtf8(readFile(folder + "/debug.log")).contains("Loading lists of recently");
        };
        if (stage == 0 && partSize(down) >= 200000) {
            workDuring = QDir(down).entryList(QDir::Files);
            homeDuring = QDir(home()).entryList({"thread*.bat", "~*.lck"}, QDir::Files);
            other = startCopy("other", tmp("other/prog"), down);
            stage = 1;
        } else if (stage == 1 && started(tmp("other/prog"))) {
            ownChild::signal(*other, SIGTERM);
            stage = 2;
        } else if (stage == 2 && other->state() == QProcess::NotRunning) {
            beside = startCopy("beside", home(), down);
            stage = 3;
        } else if (stage == 3 && started(home())) { // (this run's own log holds no start)
            ownChild::signal(*beside, SIGTERM);
            stage = 4;
        } else if (stage == 4 && beside->state() == QProcess::NotRunning) {
            EXPECT_EQ(QDir(down).entryList(QDir::Files), workDuring);
            EXPECT_EQ(QDir(home()).entryList({"thread*.bat", "~*.lck"}, QDir::Files), homeDuring);
            client->write(episode.mid(200000));
            client->disconnectFromHost();
            stage = 5;
            driver.stop();
        }
    });
    driver.start(20);
    rssMan::sendFilesToAnotherMode(3, 1);
    driver.stop();
    ASSERT_EQ(stage, 5) << debugLog().toStdString();
    ASSERT_TRUE(other && beside);
    EXPECT_EQ(other->exitCode(), 0) << other->readAll().toStdString();
    EXPECT_EQ(beside->exitCode(), 0) << beside->readAll().toStdString();
    EXPECT_EQ(workDuring.size(), 2); // the part file and its log, of this run's name
    EXPECT_TRUE(workDuring.value(0).startsWith("~download-")) << workDuring.join(", ").toStdString();

    // This run's episode, whole, and nothing else.
    EXPECT_EQ(playlistMan::getSongCount(), 1) << debugLog().toStdString();
    EXPECT_EQ(QDir(down).entryList(QDir::Files), QStringList({"ep.mp3"}));
    EXPECT_EQ(readFile(down + "/ep.mp3"), episode);
    EXPECT_EQ(QDir(home()).entryList({"thread*.bat", "~*.lck"}, QDir::Files), QStringList());
}
