#pragma once
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <map>

// A CD database server of the tests' own on 127.0.0.1: it greets, then answers each command
// line by the script, each answer in pieces written `pieceGapMs` apart.
class CddbServer {
public:
    using Pieces = QList<QByteArray>;
    Pieces greeting{"201 test CDDBP server v1.0 ready at Sat Dec 12 10:00:00 2026\r\n"};
    // Answers by the command's first two words ("cddb hello", "discid", ...).
    std::map<QString, Pieces> answers;
    // Answers worked out from the whole line, before the fixed ones (none when it gives none).
    std::function<Pieces(const QString& line)> compute;
    // The server hangs up once it has answered this ("greeting" for its greeting).
    QString hangUpAfter;
    int pieceGapMs = 40;
    QStringList received;

    CddbServer()
    {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            peer = server.nextPendingConnection();
            QObject::connect(peer, &QTcpSocket::readyRead, [this] { onData(); });
            send(greeting, hangUpAfter == "greeting");
        });
    }
    int port() const { return server.serverPort(); }
    // Nothing of the script is still to be sent.
    bool idle() const { return !waiting && queue.isEmpty(); }

private:
    void onData()
    {
        buffer += peer->readAll();
        int end;
        while ((end = buffer.indexOf("\r\n")) >= 0) {
            const QString line = QString::fromUtf8(buffer.left(end));
            buffer.remove(0, end + 2);
            received << line;
            const QStringList words = line.split(' ');
            QString key = words.value(0);
            if (key == "cddb")
                key += " " + words.value(1);
            const Pieces computed = compute ? compute(line) : Pieces();
            auto it = answers.find(key);
            if (!computed.isEmpty())
                send(computed, key == hangUpAfter);
            else if (it != answers.end())
                send(it->second, key == hangUpAfter);
        }
    }
    // Answers go out in their order, piece after piece, however quickly the commands come.
    void send(const Pieces& pieces, bool hangUp)
    {
        if (!peer)
            return;
        for (qsizetype i = 0; i < pieces.size(); ++i)
            queue << Out{pieces[i], hangUp && i + 1 == pieces.size()};
        if (pieces.isEmpty() && hangUp)
            queue << Out{{}, true};
        if (!waiting)
            pump();
    }
    void pump()
    {
        waiting = false;
        if (!peer || queue.isEmpty())
            return;
        const Out out = queue.takeFirst();
        if (!out.bytes.isEmpty()) {
            peer->write(out.bytes);
            peer->flush();
        }
        if (out.hangUp) {
            queue.clear();
            peer->disconnectFromHost();
            return;
        }
        if (!queue.isEmpty()) {
            waiting = true;
            QTimer::singleShot(pieceGapMs, peer, [this] { pump(); });
        }
    }

    struct Out {
        QByteArray bytes;
        bool hangUp = false;
    };
    QList<Out> queue;
    bool waiting = false;
    QTcpServer server;
    QPointer<QTcpSocket> peer;
    QByteArray buffer;
};
