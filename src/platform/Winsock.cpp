#include "platform/Winsock.h"
#include <QStringDecoder>
#include <QTcpSocket>

namespace {
// The error numbers of the old control for the socket errors.
int errorNumber(QAbstractSocket::SocketError e)
{
    switch (e) {
    case QAbstractSocket::ConnectionRefusedError: return 10061;
    case QAbstractSocket::RemoteHostClosedError: return 10053;
    case QAbstractSocket::HostNotFoundError: return 11001;
    case QAbstractSocket::SocketTimeoutError: return 10060;
    case QAbstractSocket::NetworkError: return 10050;
    case QAbstractSocket::SocketResourceError: return 10055;
    case QAbstractSocket::SocketAccessError: return 10013;
    default: return 10004;
    }
}
}

Winsock::Winsock(QObject* parent) : QObject(parent), m_sock(new QTcpSocket(this))
{
    m_sock->setReadBufferSize(maxBuffer);
    connect(m_sock, &QTcpSocket::connected, this, [this] {
        if (onConnect)
            onConnect();
    });
    connect(m_sock, &QTcpSocket::readyRead, this, [this] {
        if (onDataArrival)
            onDataArrival(m_sock->bytesAvailable());
    });
    connect(m_sock, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        // The peer closing the connection is the Close event, not an error.
        if (e == QAbstractSocket::RemoteHostClosedError)
            return;
        if (onError)
            onError(errorNumber(e), m_sock->errorString());
    });
    connect(m_sock, &QTcpSocket::disconnected, this, [this] {
        if (onClose)
            onClose();
    });
}

Winsock::~Winsock()
{
    // No event reaches a caller that is going away with us.
    onConnect = nullptr;
    onDataArrival = nullptr;
    onError = nullptr;
    onClose = nullptr;
    m_sock->abort();
}

int Winsock::State() const
{
    switch (m_sock->state()) {
    case QAbstractSocket::UnconnectedState: return sckClosed;
    case QAbstractSocket::HostLookupState: return sckResolvingHost;
    case QAbstractSocket::ConnectingState: return sckConnecting;
    case QAbstractSocket::ConnectedState: return sckConnected;
    case QAbstractSocket::BoundState: return sckOpen;
    case QAbstractSocket::ListeningState: return sckListening;
    case QAbstractSocket::ClosingState: return sckClosing;
    }
    return sckError;
}

void Winsock::Connect()
{
    m_sock->abort();
    m_utf8 = QStringDecoder(QStringDecoder::Utf8);
    m_latin1 = false;
    if (RemotePort < 1 || RemotePort > 65535) {
        if (onError)
            onError(10049, "The port " + QString::number(RemotePort) + " is not a usable port number.");
        return;
    }
    m_sock->connectToHost(RemoteHost, quint16(RemotePort));
}

bool Winsock::SendData(const QString& text)
{
    if (m_sock->state() != QAbstractSocket::ConnectedState)
        return false;
    return m_sock->write(text.toUtf8()) >= 0;
}

QString Winsock::GetData()
{
    const QByteArray bytes = m_sock->read(maxBuffer);
    if (bytes.isEmpty())
        return QString();
    // UTF-8 (a character may be split between two pieces); a peer that sends anything else is
    // read as Latin-1 from then on.
    if (!m_latin1) {
        const QString text = m_utf8.decode(bytes);
        if (!m_utf8.hasError())
            return text;
        m_latin1 = true;
    }
    return QString::fromLatin1(bytes);
}

void Winsock::Close()
{
    // Quietly: closing our side is no Close event.
    const auto closeEvent = onClose;
    onClose = nullptr;
    if (m_sock->state() == QAbstractSocket::ConnectedState)
        m_sock->flush(); // what was sent last (a "quit") still goes out
    m_sock->abort();
    onClose = closeEvent;
}
