#include "support/fixture.h"
#include "app/singleRun.h"
#include "platform/events.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <unistd.h>

// Starts of the program itself, as real processes, each install a program folder and a
// settings file of its own.
class SecondStart : public VqTest {
protected:
    struct Install {
        QString prog, settings;
        QString log() const { return QString::fromUtf8(readFile(prog + "/debug.log")); }
    };
    Install makeInstall(const QString& name)
    {
        Install i{tmp(name + "/prog"), tmp(name + "/settings.ini")};
        QDir().mkpath(i.prog);
        QFile f(i.settings);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[velloquin\\general]\ndebugLogEverything=True\ndebugLogErrors=False\nautoLoadLibrary=0\n\n"
                "[velloquin\\confirmations]\ncheckUpdates=0\n");
        return i;
    }
    // Where the running copy keeps its lock and listens: the test's own folder.
    QString runtime() const
    {
        QDir().mkpath(tmp("run"));
        return tmp("run");
    }
    std::unique_ptr<QProcess> start(const Install& i, const QStringList& args = {})
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VELLOQUIN_HOME", i.prog);
        env.insert("VELLOQUIN_SETTINGS", i.settings);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", runtime());
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(VQ_BIN_DIR "/Velloquin", args);
        return p;
    }
    // Lets events run, asleep between them, until the condition holds.
    static void until(const std::function<bool()>& done)
    {
        waitWhile([&] { return !done(); });
    }
    static bool upAndRunning(const Install& i) { return i.log().contains("Loading lists of recently"); }
    static void end(QProcess& p)
    {
        kill(pid_t(p.processId()), SIGTERM);
        until([&] { return p.state() == QProcess::NotRunning; });
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
    }
};

// A second start of the same install gives the running copy its feed address and ends at once
// with status 0, having started nothing of its own; the running copy fetches the feed. Another
// install runs beside it.
TEST_F(SecondStart, HandsItsFeedToTheRunningCopyAndAnotherInstallRunsBeside)
{
    QTcpServer feeds; // on a port a feed address may name
    for (quint16 port = 20000 + quint16((QCoreApplication::applicationPid() * 13) % 9000); port <= 32767 && !feeds.isListening();
         port += 37)
        feeds.listen(QHostAddress::LocalHost, port);
    ASSERT_TRUE(feeds.isListening());
    QByteArray asked;
    QObject::connect(&feeds, &QTcpServer::newConnection, [&] {
        QTcpSocket* c = feeds.nextPendingConnection();
        QObject::connect(c, &QTcpSocket::readyRead, c, [&asked, c] {
            asked += c->readAll();
            if (asked.contains("\r\n\r\n")) {
                c->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                c->disconnectFromHost();
            }
        });
    });
    const Install mine = makeInstall("mine");
    auto first = start(mine);
    until([&] { return upAndRunning(mine); });
    const QByteArray settingsBefore = readFile(mine.settings); // as the running copy wrote them

    const QString feed = "feed://127.0.0.1:" + QString::number(feeds.serverPort()) + "/handed.xml";
    auto second = start(mine, {feed});
    // It ends, or it starts a program of its own.
    until([&] { return second->state() == QProcess::NotRunning || mine.log().count("Starting program") > 1; });
    ASSERT_EQ(second->state(), QProcess::NotRunning) << "a second copy started on the same settings";
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0) << second->readAll().toStdString();
    EXPECT_EQ(mine.log().count("Starting program"), 1);
    EXPECT_EQ(readFile(mine.settings), settingsBefore);

    until([&] { return asked.contains("\r\n\r\n"); });
    EXPECT_TRUE(asked.startsWith("GET /handed.xml ")) << asked.toStdString();
    EXPECT_TRUE(mine.log().contains("Command line handed over [" + feed + "]"));

    const Install theirs = makeInstall("theirs");
    auto beside = start(theirs);
    until([&] { return upAndRunning(theirs) || beside->state() == QProcess::NotRunning; });
    EXPECT_TRUE(upAndRunning(theirs)) << beside->readAll().toStdString();
    end(*beside);
    end(*first);
    EXPECT_EQ(QDir(runtime()).entryList({"*.socket"}, QDir::System), QStringList()); // closed at their ends
}

// Where the running copy does not answer (here the test holds its lock and listens for no one),
// a second start says so and ends, having written nothing.
TEST_F(SecondStart, WhenTheRunningCopyDoesNotAnswerTheSecondSaysSoAndTouchesNothing)
{
    const Install mine = makeInstall("mine");
    const QByteArray settingsBefore = readFile(mine.settings);
    const QByteArray lockPath = QFile::encodeName(singleRun::lockFile(mine.settings));
    const int lock = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);

    auto second = start(mine, {"feed://127.0.0.1:9/never.xml"});
    until([&] { return second->state() == QProcess::NotRunning || mine.log().contains("Starting program"); });
    const bool ended = second->state() == QProcess::NotRunning;
    ::close(lock);
    ASSERT_TRUE(ended) << "it started a copy of its own";
    EXPECT_EQ(second->exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(second->readAll()).contains("Velloquin is already running with these settings, but it does not answer."));
    EXPECT_EQ(QDir(mine.prog).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    EXPECT_EQ(readFile(mine.settings), settingsBefore);
    EXPECT_EQ(QDir(runtime()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList()); // nothing listens
}
