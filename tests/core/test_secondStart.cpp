#include "support/fixture.h"
#include "support/looks.h"
#include "support/ownChild.h"
#include "app/singleRun.h"
#include "platform/events.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QLocalSocket>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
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
    // Lets events run, asleep between them, until the condition holds: true once it does. The
    // bound, a count of looks, is reached only where a fault would make the wait endless.
    static bool soon(const std::function<bool()>& done) { return lookUntil(done, 1200, 50); }
    // The same, failing the test and naming the wait when the bound is reached.
    static bool until(const char* what, const std::function<bool()>& done)
    {
        if (soon(done))
            return true;
        ADD_FAILURE() << "waited in vain: " << what;
        return false;
    }
    static bool upAndRunning(const Install& i) { return i.log().contains("Loading lists of recently"); }
    static bool ended(const QProcess& p) { return p.state() == QProcess::NotRunning; }
    static void end(QProcess& p)
    {
        ASSERT_TRUE(ownChild::signal(p, SIGTERM)) << "it had ended: " << p.readAll().toStdString();
        ASSERT_TRUE(until("a copy ends on SIGTERM", [&] { return ended(p); }));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
    }
    // A later start that ends: with status 0, having handed its line over, and nothing of its own.
    static void handsOver(QProcess& later)
    {
        ASSERT_TRUE(until("a later start ends", [&] { return ended(later); })) << "it still runs";
        EXPECT_EQ(later.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(later.exitCode(), 0) << later.readAll().toStdString();
    }
    // Listens on a port a feed address may name (up to 32767).
    static bool listenForFeeds(QTcpServer& feeds)
    {
        for (quint16 port = 20000 + quint16((QCoreApplication::applicationPid() * 13) % 9000);
             port <= 32767 && !feeds.isListening(); port += 37)
            feeds.listen(QHostAddress::LocalHost, port);
        return feeds.isListening();
    }
    // Answers each feed asked for with 404, and adds the path it asked for to `asked`.
    static void answerFeeds(QTcpServer& feeds, QStringList& asked)
    {
        QObject::connect(&feeds, &QTcpServer::newConnection, [&feeds, &asked] {
            QTcpSocket* s = feeds.nextPendingConnection();
            QObject::connect(s, &QTcpSocket::readyRead, s, [&asked, s] {
                const QByteArray request = s->peek(s->bytesAvailable());
                if (!request.contains("\r\n\r\n"))
                    return;
                asked << QString::fromUtf8(request.split(' ').value(1));
                s->readAll();
                s->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                s->disconnectFromHost();
            });
        });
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
    QTcpServer feeds;
    ASSERT_TRUE(listenForFeeds(feeds));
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
    ASSERT_TRUE(until("the first copy is up", [&] { return upAndRunning(mine); }));
    const QByteArray settingsBefore = readFile(mine.settings); // as the running copy wrote them

    const QString feed = "feed://127.0.0.1:" + QString::number(feeds.serverPort()) + "/handed.xml";
    auto second = start(mine, {feed});
    // It ends, or it starts a program of its own.
    ASSERT_TRUE(until("the second start ends or runs",
                            [&] { return ended(*second) || mine.log().count("Starting program") > 1; }));
    ASSERT_TRUE(ended(*second)) << "a second copy started on the same settings";
    handsOver(*second);
    EXPECT_EQ(mine.log().count("Starting program"), 1);
    EXPECT_EQ(readFile(mine.settings), settingsBefore);

    ASSERT_TRUE(until("the running copy fetches the feed handed over", [&] { return asked.contains("\r\n\r\n"); }));
    EXPECT_TRUE(asked.startsWith("GET /handed.xml ")) << asked.toStdString();
    EXPECT_TRUE(mine.log().contains("Command line handed over [" + feed + "]"));

    const Install theirs = makeInstall("theirs");
    auto beside = start(theirs);
    ASSERT_TRUE(until("the other install is up", [&] { return upAndRunning(theirs) || ended(*beside); }));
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
    ASSERT_TRUE(until("the first copy is up", [&] { return upAndRunning(mine); }));
    ASSERT_TRUE(ownChild::signal(*first, SIGSTOP));
    const QByteArray settingsBefore = readFile(mine.settings);
    const QStringList progBefore = QDir(mine.prog).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);

    auto second = start(mine, {givenUp});
    ASSERT_TRUE(until("the second start ends or runs",
                            [&] { return ended(*second) || mine.log().count("Starting program") > 1; }));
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
    ASSERT_TRUE(until("the running copy acts on the later line",
                            [&] { return mine.log().contains("Verifying song remixes") || ended(*first); }));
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
        ASSERT_TRUE(until("the first copy is up", [&] { return upAndRunning(mine) || ended(*first); }));
        ASSERT_TRUE(upAndRunning(mine)) << first->readAll().toStdString();
        auto second = start(mine, {one}, row.runtimes[1], setUp);
        auto third = start(mine, {two}, row.runtimes[2], setUp);
        handsOver(*second);
        handsOver(*third);
        // (The second library opened asks whether to add its songs to those of the first.)
        ASSERT_TRUE(until("the running copy takes both lines",
                                [&] { return mine.log().count("Command line handed over") >= 2 || ended(*first); }));
        const QString log = mine.log();
        EXPECT_EQ(log.count("Starting program"), 1) << log.toStdString();
        EXPECT_EQ(log.count("Command line handed over [" + one + "]"), 1) << log.toStdString();
        EXPECT_EQ(log.count("Command line handed over [" + two + "]"), 1) << log.toStdString();
        end(*first);
        program = VQ_BIN_DIR "/Velloquin";
        QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

namespace {
// The abstract-namespace address of a name, as the program's own sockets spell it.
std::pair<sockaddr_un, socklen_t> abstractAddress(const QString& name)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = name.toUtf8();
    std::memcpy(address.sun_path + 1, bytes.constData(), size_t(bytes.size()));
    return {address, socklen_t(offsetof(sockaddr_un, sun_path) + 1 + bytes.size())};
}
}

// Another user's program that holds the name an install's running copy is found by neither
// stops nor fools a start: whether it takes connections, has a full queue or never listens, the
// start runs alone with its command line, says so, and tells that program nothing.
TEST_F(SecondStart, ANameHeldByAnotherUsersProgramNeitherStopsNorFoolsAStart)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "a process of another user is started as root only";
    enum class Holds { Accepting, FullQueue, NeverListening };
    constexpr int kHeldFd = 100; // where the other user's program keeps the name
    const struct {
        const char* name;
        Holds holds;
    } rows[] = {{"taking connections", Holds::Accepting},
                {"with a full queue", Holds::FullQueue},
                {"never listening", Holds::NeverListening}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Install mine = makeInstall(QString(row.name).replace(' ', '-'));
        const QString lib = library(QString(row.name) + ".vql");
        const auto [address, length] = abstractAddress(singleRun::serverName(mine.settings));
        // The other user's program: a sleep of user nobody, which took the name before it began.
        QProcess holder;
        const Holds holds = row.holds;
        holder.setChildProcessModifier([address = address, length = length, holds] {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(126);
            const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (s < 0 || ::bind(s, reinterpret_cast<const sockaddr*>(&address), length) != 0)
                ::_exit(125);
            if (holds != Holds::NeverListening && ::listen(s, holds == Holds::FullQueue ? 0 : 16) != 0)
                ::_exit(124);
            if (::dup2(s, kHeldFd) < 0)
                ::_exit(123);
        });
        holder.start("sleep", {"300"});
        ASSERT_TRUE(holder.waitForStarted()) << holder.errorString().toStdString();
        std::vector<int> queued; // connections of the test's own that fill the queue
        const auto closeQueued = qScopeGuard([&] {
            for (int fd : queued)
                ::close(fd);
        });
        if (row.holds == Holds::FullQueue) {
            bool full = false;
            for (int n = 0; n < 64 && !full; ++n) {
                const int c = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
                if (::connect(c, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
                    queued.push_back(c);
                } else {
                    full = errno == EAGAIN;
                    ::close(c);
                }
            }
            ASSERT_TRUE(full) << "the queue takes every connection";
        }

        auto p = start(mine, {lib});
        const bool running = soon([&] { return mine.log().contains("Command line arguments [" + lib + "]") || ended(*p); });
        const QString said = QString::fromUtf8(p->readAll());
        ASSERT_TRUE(running) << "the start still waits";
        ASSERT_FALSE(ended(*p)) << "exit code " << p->exitCode() << ": " << said.toStdString();
        EXPECT_TRUE(said.contains("another user's program holds the name this install's running copy is found by")) << said.toStdString();
        EXPECT_TRUE(mine.log().contains("another user's program holds the name")) << mine.log().toStdString();
        EXPECT_EQ(mine.log().count("Starting program"), 1);

        // Nothing was said to that program: what reached its queue holds no byte.
        if (row.holds == Holds::Accepting) {
            const int pidfd = int(syscall(SYS_pidfd_open, pid_t(holder.processId()), 0));
            const int held = pidfd < 0 ? -1 : int(syscall(SYS_pidfd_getfd, pidfd, kHeldFd, 0));
            if (held < 0) {
                ADD_FAILURE() << "the other user's socket cannot be looked at: " << std::strerror(errno);
            } else {
                ::fcntl(held, F_SETFL, ::fcntl(held, F_GETFL) | O_NONBLOCK);
                int connections = 0;
                qint64 bytes = 0;
                for (int c; (c = ::accept4(held, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0; ::close(c)) {
                    ++connections;
                    char buffer[4096];
                    for (ssize_t n; (n = ::recv(c, buffer, sizeof buffer, 0)) > 0;)
                        bytes += n;
                }
                EXPECT_GE(connections, 1) << "the start never asked";
                EXPECT_EQ(bytes, 0) << "the command line went to another user's program";
                ::close(held);
            }
            if (pidfd >= 0)
                ::close(pidfd);
        }
        end(*p);
        ownChild::signal(holder, SIGKILL);
        ASSERT_TRUE(until("the other user's program ends", [&] { return ended(holder); }));
    }
}

// A running copy that goes between its promise and its word that the line is queued (killed,
// or crashed) leaves the later start to take the name and run with its line: it never ends as
// if the line had been handed over. (The copy's part is played here up to its "ok"; then its
// connection and its name close, as a killed copy's do.)
TEST_F(SecondStart, ALaterStartWhoseCopyGoesBeforeConfirmingRunsWithItsLine)
{
    const Install mine = makeInstall("mine");
    const QString lib = library("mine.vql");
    QLocalServer copy;
    copy.setSocketOptions(QLocalServer::AbstractNamespaceOption);
    ASSERT_TRUE(copy.listen(singleRun::serverName(mine.settings))) << copy.errorString().toStdString();
    QByteArray heard;
    bool gone = false;
    QObject::connect(&copy, &QLocalServer::newConnection, [&] {
        QLocalSocket* c = copy.nextPendingConnection();
        QObject::connect(c, &QLocalSocket::readyRead, c, [&, c] {
            heard += c->readAll();
            if (heard == lib.toUtf8() + '\n') {
                c->write("ok\n");
                c->flush();
            } else if (heard.endsWith("\ngo\n") && !gone) {
                gone = true;
                c->abort();
                copy.close();
            }
        });
    });

    auto later = start(mine, {lib});
    ASSERT_TRUE(soon([&] { return gone || ended(*later); })) << heard.toStdString();
    ASSERT_TRUE(gone) << "the later start ended before it confirmed: " << later->readAll().toStdString();
    const bool ran = soon([&] { return mine.log().contains("Command line arguments [" + lib + "]") || ended(*later); });
    ASSERT_FALSE(ended(*later)) << "it ended (exit code " << later->exitCode() << ") as if the copy had its line";
    ASSERT_TRUE(ran);
    EXPECT_EQ(mine.log().count("Starting program"), 1);
    EXPECT_TRUE(nameHeld(mine));
    end(*later);
}

// Lines that later starts bring while the running copy shows a box are not taken behind it:
// the starts wait, and when the copy is ended by a signal with the box up, one of them runs
// itself with its line and the other hands its line to it. No line is lost, each is acted on
// once.
TEST_F(SecondStart, LinesBroughtWhileABoxIsUpWaitAndOutliveASignalThatEndsTheCopy)
{
    const Install mine = makeInstall("mine");
    const QString a = library("a.vql"), b = library("b.vql"), c = library("c.vql"), d = library("d.vql");
    auto first = start(mine, {a});
    ASSERT_TRUE(until("the first copy is up", [&] { return upAndRunning(mine) || ended(*first); }));
    ASSERT_FALSE(ended(*first)) << first->readAll().toStdString();
    // Songs are loaded: opening the next library asks whether to add to them, and no one answers.
    auto withB = start(mine, {b});
    handsOver(*withB);
    ASSERT_TRUE(until("the running copy takes the second line",
                            [&] { return mine.log().contains("Command line handed over [" + b + "]"); }));

    auto withC = start(mine, {c});
    auto withD = start(mine, {d});
    const auto waits = [&](const QString& lib) {
        return mine.log().contains("A later start waits with its command line [" + lib + "]");
    };
    ASSERT_TRUE(until("the later starts wait behind the box",
                            [&] { return (waits(c) || ended(*withC)) && (waits(d) || ended(*withD)); }));
    ASSERT_FALSE(ended(*withC) || ended(*withD)) << "a start ended while its line waited behind the box";
    ASSERT_TRUE(ownChild::signal(*first, SIGTERM));
    ASSERT_TRUE(until("the copy ends on SIGTERM", [&] { return ended(*first); }));
    EXPECT_EQ(first->exitCode(), 0);

    const auto actedOn = [&](const QString& lib) {
        const QString log = mine.log();
        return log.count("Command line arguments [" + lib + "]") + log.count("Command line handed over [" + lib + "]");
    };
    ASSERT_TRUE(until("both lines are acted on",
                            [&] { return (actedOn(c) && actedOn(d)) || (ended(*withC) && ended(*withD)); }));
    EXPECT_EQ(actedOn(c), 1);
    EXPECT_EQ(actedOn(d), 1);
    EXPECT_EQ(mine.log().count("Starting program"), 2);
    // One runs; the other handed its line to it and ends with 0.
    ASSERT_TRUE(until("one of the later starts ends", [&] { return ended(*withC) || ended(*withD); }));
    ASSERT_NE(ended(*withC), ended(*withD));
    QProcess& running = ended(*withC) ? *withD : *withC;
    handsOver(ended(*withC) ? *withC : *withD);
    end(running);
}

// One settings file is one running copy whatever path reaches it: a hard link to it (still
// naming the file the copy started with after its saves put new files in its place), or a link
// made before its target, through which the first start came.
TEST_F(SecondStart, AHardLinkOrALinkMadeBeforeItsTargetFindsTheRunningCopy)
{
    QTcpServer feeds; // the feed each later start hands over, fetched by the copy that has it
    ASSERT_TRUE(listenForFeeds(feeds));
    QStringList asked;
    answerFeeds(feeds, asked);
    const auto feed = [&](const QString& name) {
        return "feed://127.0.0.1:" + QString::number(feeds.serverPort()) + "/" + name + ".xml";
    };
    const auto identity = [](const QString& path) {
        struct stat st{};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? std::pair(st.st_dev, st.st_ino)
                                                                         : std::pair(dev_t(0), ino_t(0));
    };

    {
        SCOPED_TRACE("a hard link");
        const Install mine = makeInstall("hard");
        const QString linked = tmp("hard/elsewhere/linked.ini");
        QDir().mkpath(QFileInfo(linked).absolutePath());
        ASSERT_EQ(::link(QFile::encodeName(mine.settings).constData(), QFile::encodeName(linked).constData()), 0);
        auto first = start(mine);
        ASSERT_TRUE(until("the first copy is up", [&] { return upAndRunning(mine) || ended(*first); }));
        ASSERT_FALSE(ended(*first));
        // The copy has saved its settings: a new file stands under the settings file's name,
        // and the link names the file the copy started with.
        EXPECT_NE(identity(mine.settings), identity(linked));
        for (const QString& path : {linked, mine.settings}) {
            auto later = start({mine.prog, path}, {feed(QFileInfo(path).baseName())});
            ASSERT_TRUE(soon([&] { return ended(*later); })) << "a second copy runs for the path " << path.toStdString();
            handsOver(*later);
            ASSERT_TRUE(until("the copy fetches the feed handed over",
                                    [&] { return asked.contains("/" + QFileInfo(path).baseName() + ".xml"); }));
        }
        EXPECT_EQ(mine.log().count("Starting program"), 1);
        end(*first);
    }
    {
        SCOPED_TRACE("a link made before its target");
        const QString target = tmp("dangling/store/target.ini"), link = tmp("dangling/link.ini");
        QDir().mkpath(QFileInfo(target).absolutePath());
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
        const Install throughLink{tmp("dangling/prog"), link};
        QDir().mkpath(throughLink.prog);
        auto first = start(throughLink);
        ASSERT_TRUE(soon([&] { return QFileInfo::exists(target) || ended(*first); }));
        ASSERT_FALSE(ended(*first)) << first->readAll().toStdString();
        // The target, reached by its own path, finds the copy that came through the link.
        ASSERT_TRUE(soon([&] { return nameHeld({throughLink.prog, target}) || ended(*first); })) << "the copy holds another name";
        auto later = start({throughLink.prog, target}, {feed("target")});
        ASSERT_TRUE(soon([&] { return ended(*later); })) << "a second copy runs for the target";
        handsOver(*later);
        ASSERT_TRUE(until("the copy fetches the feed handed over", [&] { return asked.contains("/target.xml"); }));
        end(*first);
    }
}

// A settings file that another program puts a new file in place of under the running copy (sed
// -i, an editor that saves by rename, a backup put back) is still that copy's: each later start
// hands its line to it, before and after the copy saves its settings again.
TEST_F(SecondStart, ASettingsFileReplacedUnderTheRunningCopyStillFindsIt)
{
    QTcpServer feeds; // the feed each later start hands over, fetched by the copy that has it
    ASSERT_TRUE(listenForFeeds(feeds));
    QStringList asked;
    answerFeeds(feeds, asked);
    const auto identity = [](const QString& path) {
        struct stat st{};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? std::pair(st.st_dev, st.st_ino)
                                                                         : std::pair(dev_t(0), ino_t(0));
    };
    const Install mine = makeInstall("replaced");
    const QString backup = tmp("replaced/settings.ini.bak");
    ASSERT_TRUE(QFile::copy(mine.settings, backup));
    auto first = start(mine);
    ASSERT_TRUE(until("the first copy is up", [&] { return upAndRunning(mine) || ended(*first); }));
    ASSERT_FALSE(ended(*first)) << first->readAll().toStdString();

    const QString lib = library("replaced.vql");
    auto last = identity(mine.settings); // the file that stands under the name since the row before
    const struct {
        const char* name;
        std::function<bool()> replace; // true once a new file stands under the settings file's name
        QString line;                  // what the later start hands over
    } rows[] = {
        {"sed -i",
         [&] {
             return QProcess::execute("sed", {"-i", "s/^checkUpdates=0$/checkUpdates=0/", mine.settings}) == 0;
         },
         "feed://127.0.0.1:" + QString::number(feeds.serverPort()) + "/sed.xml"},
        {"a backup put back",
         [&] { return ::rename(QFile::encodeName(backup).constData(), QFile::encodeName(mine.settings).constData()) == 0; },
         "feed://127.0.0.1:" + QString::number(feeds.serverPort()) + "/backup.xml"},
        // Opening the library the line names saves the copy's settings: a file of its own then
        // stands under the name, and the next start finds the copy too.
        {"an editor's save",
         [&] {
             writeFile(mine.settings + ".new", readFile(mine.settings));
             return ::rename(QFile::encodeName(mine.settings + ".new").constData(),
                             QFile::encodeName(mine.settings).constData()) == 0;
         },
         lib},
        {"the copy's own save",
         [&] { return until("the copy saves its settings", [&] { return identity(mine.settings) != last; }); },
         "feed://127.0.0.1:" + QString::number(feeds.serverPort()) + "/saved.xml"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(row.replace());
        EXPECT_NE(identity(mine.settings), last) << "the file was written in place";
        last = identity(mine.settings);
        auto later = start(mine, {row.line});
        ASSERT_TRUE(until("the later start ends or runs",
                          [&] { return ended(*later) || mine.log().count("Starting program") > 1; }));
        ASSERT_TRUE(ended(*later)) << "a second copy runs on the same settings file";
        handsOver(*later);
        ASSERT_TRUE(until("the running copy acts on the line",
                          [&] { return mine.log().contains("Command line handed over [" + row.line + "]"); }));
    }
    EXPECT_EQ(mine.log().count("Starting program"), 1);
    end(*first);
}

// The name of a settings file the running copy no longer runs on (another program put a new file
// in its place) may come to name another install's file: here a hard link keeps the old file as
// another install's settings, as a reused file number would make a new one. The copy that held
// the name lets it go once a start of that install comes, and the start runs with its own line;
// the copy takes nothing of another install's. A start of the copy's own install still finds it.
TEST_F(SecondStart, ANameOfAFileTheRunningCopyNoLongerRunsOnLeadsNoOtherInstallsStartToIt)
{
    const auto identity = [](const QString& path) {
        struct stat st{};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? std::pair(st.st_dev, st.st_ino)
                                                                         : std::pair(dev_t(0), ino_t(0));
    };
    const Install mine = makeInstall("gone");
    auto first = start(mine);
    ASSERT_TRUE(until("the first copy is up", [&] { return upAndRunning(mine) || ended(*first); }));
    ASSERT_FALSE(ended(*first)) << first->readAll().toStdString();

    // The file the copy runs on now, kept under another install's settings name; then another
    // program puts a new file in its place.
    const Install other{tmp("other/prog"), tmp("other/settings.ini")};
    QDir().mkpath(other.prog);
    ASSERT_EQ(::link(QFile::encodeName(mine.settings).constData(), QFile::encodeName(other.settings).constData()), 0);
    ASSERT_TRUE(nameHeld(other)) << "the copy saved again meanwhile: its file is another";
    writeFile(mine.settings + ".new", readFile(mine.settings));
    ASSERT_EQ(::rename(QFile::encodeName(mine.settings + ".new").constData(), QFile::encodeName(mine.settings).constData()),
              0);
    ASSERT_NE(identity(mine.settings), identity(other.settings));
    ASSERT_TRUE(nameHeld(other));

    const QString lib = library("other.vql");
    auto later = start(other, {lib});
    ASSERT_TRUE(until("the other install's start runs or ends", [&] {
        return ended(*later) || other.log().contains("Command line arguments [" + lib + "]");
    }));
    EXPECT_FALSE(mine.log().contains("Command line handed over [" + lib + "]")) << "the copy took another install's line";
    ASSERT_FALSE(ended(*later)) << "it ended without running: " << later->readAll().toStdString();
    EXPECT_EQ(other.log().count("Starting program"), 1);

    // The copy's own install still hands its lines to it.
    const QString own = library("own.vql");
    auto mineLater = start(mine, {own});
    ASSERT_TRUE(until("the copy takes its install's line",
                      [&] { return mine.log().contains("Command line handed over [" + own + "]") || ended(*mineLater); }));
    handsOver(*mineLater);
    EXPECT_TRUE(mine.log().contains("Command line handed over [" + own + "]"));
    EXPECT_EQ(mine.log().count("Starting program"), 1);
    end(*later);
    end(*first);
}
