#pragma once
#include <QObject>
#include <QString>
#include <QStringDecoder>
#include <functional>

class QTcpSocket;

// The old TCP client control over QTcpSocket: set RemoteHost and RemotePort, Connect, then
// SendData and GetData while State() is 7 (connected); Close ends the connection. The events
// are callbacks run on the user-interface thread: onConnect, onDataArrival (bytes waiting),
// onError (number and description) and onClose (the peer closed the connection).
// The socket buffers at most maxBuffer bytes between two GetData calls; a peer that sends
// more is throttled by TCP until the program takes the data.
class Winsock : public QObject {
public:
    explicit Winsock(QObject* parent = nullptr);
    ~Winsock() override;

    // The old state numbers that callers read.
    enum : int { sckClosed = 0, sckOpen = 1, sckListening = 2, sckConnectionPending = 3, sckResolvingHost = 4,
                 sckHostResolved = 5, sckConnecting = 6, sckConnected = 7, sckClosing = 8, sckError = 9 };

    QString RemoteHost;
    int RemotePort = 0;

    int State() const;
    void Connect();
    // Sends the text as UTF-8; false when not connected.
    bool SendData(const QString& text);
    // The waiting data as text: UTF-8, or Latin-1 once the peer sent anything that is not; "" when none.
    QString GetData();
    void Close();

    std::function<void()> onConnect;
    std::function<void(qint64 bytesTotal)> onDataArrival;
    std::function<void(int number, const QString& description)> onError;
    std::function<void()> onClose;

    static constexpr qint64 maxBuffer = 64 * 1024;

private:
    QTcpSocket* m_sock;
    QStringDecoder m_utf8{QStringDecoder::Utf8};
    bool m_latin1 = false;
};
