#pragma once
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>

class QSslSocket;

// The TCP client control: one connection at a time to RemoteHost:RemotePort, with the old
// control's state numbers and its four events. Data is handed over as bytes; the caller
// decides how to read them as text.
//
// With Secure set, the connection runs over TLS: the peer's certificate must be valid for
// RemoteHost and signed by an authority the system trusts; any failure is an Error event and
// the connection is dropped. The Connect event then comes when the encryption is up; a peer that
// closes the connection before then (during the handshake) is an Error event, not a Close.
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
    bool Secure = false;

    // Starts connecting to RemoteHost:RemotePort (an open connection is closed first).
    void Connect();
    // Drops the connection. Closing from here raises no Close event.
    void Close();
    // Sends bytes on the open connection; nothing happens when it is not connected.
    void SendData(const QByteArray& data);
    // Takes the bytes waiting at the socket (at most maxBytes; all of them when maxBytes < 0). At
    // most a megabyte waits at a time; the rest comes with the next DataArrival.
    QByteArray GetData(qint64 maxBytes = -1);
    // Bytes waiting at the socket.
    qint64 BytesReceived() const;
    int State() const;

    // Tests: only 127.0.0.1 and localhost can be reached; any other host fails at once as not
    // found, without a name lookup.
    static void setLoopbackOnly(bool on);
    // Tests: authorities trusted besides the system's own (a test's own certificate authority);
    // an empty list trusts the system's authorities only.
    static void setExtraAuthorities(const QList<QSslCertificate>& authorities);

Q_SIGNALS:
    void Connected();                 // the old Connect event
    void DataArrival(qint64 bytesTotal);
    void Closed();                    // the peer closed the connection (the old Close event)
    void Error(int number, const QString& description);

private:
    void onError();
    QSslSocket* m_socket = nullptr;
    bool m_error = false;      // the last connection ended in an error (state 9 until the next Close or Connect)
    bool m_closing = false;    // a close from our side is running: its disconnect raises no event
    bool m_up = false;         // the Connect event of this connection came
};
