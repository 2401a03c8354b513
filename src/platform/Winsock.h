#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>

class QTcpSocket;

// The TCP client control: one connection at a time to RemoteHost:RemotePort, with the old
// control's state numbers and its four events. Data is handed over as bytes; the caller
// decides how to read them as text.
class Winsock : public QObject {
    Q_OBJECT
public:
    // The state numbers the program reads.
    enum : int {
        sckClosed = 0, sckOpen = 1, sckListening = 2, sckConnectionPending = 3, sckResolvingHost = 4,
        sckHostResolved = 5, sckConnecting = 6, sckConnected = 7, sckClosing = 8, sckError = 9
    };

    explicit Winsock(QObject* parent = nullptr);
    ~Winsock() override;

    QString RemoteHost;
    int RemotePort = 0;

    // Starts connecting to RemoteHost:RemotePort (an open connection is closed first).
    void Connect();
    // Drops the connection. Closing from here raises no Close event.
    void Close();
    // Sends bytes on the open connection; nothing happens when it is not connected.
    void SendData(const QByteArray& data);
    // Takes the bytes waiting at the socket (at most maxBytes; all of them when maxBytes < 0).
    QByteArray GetData(qint64 maxBytes = -1);
    // Bytes waiting at the socket.
    qint64 BytesReceived() const;
    int State() const;

    // Tests: only 127.0.0.1 and localhost can be reached; any other host fails at once as not
    // found, without a name lookup.
    static void setLoopbackOnly(bool on);

Q_SIGNALS:
    void Connected();                 // the old Connect event
    void DataArrival(qint64 bytesTotal);
    void Closed();                    // the peer closed the connection (the old Close event)
    void Error(int number, const QString& description);

private:
    void onError();
    QTcpSocket* m_socket = nullptr;
    bool m_error = false;      // the last connection ended in an error (state 9 until the next Close or Connect)
    bool m_closing = false;    // a close from our side is running: its disconnect raises no event
};
