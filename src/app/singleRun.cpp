#include "app/singleRun.h"
#include "core/mainModule.h"
#include "core/toolBox.h"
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
#include <cstring>
#include <fcntl.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <map>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace singleRun {
namespace {

// No command line is that long.
constexpr qsizetype kLongestLine = 1024 * 1024;
// How often in a row the name is taken afresh when the settings file was replaced meanwhile.
constexpr int kTakeTries = 8;

// The names this copy listens on: the settings file's at the start and now (and, while a save
// puts a new file in its place, the new one's), and that of the place the file is kept at, which
// finds this copy whatever another program put there meanwhile.
std::map<QString, QLocalServer*> g_servers;
QString g_startName, g_currentName, g_nextName, g_placeName;
QString g_settingsFile; // as this copy reaches it, whatever its working folder
int g_startFile = -1; // the settings file as it was at the start: while it is open no other file
                      // takes its number, and so its name
std::function<bool()> g_accepting;
std::function<void(const QString&)> g_act;
int g_promised = 0; // lines promised and not yet confirmed by their senders
int g_waits = 0;
QString g_whyAlone;

// --- Names

QString nameOf(const QByteArray& what)
{
    const QByteArray id = QByteArray::number(qulonglong(::getuid())) + '\n' + what;
    return "velloquin-" +
           QString::fromLatin1(QCryptographicHash::hash(id, QCryptographicHash::Sha256).toHex().left(32));
}

QString nameOfFile(const struct stat& file)
{
    return nameOf("file " + QByteArray::number(qulonglong(file.st_dev)) + ' ' +
                  QByteArray::number(qulonglong(file.st_ino)));
}

// Where a settings file that is not there (yet) would be: a link leads to its target, made or
// not, and the folder is named as itself.
QString whereItWouldBe(const QString& settingsFile)
{
    QFileInfo file(QFileInfo(settingsFile).absoluteFilePath());
    for (int depth = 0; depth < 40 && file.isSymLink(); ++depth)
        file.setFile(file.symLinkTarget());
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    return (folder.isEmpty() ? file.absolutePath() : folder) + "/" + file.fileName();
}

// The name of the place the settings file is kept at, whatever file stands there: links are
// followed to their target and the folder is named as itself.
QString nameOfPlace(const QString& settingsFile)
{
    return nameOf("path " + QFile::encodeName(whereItWouldBe(settingsFile)));
}

// The name that goes with the settings file as it is now: its identity once it exists (the name
// of its place while it does not).
QString nameNow(const QString& settingsFile, int openFile = -1)
{
    struct stat file{};
    if (openFile >= 0 ? ::fstat(openFile, &file) == 0 : ::stat(QFile::encodeName(settingsFile).constData(), &file) == 0)
        return nameOfFile(file);
    return nameOfPlace(settingsFile);
}

// The settings file opened to be read (made, empty, when it is missing: through a link made
// before its target, the target), so that its identity names the running copy from the first
// start on; -1 when it cannot be opened.
int openSettingsFile(const QString& settingsFile)
{
    const QByteArray path = QFile::encodeName(settingsFile);
    const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    const int fd = ::open(path.constData(), flags);
    if (fd >= 0 || errno != ENOENT)
        return fd;
    QDir().mkpath(QFileInfo(settingsFile).absolutePath());
    return ::open(path.constData(), flags | O_CREAT, 0666);
}

// --- Who is at the other end

// The user at the other end of a connection; -1 when it cannot be told.
uid_t peerUser(const QLocalSocket& socket)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    const int fd = int(socket.socketDescriptor());
    return fd >= 0 && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 ? peer.uid : uid_t(-1);
}

// The user whose program holds the name in the abstract namespace (listening or not), asked of
// the system's socket table; -1 when it cannot be told. (For a name that takes no connection: a
// full queue, or a socket that never listens.)
uid_t holderOf(const QString& name)
{
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0)
        return uid_t(-1);
    const timeval wait{1, 0}; // the system answers at once; this only bounds a refusal to
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    struct {
        nlmsghdr header;
        unix_diag_req request;
    } ask{};
    ask.header.nlmsg_len = sizeof ask;
    ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    ask.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    ask.request.sdiag_family = AF_UNIX;
    ask.request.udiag_states = ~0u;
    ask.request.udiag_show = UDIAG_SHOW_NAME | UDIAG_SHOW_UID;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    const QByteArray wanted = '\0' + name.toUtf8();
    uid_t holder = uid_t(-1);
    bool ended = ::sendto(fd, &ask, sizeof ask, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0;
    alignas(nlmsghdr) char buffer[32768];
    while (!ended) {
        ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        for (auto* h = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(h, got); h = NLMSG_NEXT(h, got)) {
            if (h->nlmsg_type == NLMSG_DONE || h->nlmsg_type == NLMSG_ERROR) {
                ended = true;
                break;
            }
            const auto* socket = static_cast<const unix_diag_msg*>(NLMSG_DATA(h));
            int left = int(h->nlmsg_len) - int(NLMSG_LENGTH(sizeof *socket));
            QByteArray socketName;
            uid_t user = uid_t(-1);
            for (auto* a = reinterpret_cast<const rtattr*>(socket + 1); RTA_OK(a, left); a = RTA_NEXT(a, left)) {
                if (a->rta_type == UNIX_DIAG_NAME)
                    socketName = QByteArray(static_cast<const char*>(RTA_DATA(a)), int(RTA_PAYLOAD(a)));
                else if (a->rta_type == UNIX_DIAG_UID && RTA_PAYLOAD(a) >= sizeof(uint32_t))
                    std::memcpy(&user, RTA_DATA(a), sizeof(uint32_t));
            }
            // (A name may be padded with zero bytes to the address's full length.)
            while (socketName.size() > wanted.size() && socketName.endsWith('\0'))
                socketName.chop(1);
            // Another user's socket under the name wins over one's own: it is what stops a start.
            if (socketName == wanted && user != uid_t(-1) && (holder == uid_t(-1) || user != ::getuid()))
                holder = user;
        }
    }
    ::close(fd);
    return holder;
}

// --- The running copy

bool accepting() { return g_act && g_accepting && g_promised == 0 && g_accepting(); }

// A later start's connection: its command line, then its confirmation once this copy promised.
class Later : public QObject {
public:
    explicit Later(QLocalSocket* socket) : QObject(socket), m_socket(socket)
    {
        connect(socket, &QLocalSocket::readyRead, this, [this] { read(); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        m_still.setInterval(kStillWaitMs);
        connect(&m_still, &QTimer::timeout, this, [this] { answer(); });
        // A sender that never confirms holds up no other line.
        m_confirm.setSingleShot(true);
        connect(&m_confirm, &QTimer::timeout, this, [this] {
            if (m_state != State::Promised)
                return;
            endPromise();
            m_state = State::Done;
            mainModule::debugLog("A later start did not confirm its command line [" + toolBox::escapeControls(m_line) +
                                 "]: it is not acted on");
            m_socket->abort();
        });
        read(); // (what came with the connection)
    }
    ~Later() override { endPromise(); }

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
                endPromise();
                // A sender gone meanwhile gave its line up (it said nothing was done).
                if (senderGone()) {
                    mainModule::debugLog("A later start gave its command line up [" + toolBox::escapeControls(m_line) +
                                         "]: it is not acted on");
                    m_socket->abort();
                    return;
                }
                g_act(m_line);
                // In the queue: said before anything is done with it, so that a sender that
                // hears it never runs with the line too.
                m_socket->write("queued\n");
                m_socket->flush();
                m_socket->disconnectFromServer();
            }
        }
        if (m_got.size() > kLongestLine)
            m_socket->abort();
    }

    // Promised while this copy will act on the line; "wait" (again and again) while it cannot
    // take it yet.
    void answer()
    {
        if (m_state != State::Waiting)
            return;
        if (accepting()) {
            m_still.stop();
            m_state = State::Promised;
            ++g_promised;
            m_promising = true;
            m_confirm.start(kAnswerMs);
            m_socket->write("ok\n");
        } else {
            if (!m_still.isActive()) {
                m_still.start();
                mainModule::debugLog("A later start waits with its command line [" + toolBox::escapeControls(m_line) +
                                     "]: this copy takes it once no question is open, the line before it is opened, "
                                     "and it will not end");
            }
            ++g_waits;
            m_socket->write("wait\n");
        }
        m_socket->flush();
    }

    void endPromise()
    {
        if (m_promising)
            --g_promised;
        m_promising = false;
        m_confirm.stop();
    }

    bool senderGone() const
    {
        if (m_socket->state() != QLocalSocket::ConnectedState)
            return true;
        char c = 0;
        const ssize_t n = ::recv(int(m_socket->socketDescriptor()), &c, 1, MSG_PEEK | MSG_DONTWAIT);
        return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }

    QLocalSocket* m_socket;
    QByteArray m_got;
    QString m_line;
    State m_state = State::Reading;
    bool m_promising = false;
    QTimer m_still, m_confirm;
};

// Whether a name this copy listens on stands for a file it no longer runs on: another program
// put a new file in place of the settings file, or a save of this copy is half done. The
// number of a file gone is given to the next file made, maybe another install's settings file,
// and a start of that install would come to this copy. The names of the file this copy started
// with (it is kept open: its number is given to no other file) and of its place always stand.
bool namesAnotherFile(const QString& name)
{
    return name != g_startName && name != g_placeName && !g_settingsFile.isEmpty() && name != nameNow(g_settingsFile);
}

// Lets go of the name of a file this copy no longer runs on (from within that name's own signal):
// the start of the install whose file it names now takes it, and the starts of this copy's own
// install find it by the name of its place.
void letGoOfAnotherFile(const QString& name)
{
    const auto it = g_servers.find(name);
    if (it == g_servers.end())
        return;
    it->second->close();
    it->second->deleteLater();
    g_servers.erase(it);
}

// Takes the name for this process; false when another holds it (or it cannot be had: inUse
// tells which, and why what the system said).
bool listenHere(const QString& name, bool* inUse = nullptr, QString* why = nullptr)
{
    auto* server = new QLocalServer;
    server->setSocketOptions(QLocalServer::AbstractNamespaceOption);
    if (!server->listen(name)) {
        if (inUse)
            *inUse = server->serverError() == QAbstractSocket::AddressInUseError;
        if (why)
            *why = server->errorString();
        delete server;
        return false;
    }
    g_servers[name] = server;
    QObject::connect(server, &QLocalServer::newConnection, server, [server, name] {
        const bool stale = namesAnotherFile(name);
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            // Only the user's own starts hand lines over, and only of this copy's settings file.
            if (stale || peerUser(*socket) != ::getuid())
                socket->abort();
            else
                new Later(socket);
        }
        if (stale && g_nextName.isEmpty())
            letGoOfAnotherFile(name);
    });
    return true;
}

void letGo(const QString& name)
{
    const auto it = g_servers.find(name);
    if (it == g_servers.end())
        return;
    delete it->second;
    g_servers.erase(it);
}

// A save puts a new settings file in place of the old: this copy takes the new file's name
// before it does, so that a start that finds the new file finds this copy, and lets the old
// one's go once it did (the start's stays).
void beforeReplace(int newFile)
{
    struct stat file{};
    if (g_servers.empty() || ::fstat(newFile, &file) != 0)
        return;
    const QString name = nameOfFile(file);
    if (!g_servers.count(name) && !listenHere(name))
        mainModule::logError("singleRun.beforeReplace",
                             "another program holds the name of the settings file just written: a later start "
                             "may not find this running copy");
    g_nextName = name;
}

void afterReplace(bool replaced)
{
    if (g_nextName.isEmpty())
        return;
    const QString old = replaced ? g_currentName : g_nextName;
    if (replaced)
        g_currentName = g_nextName;
    g_nextName.clear();
    if (old != g_currentName && old != g_startName && old != g_placeName)
        letGo(old);
}

// This process has the name of the settings file it opened, and of its place: it is the running
// copy.
void becomeTheRunningCopy(const QString& name, const QString& place, int settingsFile)
{
    g_startName = g_currentName = name;
    g_placeName = place;
    g_settingsFile = QFileInfo(registry::filePath()).absoluteFilePath();
    g_startFile = settingsFile;
    registry::followReplaces(beforeReplace, afterReplace);
    // Closed at the end at the latest, and the names are free again.
    qAddPostRoutine(release);
}

// --- A start

// Takes the name of the settings file, or hands the command line to the copy that holds it.
// Waits in the event loop while the copy says it cannot take it yet; the name is this start's
// once that copy has ended. No answer ends the wait: each has its deadline.
class HandOver {
public:
    HandOver(const QString& settingsFile, const QString& commandLine)
        : m_file(settingsFile), m_line(commandLine.toUtf8().replace('\n', ' ') + '\n')
    {
        m_deadline.setSingleShot(true);
        m_retry.setSingleShot(true);
        m_socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
        QObject::connect(&m_deadline, &QTimer::timeout, [this] { finish(Start::NoAnswer); });
        QObject::connect(&m_retry, &QTimer::timeout, [this] { attempt(); });
        QObject::connect(&m_socket, &QLocalSocket::connected, [this] { connected(); });
        QObject::connect(&m_socket, &QLocalSocket::readyRead, [this] { read(); });
        // (A close, and a connection refused: the error is told before the state changes.)
        QObject::connect(&m_socket, &QLocalSocket::stateChanged, [this](QLocalSocket::LocalSocketState state) {
            if (state == QLocalSocket::UnconnectedState)
                lost();
        });
    }
    ~HandOver()
    {
        // Nothing of the hand-over outlives it: no event of it reaches this object once it has
        // ended (a box shown next runs an event loop of its own).
        m_socket.disconnect();
        m_socket.abort();
    }

    Start run()
    {
        m_deadline.start(kAnswerMs);
        attempt();
        // An answer may come before the loop runs (a connection is made at once): the loop is
        // entered only while none has.
        if (!m_done)
            m_loop.exec();
        return m_result;
    }

private:
    enum class Step { None, Connecting, Sent, Confirming };

    void finish(Start how)
    {
        if (!m_done) {
            m_done = true;
            m_result = how;
        }
        m_retry.stop();
        m_deadline.stop();
        m_loop.quit();
    }

    void alone(const QString& why)
    {
        g_whyAlone = why;
        finish(Start::Alone);
    }

    // Takes the name of the settings file as it is now, or asks the program that holds it.
    void attempt()
    {
        if (m_done)
            return;
        QString name;
        for (int tries = 0; tries < kTakeTries; ++tries) {
            const int file = openSettingsFile(m_file);
            name = nameNow(m_file, file);
            const QString place = nameOfPlace(m_file);
            bool inUse = false;
            QString why;
            // The file's name, then its place's: a copy that holds either runs on this file (the
            // place's, when another program has put a new file there since that copy started).
            bool taken = listenHere(name, &inUse, &why);
            if (taken && place != name && !listenHere(place, &inUse, &why)) {
                letGo(name);
                taken = false;
                name = place;
            }
            // (The file must still be the one named: its copy may have replaced it on its way out.)
            if (taken && nameNow(m_file) == name) {
                becomeTheRunningCopy(name, place, file);
                finish(Start::First);
                return;
            }
            if (file >= 0)
                ::close(file);
            if (taken) {
                letGo(name);
                letGo(place);
                continue;
            }
            if (!inUse) {
                alone("the name this install's running copy is found by cannot be taken (" + why + ")");
                return;
            }
            break;
        }
        m_socket.abort();
        m_name = name;
        m_got.clear();
        m_step = Step::Connecting;
        m_socket.connectToServer(name);
        // A name that takes no connection (its queue is full, or it never listens): whose it is
        // tells whether to wait for it.
        if (!m_done && m_step == Step::Connecting && m_socket.state() == QLocalSocket::ConnectingState)
            checkHolder();
    }

    void checkHolder()
    {
        const uid_t holder = holderOf(m_name);
        if (holder != uid_t(-1) && holder != ::getuid())
            alone(anotherUser());
    }

    static QString anotherUser()
    {
        return "another user's program holds the name this install's running copy is found by";
    }

    void connected()
    {
        if (m_done || m_step != Step::Connecting)
            return;
        // Never a word to another user's program.
        if (peerUser(m_socket) != ::getuid()) {
            alone(anotherUser());
            return;
        }
        m_step = Step::Sent;
        m_socket.write(m_line);
        m_socket.flush();
    }

    void read()
    {
        m_got += m_socket.readAll();
        for (qsizetype end = m_got.indexOf('\n'); end >= 0 && !m_done; end = m_got.indexOf('\n')) {
            const QByteArray line = m_got.left(end);
            m_got.remove(0, end + 1);
            if (m_step == Step::Sent && line == "ok") {
                // The confirmation: from here on the line is the running copy's once it says
                // it has it queued.
                m_step = Step::Confirming;
                m_socket.write("go\n");
                m_socket.flush();
                m_deadline.start(kAnswerMs);
            } else if (m_step == Step::Sent && line == "wait") {
                m_deadline.start(kAnswerMs);
            } else if (m_step == Step::Confirming && line == "queued") {
                finish(Start::HandedOver);
            } else {
                // (A copy that takes nothing more: it is ending.)
                lost();
                return;
            }
        }
    }

    // The connection closed, or could not be made, before the line was queued: the name is
    // taken afresh (the copy has ended) or asked again a little later.
    void lost()
    {
        if (m_done || m_step == Step::None)
            return;
        // What came before the close is read first: a "queued" among it is the answer.
        if (m_socket.bytesAvailable() > 0) {
            read();
            if (m_done)
                return;
        }
        // A name that takes no connection may be another user's.
        if (m_step == Step::Connecting) {
            checkHolder();
            if (m_done)
                return;
        }
        m_step = Step::None;
        m_socket.abort();
        if (!m_retry.isActive())
            m_retry.start(100);
    }

    const QString m_file;
    const QByteArray m_line;
    QEventLoop m_loop;
    QTimer m_deadline, m_retry;
    QLocalSocket m_socket;
    QString m_name;
    QByteArray m_got;
    Step m_step = Step::None;
    bool m_done = false;
    Start m_result = Start::NoAnswer;
};

}

QString serverName(const QString& settingsFile) { return nameNow(settingsFile); }

Start claim(const QString& commandLine)
{
    g_whyAlone.clear();
    HandOver handOver(registry::filePath(), commandLine);
    return handOver.run();
}

QString whyAlone() { return g_whyAlone; }

void acceptHandedOver(std::function<bool()> accepting, std::function<void(const QString&)> act)
{
    g_accepting = std::move(accepting);
    g_act = std::move(act);
}

void release()
{
    registry::followReplaces({}, {});
    while (!g_servers.empty())
        letGo(g_servers.begin()->first);
    g_startName.clear();
    g_currentName.clear();
    g_placeName.clear();
    g_nextName.clear();
    g_settingsFile.clear();
    g_whyAlone.clear();
    if (g_startFile >= 0)
        ::close(g_startFile);
    g_startFile = -1;
}

int waitsAnswered() { return g_waits; }

}
