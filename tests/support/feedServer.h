#pragma once
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <memory>

// A web server of the tests' own on 127.0.0.1: each connection's request is kept, and once it
// is complete (an empty line) the reply is written and, unless told otherwise, the connection
// closed. It listens on a port from 20000 to 32767, or in the range it is given.
//
// A reply is looked up by the request's target ("/a.xml", "/get.php?file=x.mp3") in `routes`;
// any other target gets `reply`. Given a TLS configuration, the server speaks https.
class FeedServer : public QObject {
public:
    QByteArray reply;          // the bytes sent back
    QMap<QByteArray, QByteArray> routes;
    bool closeAfterReply = true;
    int writeGapMs = 0;        // above 0: the reply goes out in three parts this far apart
    QList<QByteArray> requests;
    QPointer<QTcpSocket> client; // the connection last accepted

    explicit FeedServer(const QSslConfiguration* tls = nullptr, quint16 lowest = 20000, quint16 highest = 32767)
    {
        if (tls) {
            auto* secure = new QSslServer();
            secure->setSslConfiguration(*tls);
            m_server.reset(secure);
            m_scheme = "https";
        } else {
            m_server.reset(new QTcpServer());
        }
        for (quint32 port = lowest + static_cast<quint32>(QCoreApplication::applicationPid()) %
                                      std::min<quint32>(9000, (highest - lowest) / 2 + 1);
             port <= highest && !m_server->isListening(); port += 37)
            m_server->listen(QHostAddress::LocalHost, static_cast<quint16>(port));
        // A TLS connection is handed over once its handshake is done.
        QObject::connect(m_server.get(), &QTcpServer::newConnection, this, [this] { accept(); });
        QObject::connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, [this] { accept(); });
    }
    bool listening() const { return m_server->isListening(); }
    quint16 port() const { return m_server->serverPort(); }
    QString address(const QString& path) const
    {
        return m_scheme + "://127.0.0.1:" + QString::number(port()) + path;
    }
    // A reply with a length, as a keep-alive server sends it.
    static QByteArray withLength(const QByteArray& body, const QByteArray& type = "application/rss+xml")
    {
        return "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " + QByteArray::number(body.size()) +
               "\r\nConnection: keep-alive\r\n\r\n" + body;
    }
    // A reply in chunks of the given size.
    static QByteArray chunked(const QByteArray& body, int chunkSize)
    {
        QByteArray out = "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\nTransfer-Encoding: chunked\r\n\r\n";
        for (qsizetype i = 0; i < body.size(); i += chunkSize) {
            const QByteArray piece = body.mid(i, chunkSize);
            out += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
        }
        return out + "0\r\n\r\n";
    }
    static QByteArray redirect(int status, const QString& location)
    {
        return "HTTP/1.1 " + QByteArray::number(status) + " Moved\r\nLocation: " + location.toUtf8() +
               "\r\nContent-Length: 0\r\n\r\n";
    }

private:
    void accept()
    {
        while (QTcpSocket* c = m_server->nextPendingConnection()) {
            client = c;
            requests.append(QByteArray());
            const qsizetype index = requests.size() - 1;
            QObject::connect(c, &QTcpSocket::readyRead, this, [this, c, index] {
                requests[index] += c->readAll();
                if (!requests[index].contains("\r\n\r\n") || c->property("answered").toBool())
                    return;
                c->setProperty("answered", true);
                const QList<QByteArray> first = requests[index].left(requests[index].indexOf("\r\n")).split(' ');
                const QByteArray out = first.size() > 1 && routes.contains(first[1]) ? routes.value(first[1]) : reply;
                send(c, out);
            });
        }
    }
    void send(QTcpSocket* c, const QByteArray& out)
    {
        if (writeGapMs <= 0) {
            c->write(out);
            if (closeAfterReply)
                c->disconnectFromHost();
            return;
        }
        QPointer<QTcpSocket> to(c);
        const qsizetype third = out.size() / 3 + 1;
        for (int k = 0; k < 3; ++k)
            QTimer::singleShot(k * writeGapMs, this, [this, to, piece = out.mid(k * third, third), k] {
                if (!to)
                    return;
                to->write(piece);
                to->flush();
                if (k == 2 && closeAfterReply)
                    to->disconnectFromHost();
            });
    }

    std::unique_ptr<QTcpServer> m_server;
    QString m_scheme = "http";
};

// A certificate authority of the test's own and a certificate it signed for 127.0.0.1, made
// with openssl in a folder of the test. The program trusts the authority only when a test hands
// it over (Winsock::setExtraAuthorities).
struct TestCertificates {
    QSslCertificate authority;
    QSslCertificate server;
    QSslKey key;

    explicit TestCertificates(const QString& folder)
    {
        QDir().mkpath(folder);
        const QString ec = "ec_paramgen_curve:prime256v1";
        QFile ext(folder + "/server.ext");
        if (ext.open(QIODevice::WriteOnly))
            ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
                      "extendedKeyUsage=serverAuth\n");
        ext.close();
        const bool made =
            run(folder, {"req", "-x509", "-newkey", "ec", "-pkeyopt", ec, "-nodes", "-keyout", "ca.key", "-out", "ca.crt",
                         "-days", "2", "-subj", "/CN=Test Authority"}) &&
            run(folder, {"req", "-newkey", "ec", "-pkeyopt", ec, "-nodes", "-keyout", "server.key", "-out", "server.csr",
                         "-subj", "/CN=127.0.0.1"}) &&
            run(folder, {"x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey", "ca.key", "-CAcreateserial",
                         "-out", "server.crt", "-days", "2", "-extfile", "server.ext"});
        if (!made)
            return;
        authority = first(QSslCertificate::fromPath(folder + "/ca.crt"));
        server = first(QSslCertificate::fromPath(folder + "/server.crt"));
        QFile k(folder + "/server.key");
        if (k.open(QIODevice::ReadOnly))
            key = QSslKey(k.readAll(), QSsl::Ec);
    }
    bool ok() const { return !authority.isNull() && !server.isNull() && !key.isNull(); }
    QSslConfiguration serverConfiguration() const
    {
        QSslConfiguration c = QSslConfiguration::defaultConfiguration();
        c.setLocalCertificate(server);
        c.setPrivateKey(key);
        c.setPeerVerifyMode(QSslSocket::VerifyNone);
        return c;
    }

private:
    static QSslCertificate first(const QList<QSslCertificate>& list) { return list.isEmpty() ? QSslCertificate() : list.first(); }
    static bool run(const QString& folder, const QStringList& args)
    {
        QProcess p;
        p.setWorkingDirectory(folder);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start("openssl", args);
        return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
};
