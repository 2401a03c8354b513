#pragma once
#include <QCoreApplication>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

// A web server of the tests' own on 127.0.0.1: each connection's request is kept, and once it
// is complete (an empty line) the reply is written and, unless told otherwise, the connection
// closed. It listens on a port from 20000 to 32767, the range a feed address may name.
class FeedServer : public QObject {
public:
    QByteArray reply;          // the bytes sent back
    bool closeAfterReply = true;
    QList<QByteArray> requests;
    QPointer<QTcpSocket> client; // the connection last accepted

    FeedServer()
    {
        for (quint16 port = 20000 + static_cast<quint16>(QCoreApplication::applicationPid() % 9000);
             port <= 32767 && !m_server.isListening(); port += 37)
            m_server.listen(QHostAddress::LocalHost, port);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* c = m_server.nextPendingConnection()) {
                client = c;
                requests.append(QByteArray());
                const qsizetype index = requests.size() - 1;
                QObject::connect(c, &QTcpSocket::readyRead, this, [this, c, index] {
                    requests[index] += c->readAll();
                    if (!requests[index].contains("\r\n\r\n") || c->property("answered").toBool())
                        return;
                    c->setProperty("answered", true);
                    c->write(reply);
                    if (closeAfterReply)
                        c->disconnectFromHost();
                });
            }
        });
    }
    bool listening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    QString address(const QString& path) const
    {
        return "http://127.0.0.1:" + QString::number(port()) + path;
    }

private:
    QTcpServer m_server;
};
