#include "waylandProxy.h"
#include <QFile>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

bool address(const QString& path, sockaddr_un* a)
{
    const QByteArray p = QFile::encodeName(path);
    if (p.size() >= int(sizeof(a->sun_path)))
        return false;
    std::memset(a, 0, sizeof(*a));
    a->sun_family = AF_UNIX;
    std::memcpy(a->sun_path, p.constData(), size_t(p.size()));
    return true;
}

// Reads what is there with the descriptors that came with it; false at the end or on an error.
bool receive(int fd, std::vector<char>& bytes, std::vector<int>& fds)
{
    char buf[4096];
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 64)];
    iovec io{buf, sizeof(buf)};
    msghdr m{};
    m.msg_iov = &io;
    m.msg_iovlen = 1;
    m.msg_control = control;
    m.msg_controllen = sizeof(control);
    const ssize_t n = recvmsg(fd, &m, MSG_CMSG_CLOEXEC);
    if (n <= 0)
        return false;
    bytes.insert(bytes.end(), buf, buf + n);
    for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
            const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            const auto* got = reinterpret_cast<const int*>(CMSG_DATA(c));
            fds.insert(fds.end(), got, got + count);
        }
    return true;
}

// Sends the bytes whole, the descriptors with the first part; closes the descriptors here.
bool send(int fd, const char* bytes, size_t size, std::vector<int>& fds)
{
    bool ok = true;
    size_t sent = 0;
    while (ok && sent < size) {
        iovec io{const_cast<char*>(bytes + sent), size - sent};
        msghdr m{};
        m.msg_iov = &io;
        m.msg_iovlen = 1;
        std::vector<char> control;
        if (!fds.empty()) {
            control.resize(CMSG_SPACE(sizeof(int) * fds.size()));
            m.msg_control = control.data();
            m.msg_controllen = control.size();
            cmsghdr* c = CMSG_FIRSTHDR(&m);
            c->cmsg_level = SOL_SOCKET;
            c->cmsg_type = SCM_RIGHTS;
            c->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
            std::memcpy(CMSG_DATA(c), fds.data(), sizeof(int) * fds.size());
        }
        const ssize_t n = sendmsg(fd, &m, MSG_NOSIGNAL);
        for (const int d : fds)
            close(d);
        fds.clear();
        if (n <= 0)
            ok = false;
        else
            sent += size_t(n);
    }
    return ok;
}

// The length of the whole messages at the start of a stream of Wayland messages (each begins with
// the sender's id and a word holding its size in its upper half).
size_t wholeMessages(const std::vector<char>& bytes)
{
    size_t at = 0;
    while (bytes.size() - at >= 8) {
        uint32_t word = 0;
        std::memcpy(&word, bytes.data() + at + 4, 4);
        const size_t size = word >> 16;
        if (size < 8 || bytes.size() - at < size)
            break;
        at += size;
    }
    return at;
}

// wl_display.error(object: the display, code 1, message), as a compositor sends it.
std::vector<char> protocolError()
{
    const char text[] = "the test's compositor found a protocol error";
    const uint32_t length = sizeof(text); // with its closing NUL
    const uint32_t padded = (length + 3) & ~3u;
    const uint32_t size = 8 + 4 + 4 + 4 + padded;
    std::vector<char> out(size, '\0');
    const uint32_t words[5] = {1, size << 16, 1, 1, length};
    std::memcpy(out.data(), words, sizeof(words));
    std::memcpy(out.data() + sizeof(words), text, length);
    return out;
}

} // namespace

WaylandProxy::WaylandProxy(const QString& folder, const QString& name, const QString& compositorSocket)
    : m_compositor(compositorSocket)
{
    sockaddr_un a;
    if (!address(folder + "/" + name, &a))
        return;
    m_listen = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listen < 0)
        return;
    if (bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || listen(m_listen, 4) != 0) {
        close(m_listen);
        m_listen = -1;
        return;
    }
    m_thread = std::thread([this] { run(); });
}

WaylandProxy::~WaylandProxy()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_listen >= 0)
        close(m_listen);
}

void WaylandProxy::run()
{
    int client = -1;
    while (!m_stop && client < 0) {
        pollfd p{m_listen, POLLIN, 0};
        if (poll(&p, 1, 50) > 0)
            client = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
    }
    if (client < 0)
        return;
    const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a;
    if (server < 0 || !address(m_compositor, &a) || ::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
        close(client);
        if (server >= 0)
            close(server);
        return;
    }
    m_serving = true;
    std::vector<char> fromServer, fromClient;
    std::vector<int> serverFds, clientFds;
    bool open = true;
    while (open && !m_stop) {
        if (m_fail) {
            // At a boundary: only whole messages were passed on.
            const std::vector<char> error = protocolError();
            std::vector<int> none;
            send(client, error.data(), error.size(), none);
            // The program ends the connection once it has read the error (closed at once, a
            // fast reader would meet the closed socket before the error reached the program's
            // own thread, and see a compositor that went away).
            std::vector<char> ignored;
            std::vector<int> ignoredFds;
            while (!m_stop) {
                pollfd c{client, POLLIN, 0};
                if (poll(&c, 1, 50) > 0 && !receive(client, ignored, ignoredFds))
                    break;
                ignored.clear();
                for (const int d : ignoredFds)
                    close(d);
                ignoredFds.clear();
            }
            break;
        }
        pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        if (poll(p, 2, 50) <= 0)
            continue;
        if (p[0].revents) {
            open = receive(client, fromClient, clientFds) &&
                   send(server, fromClient.data(), fromClient.size(), clientFds);
            fromClient.clear();
        }
        if (open && p[1].revents) {
            open = receive(server, fromServer, serverFds);
            const size_t whole = wholeMessages(fromServer);
            if (open && whole > 0) {
                open = send(client, fromServer.data(), whole, serverFds);
                fromServer.erase(fromServer.begin(), fromServer.begin() + long(whole));
            }
        }
    }
    for (const int d : serverFds)
        close(d);
    for (const int d : clientFds)
        close(d);
    close(client);
    close(server);
    m_serving = false;
}
