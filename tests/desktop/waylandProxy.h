#pragma once
#include <QString>
#include <atomic>
#include <thread>

// A go-between on a Wayland socket, standing in the compositor's place for the program: it passes
// every message, with the file descriptors it carries, both ways between the program and the real
// compositor, and on request ends the connection as a compositor ends one on a protocol error: an
// error event on the display object, after which it passes nothing more. The first client that
// connects is served; the proxy ends with its object.
class WaylandProxy {
public:
    // Listens at `folder`/`name`, and connects each client to the compositor at `compositorSocket`.
    WaylandProxy(const QString& folder, const QString& name, const QString& compositorSocket);
    ~WaylandProxy();
    bool listening() const { return m_listen >= 0; }
    // Whether a client has connected and its connection is being passed on.
    bool serving() const { return m_serving; }
    // Sends the protocol error at the next boundary between the compositor's messages and closes
    // the connection.
    void failWithProtocolError() { m_fail = true; }

private:
    void run();
    int m_listen = -1;
    QString m_compositor;
    std::atomic<bool> m_serving{false};
    std::atomic<bool> m_fail{false};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
