#include "support/fixture.h"
#include "support/ownChild.h"
#include "app/singleRun.h"
#include "platform/events.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <csignal>
#include <memory>
#include <unistd.h>

// Starts of the program itself, as real processes, each install a program folder and a
// settings file of its own.
class SecondStart : public VqTest {
protected:
    struct Install {
        QString prog, settings;
        QString log() const { return QString::fromUtf8(readFile(prog + "/debug.log")); }
    };
    Install makeInstall(const QString& name, const QString& settingsFolder = QString())
    {
        Install i{tmp(name + "/prog"), (settingsFolder.isEmpty() ? tmp(name) : settingsFolder) + "/settings.ini"};
        QDir().mkpath(i.prog);
        QDir().mkpath(QFileInfo(i.settings).absolutePath());
        QFile f(i.settings);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[velloquin\\general]\ndebugLogEverything=True\ndebugLogErrors=False\nautoLoadLibrary=0\n\n"
                "[velloquin\\confirmations]\ncheckUpdates=0\n");
        return i;
    }
    // A library file of one song, which a start opens without a question.
    QString library(const QString& name)
    {
        writeFile(tmp(name), "<ver>3.7.3</ver>\r\n<song>\r\n IDnum:id1\r\n artist:Artist\r\n title:Song 1\r\n path:" +
                                 win(tmp()).toUtf8() + "\r\n longFilename:Song 1.mp3\r\n duration:3:00\r\n offline:false\r\n"
                                 "</song>\r\n");
        return win(tmp(name));
    }
    // The environment of a start: the install's, and `runtime` as the user's runtime folder
    // (none when empty).
    std::unique_ptr<QProcess> start(const Install& i, const QStringList& args = {}, const QString& runtime = "run",
                                    const std::function<void(QProcess&)>& setUp = {})
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VELLOQUIN_HOME", i.prog);
        env.insert("VELLOQUIN_SETTINGS", i.settings);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        if (runtime.isEmpty()) {
            env.remove("XDG_RUNTIME_DIR");
            env.insert("TMPDIR", tmp()); // where Qt then makes one: in this test's folder
        } else {
            QDir().mkpath(tmp(runtime));
            // Owner only, as a runtime folder must be: Qt makes one of its own in the shared
            // temporary folder in place of any other.
            QFile::setPermissions(tmp(runtime), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            env.insert("XDG_RUNTIME_DIR", tmp(runtime));
        }
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::MergedChannels);
        if (setUp)
            setUp(*p);
        p->start(program, args);
        return p;
    }
    // The program the starts run: the build's, or a copy a user without rights can reach.
    QString program = VQ_BIN_DIR "/Velloquin";
    // Lets events run, asleep between them, until the condition holds.
    static void until(const std::function<bool()>& done)
    {
        waitWhile([&] { return !done(); });
    }
    static bool upAndRunning(const Install& i) { return i.log().contains("Loading lists of recently"); }
    static bool ended(const QProcess& p) { return p.state() == QProcess::NotRunning; }
    static void end(QProcess& p)
    {
        ASSERT_TRUE(ownChild::signal(p, SIGTERM)) << "it had ended: " << p.readAll().toStdString();
        until([&] { return ended(p); });
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
    }
    // A later start that ends: with status 0, having handed its line over, and nothing of its own.
    static void handsOver(QProcess& later)
    {
        until([&] { return ended(later); });
        EXPECT_EQ(later.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(later.exitCode(), 0) << later.readAll().toStdString();
    }
    // True while a process listens on the name the running copy of the settings file is found by.
    static bool nameHeld(const Install& i)
    {
        QFile sockets("/proc/net/unix");
        return sockets.open(QIODevice::ReadOnly) &&
               sockets.readAll().contains("@" + singleRun::serverName(i.settings).toUtf8());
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
    until([&] { return ended(*second) || mine.log().count("Starting program") > 1; });
    ASSERT_TRUE(ended(*second)) << "a second copy started on the same settings";
    handsOver(*second);
    EXPECT_EQ(mine.log().count("Starting program"), 1);
    EXPECT_EQ(readFile(mine.settings), settingsBefore);

    until([&] { return asked.contains("\r\n\r\n"); });
    EXPECT_TRUE(asked.startsWith("GET /handed.xml ")) << asked.toStdString();
    EXPECT_TRUE(mine.log().contains("Command line handed over [" + feed + "]"));

    const Install theirs = makeInstall("theirs");
    auto beside = start(theirs);
    until([&] { return upAndRunning(theirs) || ended(*beside); });
    EXPECT_TRUE(upAndRunning(theirs)) << beside->readAll().toStdString();
    EXPECT_TRUE(nameHeld(mine) && nameHeld(theirs));
    end(*beside);
    end(*first);
    EXPECT_FALSE(nameHeld(mine) || nameHeld(theirs)); // let go at their ends
}

// While the running copy does not answer (stopped, or stuck in long work), a second start says
// so and ends with 1, having written nothing. The line it gave up on is never acted on, also
// once the copy runs again; a later line is.
TEST_F(SecondStart, WhenTheRunningCopyDoesNotAnswerTheSecondSaysSoAndItsLineIsNeverActedOn)
{
    const Install mine = makeInstall("mine");
    const QString givenUp = library("given up.vql"), later = library("later.vql");
    auto first = start(mine);
    until([&] { return upAndRunning(mine); });
    ASSERT_TRUE(ownChild::signal(*first, SIGSTOP));
    const QByteArray settingsBefore = readFile(mine.settings);
    const QStringList progBefore = QDir(mine.prog).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);

    auto second = start(mine, {givenUp});
    until([&] { return ended(*second) || mine.log().count("Starting program") > 1; });
    const bool secondEnded = ended(*second);
    ownChild::signal(*first, SIGCONT);
    ASSERT_TRUE(secondEnded) << "it started a copy of its own";
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit) << "it crashed";
    EXPECT_EQ(second->exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(second->readAll()).contains("Velloquin is already running with these settings, but it does not answer."));
    EXPECT_EQ(readFile(mine.settings), settingsBefore);
    EXPECT_EQ(QDir(mine.prog).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), progBefore);

    // Running again, the copy takes the next line, which came after the one given up.
    auto third = start(mine, {later});
    handsOver(*third);
    until([&] { return mine.log().contains("Verifying song remixes") || ended(*first); });
    EXPECT_TRUE(mine.log().contains("Command line handed over [" + later + "]"));
    EXPECT_FALSE(mine.log().contains(givenUp)) << mine.log().toStdString();
    end(*first);
}

// Every start of the user finds the running copy of a settings file, whatever its environment
// (a desktop's runtime folder, none, as su, cron or a launcher leave it) and whether or not the
// settings folder can be written: starts at the same moment run one copy, and each line is
// acted on once.
TEST_F(SecondStart, EveryStartOfTheUserFindsTheRunningCopyWhateverItsEnvironment)
{
    const bool root = ::getuid() == 0;
    // The settings folder that cannot be written: one of the test's own with no write
    // permission; as root, whom no permission stops, the starts run as a user without rights.
    const QString readOnly = tmp("read-only");
    const auto noRights = [root](QProcess& p) {
        if (root)
            p.setChildProcessModifier([] {
                if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                    ::_exit(126);
            });
    };
    const struct {
        const char* name;
        QString runtimes[3]; // of the first start and of the two later ones
        bool readOnlySettings;
    } rows[] = {
        {"runtime folders differ", {"run-a", "run-b", ""}, false},
        {"settings folder cannot be written", {"", "run-a", "run-b"}, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Install mine = makeInstall(QString(row.name).replace(' ', '-'), row.readOnlySettings ? readOnly : QString());
        std::function<void(QProcess&)> setUp;
        if (row.readOnlySettings) {
            setUp = noRights;
            QFile::setPermissions(mine.settings, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
            QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                                                QFile::ReadOther | QFile::ExeOther);
            if (root) {
                // The user without rights reaches the test's folders and writes only its log.
                const auto reachable = [](const QString& path) {
                    for (QString folder = QFileInfo(path).absolutePath();
                         folder.startsWith(QDir::tempPath()) && folder != QDir::tempPath();
                         folder = QFileInfo(folder).absolutePath())
                        QFile::setPermissions(folder, QFile::permissions(folder) | QFile::ExeOther);
                };
                reachable(mine.prog);
                ASSERT_EQ(::chown(QFile::encodeName(mine.prog).constData(), 65534, 65534), 0);
                // The build's folder may be closed to other users (a checkout in a private
                // folder): the program runs from a copy in the test's own.
                const QString copy = tmp("for-all/Velloquin");
                QDir().mkpath(QFileInfo(copy).absolutePath());
                ASSERT_TRUE(QFile::copy(VQ_BIN_DIR "/Velloquin", copy));
                QFile::setPermissions(copy, QFile::permissions(copy) | QFile::ExeOther | QFile::ReadOther);
                reachable(copy);
                program = copy;
            } else {
                ASSERT_FALSE(QFileInfo(readOnly).isWritable()) << "the folder can be written all the same";
            }
        }
        const QString one = library(QString(row.name) + " one.vql"), two = library(QString(row.name) + " two.vql");
        auto first = start(mine, {}, row.runtimes[0], setUp);
        until([&] { return upAndRunning(mine) || ended(*first); });
        ASSERT_TRUE(upAndRunning(mine)) << first->readAll().toStdString();
        auto second = start(mine, {one}, row.runtimes[1], setUp);
        auto third = start(mine, {two}, row.runtimes[2], setUp);
        handsOver(*second);
        handsOver(*third);
        // (The second library opened asks whether to add its songs to those of the first.)
        until([&] { return mine.log().count("Command line handed over") >= 2 || ended(*first); });
        const QString log = mine.log();
        EXPECT_EQ(log.count("Starting program"), 1) << log.toStdString();
        EXPECT_EQ(log.count("Command line handed over [" + one + "]"), 1) << log.toStdString();
        EXPECT_EQ(log.count("Command line handed over [" + two + "]"), 1) << log.toStdString();
        end(*first);
        program = VQ_BIN_DIR "/Velloquin";
        QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}
