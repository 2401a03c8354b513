#pragma once
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QSemaphore>
#include <QSslConfiguration>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <atomic>

// How much of an episode has come so far into `folder`: the size of the download's work file
// there ("~download1.part"), 0 while there is none.
inline qint64 partSize(const QString& folder)
{
    const QFileInfoList parts = QDir(folder).entryInfoList({"*.part"}, QDir::Files);
    return parts.isEmpty() ? 0 : parts.first().size();
}

// A web server on 127.0.0.1 that takes its time, in a thread of its own: the test's thread does
// none of its work, so what that thread spends is the program's. Each request is answered with
// `reply` in slices of `sliceBytes` (all at once when 0), one every `gapMs`; after the last
// slice the connection is closed, or kept open and silent (`then` Silent), or `filler` goes on
// being sent, one slice a gap, until the client gives up (`then` Endless). Given a TLS
// configuration it speaks https, its encryption done in its own thread too. It listens on a port
// from 20000 to 32767.
class DripServer : public QThread {
public:
    enum class After { Close, Silent, Endless };

    DripServer(QByteArray reply, int sliceBytes, int gapMs, After then = After::Close, QByteArray filler = " ",
               const QSslConfiguration* tls = nullptr)
        : m_reply(std::move(reply)), m_filler(std::move(filler)), m_slice(sliceBytes), m_gap(gapMs), m_then(then)
    {
        if (tls)
            m_tls = *tls;
        start();
        m_ready.acquire();
    }
    ~DripServer() override
    {
        quit();
        wait();
    }
    QString address(const QString& path) const
    {
        return QString(m_tls.isNull() ? "http" : "https") + "://127.0.0.1:" + QString::number(m_port) + path;
    }
    int requests() const { return m_requests; }
    // The client closed its connection (or it was never opened).
    bool clientGone() const { return m_clientGone; }

protected:
    void run() override
    {
        // A port from 20000 to 32767.
        QTcpServer plain;
        QSslServer secure;
        if (!m_tls.isNull())
            secure.setSslConfiguration(m_tls);
        QTcpServer& server = m_tls.isNull() ? plain : static_cast<QTcpServer&>(secure);
        for (quint16 port = 20000 + static_cast<quint16>((QCoreApplication::applicationPid() * 7) % 9000);
             port <= 32767 && !server.isListening(); port += 41)
            server.listen(QHostAddress::LocalHost, port);
        m_port = server.serverPort();
        // A TLS connection is handed over once its handshake is done.
        const auto accept = [&] {
            while (QTcpSocket* c = server.nextPendingConnection())
                serve(c);
        };
        QObject::connect(&server, &QTcpServer::newConnection, &server, accept);
        QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, &server, accept);
        m_ready.release();
        exec();
    }

private:
    void serve(QTcpSocket* c)
    {
        m_clientGone = false;
        QObject::connect(c, &QTcpSocket::disconnected, c, [this] { m_clientGone = true; });
        QObject::connect(c, &QTcpSocket::readyRead, c, [this, c] {
            const QByteArray got = c->property("got").toByteArray() + c->readAll();
            c->setProperty("got", got);
            if (!got.contains("\r\n\r\n") || c->property("answered").toBool())
                return;
            c->setProperty("answered", true);
            ++m_requests;
            auto* timer = new QTimer(c);
            auto sent = std::make_shared<qsizetype>(0);
            QObject::connect(timer, &QTimer::timeout, c, [this, c, timer, sent] {
                if (c->state() != QAbstractSocket::ConnectedState) {
                    timer->stop();
                    return;
                }
                if (*sent < m_reply.size()) {
                    const qsizetype n = m_slice > 0 ? m_slice : m_reply.size();
                    c->write(m_reply.mid(*sent, n));
                    *sent += n;
                } else if (m_then == After::Endless) {
                    c->write(m_filler);
                }
                if (*sent < m_reply.size() || m_then == After::Endless)
                    return;
                timer->stop();
                if (m_then == After::Close)
                    c->disconnectFromHost();
            });
            timer->start(m_gap);
        });
    }

    QByteArray m_reply, m_filler;
    QSslConfiguration m_tls;
    int m_slice, m_gap;
    After m_then;
    QSemaphore m_ready;
    std::atomic<quint16> m_port{0};
    std::atomic<int> m_requests{0};
    std::atomic<bool> m_clientGone{true};
};
