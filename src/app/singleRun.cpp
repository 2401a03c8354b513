#include "app/singleRun.h"
#include "core/mainModule.h"
#include "core/toolBox.h"
#include "platform/registry.h"
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <sys/socket.h>
#include <unistd.h>

namespace singleRun {
namespace {

// How long a later start waits without a word from the running copy before it gives up.
constexpr int kAnswerMs = 5000;
// How often a copy that may still end tells a waiting start to keep waiting.
constexpr int kStillWaitMs = 250;
// No command line is that long.
constexpr qsizetype kLongestLine = 1024 * 1024;

QLocalServer* g_server = nullptr;
std::function<bool()> g_accepting;
std::function<void(const QString&)> g_act;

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

// The user at the other end of a connection; -1 when it cannot be told.
uid_t peerUser(const QLocalSocket& socket)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    const int fd = int(socket.socketDescriptor());
    return fd >= 0 && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 ? peer.uid : uid_t(-1);
}

bool accepting() { return g_act && g_accepting && g_accepting(); }

// A later start's connection: its command line, then its confirmation once this copy promised.
class Later : public QObject {
public:
    explicit Later(QLocalSocket* socket) : QObject(socket), m_socket(socket)
    {
        connect(socket, &QLocalSocket::readyRead, this, [this] { read(); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        m_still.setInterval(kStillWaitMs);
        connect(&m_still, &QTimer::timeout, this, [this] { answer(); });
        read(); // (what came with the connection)
    }

private:
    enum class State { Reading, Waiting, Promised, Done };

    void read()
    {
        m_got += m_socket->readAll();
        for (qsizetype end = m_got.indexOf('\n'); end >= 0 && m_state != State::Done; end = m_got.indexOf('\n')) {
            const QByteArray line = m_got.left(end);
            m_got.remove(0, end + 1);
            if (m_state == State::Reading) {
                m_line = QString::fromUtf8(line);
                m_state = State::Waiting;
                answer();
            } else if (m_state == State::Promised && line == "go") {
                m_state = State::Done;
                m_still.stop();
                m_socket->disconnectFromServer();
                g_act(m_line);
            }
        }
        if (m_got.size() > kLongestLine)
            m_socket->abort();
    }

    // Promised while this copy will act on the line; "wait" (again and again) while it may
    // still end.
    void answer()
    {
        if (m_state != State::Waiting)
            return;
        if (accepting()) {
            m_still.stop();
            m_state = State::Promised;
            m_socket->write("ok\n");
        } else {
            if (!m_still.isActive()) {
                m_still.start();
                mainModule::debugLog("A later start waits with its command line [" + toolBox::escapeControls(m_line) +
                                     "]: this copy may still end");
            }
            m_socket->write("wait\n");
        }
        m_socket->flush();
    }

    QLocalSocket* m_socket;
    QByteArray m_got;
    QString m_line;
    State m_state = State::Reading;
    QTimer m_still;
};

// Takes the name for this process; false when another holds it (or it cannot be had: inUse
// tells which).
bool listenHere(const QString& name, bool* inUse = nullptr)
{
    auto* server = new QLocalServer;
    server->setSocketOptions(QLocalServer::AbstractNamespaceOption);
    if (!server->listen(name)) {
        if (inUse)
            *inUse = server->serverError() == QAbstractSocket::AddressInUseError;
        delete server;
        return false;
    }
    g_server = server;
    QObject::connect(server, &QLocalServer::newConnection, server, [server] {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            // Only the user's own starts hand lines over.
            if (peerUser(*socket) != ::getuid())
                socket->abort();
            else
                new Later(socket);
        }
    });
    // Closed at the end at the latest, and the name is free again.
    qAddPostRoutine(release);
    return true;
}

// Hands the command line to the running copy. Waits in the event loop while the copy says it
// may still end; the name is this start's once that copy has ended.
Start handOver(const QString& name, const QString& commandLine)
{
    QEventLoop loop;
    Start result = Start::NoAnswer;
    bool done = false;
    QByteArray answer;
    QTimer deadline, retry;
    deadline.setSingleShot(true);
    retry.setSingleShot(true);
    auto* socket = new QLocalSocket;
    socket->setSocketOptions(QLocalSocket::AbstractNamespaceOption);

    const auto finish = [&](Start how) {
        if (done)
            return;
        done = true;
        result = how;
        loop.quit();
    };
    const auto tryAgain = [&] {
        if (!done && !retry.isActive())
            retry.start(100);
    };
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] { finish(Start::NoAnswer); });
    QObject::connect(&retry, &QTimer::timeout, &loop, [&] {
        if (listenHere(name)) {
            finish(Start::First);
            return;
        }
        socket->abort();
        answer.clear();
        socket->connectToServer(name);
    });
    QObject::connect(socket, &QLocalSocket::connected, &loop, [&] {
        if (peerUser(*socket) != ::getuid()) {
            finish(Start::Alone);
            return;
        }
        socket->write(commandLine.toUtf8().replace('\n', ' ') + '\n');
        socket->flush();
    });
    QObject::connect(socket, &QLocalSocket::readyRead, &loop, [&] {
        answer += socket->readAll();
        for (qsizetype end = answer.indexOf('\n'); end >= 0 && !done; end = answer.indexOf('\n')) {
            const QByteArray line = answer.left(end);
            answer.remove(0, end + 1);
            if (line == "ok") {
                // The confirmation: from here on the line is the running copy's.
                socket->write("go\n");
                socket->flush();
                socket->waitForBytesWritten(kAnswerMs);
                finish(Start::HandedOver);
            } else if (line == "wait") {
                deadline.start(kAnswerMs);
            } else {
                // (A copy that takes nothing more: it is ending.)
                socket->abort();
                tryAgain();
            }
        }
    });
    QObject::connect(socket, &QLocalSocket::disconnected, &loop, tryAgain);
    QObject::connect(socket, &QLocalSocket::errorOccurred, &loop, [&] {
        if (socket->state() == QLocalSocket::UnconnectedState)
            tryAgain();
    });
    deadline.start(kAnswerMs);
    socket->connectToServer(name);
    loop.exec();
    // Nothing of the hand-over outlives it: no event of it reaches this function's objects
    // once it has returned (a box shown next runs an event loop of its own).
    socket->disconnect();
    socket->abort();
    delete socket;
    return result;
}

QString key(const QString& settingsFile)
{
    const QByteArray id = QByteArray::number(qulonglong(::getuid())) + '\n' + QFile::encodeName(canonical(settingsFile));
    return QString::fromLatin1(QCryptographicHash::hash(id, QCryptographicHash::Sha256).toHex().left(32));
}

}

QString serverName(const QString& settingsFile) { return "velloquin-" + key(settingsFile); }

Start claim(const QString& commandLine)
{
    const QString name = serverName(registry::filePath());
    bool inUse = false;
    if (listenHere(name, &inUse))
        return Start::First;
    // Where the name cannot be had at all, the program runs all the same.
    return inUse ? handOver(name, commandLine) : Start::Alone;
}

void acceptHandedOver(std::function<bool()> accepting, std::function<void(const QString&)> act)
{
    g_accepting = std::move(accepting);
    g_act = std::move(act);
}

void release()
{
    delete g_server;
    g_server = nullptr;
}

}
