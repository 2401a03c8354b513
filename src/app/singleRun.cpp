#include "app/singleRun.h"
#include "platform/registry.h"
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace singleRun {
namespace {

// How long a later start waits for the running copy to take its command line.
constexpr int kAnswerMs = 5000;

QLocalServer* g_server = nullptr;
QStringList g_kept;                               // handed over before there was anywhere to go
std::function<bool(const QString&)> g_act;

// The settings file as one name for every way of writing it (a link, "..", a relative path).
QString canonical(const QString& settingsFile)
{
    const QFileInfo file(settingsFile);
    const QString existing = file.canonicalFilePath();
    if (!existing.isEmpty())
        return existing;
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    return (folder.isEmpty() ? file.absolutePath() : folder) + "/" + file.fileName();
}

QString key(const QString& settingsFile)
{
    const QByteArray id = QByteArray::number(qulonglong(getuid())) + '\n' + QFile::encodeName(canonical(settingsFile));
    return QString::fromLatin1(QCryptographicHash::hash(id, QCryptographicHash::Sha256).toHex().left(24));
}

// False when the running copy is ending and takes nothing more.
bool handOn(const QString& commandLine)
{
    if (g_act)
        return g_act(commandLine);
    g_kept << commandLine;
    return true;
}

// A later start's connection: one line, its command line; answered "ok" once it is kept, "no"
// when this copy is ending (the later start then runs once this one has ended).
void serve(QLocalSocket* socket)
{
    auto* got = new QByteArray;
    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QObject::destroyed, [got] { delete got; });
    QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, got] {
        *got += socket->readAll();
        const qsizetype end = got->indexOf('\n');
        if (end < 0) {
            if (got->size() > 1024 * 1024)
                socket->abort(); // no command line is that long
            return;
        }
        const QString commandLine = QString::fromUtf8(got->left(end));
        got->clear();
        socket->write(handOn(commandLine) ? "ok\n" : "no\n");
        socket->flush();
        socket->disconnectFromServer();
    });
}

// Hands the command line to the running copy. Waits in the event loop, trying again while the
// running copy is not listening yet (it is still starting) or is ending; the lock it held is
// this start's once it has ended.
Start handOver(const QString& name, const QString& commandLine, int lockFd)
{
    QEventLoop loop;
    QLocalSocket socket;
    bool taken = false, lockFree = false;
    QByteArray answer;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    QTimer retry;
    retry.setSingleShot(true);
    QObject::connect(&retry, &QTimer::timeout, &socket, [&] {
        if (::flock(lockFd, LOCK_EX | LOCK_NB) == 0) {
            lockFree = true;
            loop.quit();
            return;
        }
        socket.abort();
        answer.clear();
        socket.connectToServer(name);
    });
    QObject::connect(&socket, &QLocalSocket::connected, &socket,
                     [&] { socket.write(commandLine.toUtf8().replace('\n', ' ') + '\n'); });
    QObject::connect(&socket, &QLocalSocket::errorOccurred, &socket, [&](QLocalSocket::LocalSocketError error) {
        if (error == QLocalSocket::ServerNotFoundError || error == QLocalSocket::ConnectionRefusedError)
            retry.start(100);
    });
    QObject::connect(&socket, &QLocalSocket::readyRead, &socket, [&] {
        answer += socket.readAll();
        if (answer.contains('\n')) {
            taken = answer.startsWith("ok\n");
            if (taken)
                loop.quit();
            else
                retry.start(100);
        }
    });
    QObject::connect(&socket, &QLocalSocket::disconnected, &loop, [&] {
        if (!taken && !answer.contains('\n'))
            retry.start(100);
    });
    deadline.start(kAnswerMs);
    socket.connectToServer(name);
    loop.exec();
    return taken ? Start::HandedOver : lockFree ? Start::First : Start::NoAnswer;
}

}

// The user's folder for such files, where the session gives one.
QString runtimeFolder()
{
    const QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return folder.isEmpty() || !QFileInfo(folder).isDir() ? QDir::tempPath() : folder;
}

// Beside the settings file: it stays there (a lock file removed at the end could be taken by
// two later starts at once, one through the old file and one through a new one).
QString lockFile(const QString& settingsFile) { return canonical(settingsFile) + ".lock"; }

QString serverName(const QString& settingsFile)
{
    // A socket's path is short (108 bytes with its end); a longer one goes to the system's place.
    const QString path = runtimeFolder() + "/velloquin-" + key(settingsFile) + ".socket";
    return QFile::encodeName(path).size() < 100 ? path : "velloquin-" + key(settingsFile);
}

Start claim(const QString& commandLine)
{
    const QString settings = registry::filePath();
    QDir().mkpath(QFileInfo(settings).absolutePath());
    const QByteArray lock = QFile::encodeName(lockFile(settings));
    // The lock is held by this process (never by what it starts) until its end, however it ends.
    const int fd = ::open(lock.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        const Start start = handOver(serverName(settings), commandLine, fd);
        if (start != Start::First) {
            ::close(fd);
            return start;
        }
    }
    // Where no lock can be had (no folder to keep it in) the program runs all the same.
    // The name of a copy that ended without closing it is free again.
    g_server = new QLocalServer;
    g_server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(serverName(settings));
    QObject::connect(g_server, &QLocalServer::newConnection, g_server, [] {
        while (QLocalSocket* socket = g_server->nextPendingConnection())
            serve(socket);
    });
    g_server->listen(serverName(settings));
    // Closed at the end, its socket file goes with it.
    qAddPostRoutine([] {
        delete g_server;
        g_server = nullptr;
    });
    return Start::First;
}

void acceptHandedOver(std::function<bool(const QString&)> act)
{
    g_act = std::move(act);
    for (const QString& commandLine : std::exchange(g_kept, {}))
        g_act(commandLine);
}

}
