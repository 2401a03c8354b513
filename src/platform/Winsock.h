#pragma once
#include <QObject>
#include <QString>

class QTcpSocket;

// The TCP client control: a remote host and port, connect, send text, take the data that
// arrived, close, and the state with the old codes. Events: Connect, DataArrival, Close
// (the peer closed the connection) and Error.
class Winsock : public QObject {
    Q_OBJECT
public:
    enum State {
        sckClosed = 0, sckOpen = 1, sckListening = 2, sckConnectionPending = 3, sckResolvingHost = 4,
        sckHostResolved = 5, sckConnecting = 6, sckConnected = 7, sckClosing = 8, sckError = 9
    };

    explicit Winsock(QObject* parent = nullptr);
    ~Winsock() override;

    QString RemoteHost;
    int RemotePort = 0;

    // Connects to RemoteHost:RemotePort, or to the given host and port when they are given.
    void Connect(const QString& host = QString(), int port = 0);
    // Sends text as bytes, one byte a character (as the old control did with strings).
    void SendData(const QString& text);
    // Takes all data waiting, one character a byte.
    QString GetData();
    qint64 BytesReceived() const;
    void Close();
    int State() const;

    // Tests: only 127.0.0.1 and localhost can be reached; any other host fails at once as not
    // found, without a name lookup.
    static void setLoopbackOnly(bool on);

Q_SIGNALS:
    void ConnectEvent();
    void DataArrival(qint64 bytesTotal);
    void CloseEvent();
    void Error(int number, const QString& description);

private:
    QTcpSocket* m_socket = nullptr;
    bool m_peerClosed = false;
    bool m_error = false;
};
