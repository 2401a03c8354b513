#include "platform/Winsock.h"
#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

namespace {
bool g_loopbackOnly = false;
}

void Winsock::setLoopbackOnly(bool on) { g_loopbackOnly = on; }

Winsock::Winsock(QObject* parent) : QObject(parent), m_socket(new QTcpSocket(this))
{
    connect(m_socket, &QTcpSocket::connected, this, [this] { emit Connected(); });
    connect(m_socket, &QTcpSocket::readyRead, this, [this] { emit DataArrival(m_socket->bytesAvailable()); });
    connect(m_socket, &QTcpSocket::disconnected, this, [this] {
        if (!m_closing)
            emit Closed();
    });
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        // A peer closing the connection is the Close event, not an error.
        if (e == QAbstractSocket::RemoteHostClosedError)
            return;
        onError();
    });
}

Winsock::~Winsock()
{
    m_closing = true;
    m_socket->abort();
}

void Winsock::Connect()
{
    Close();
    m_error = false;
    const QHostAddress address(RemoteHost);
    if (g_loopbackOnly && RemoteHost.toLower() != "localhost" && (address.isNull() || !address.isLoopback())) {
        QTimer::singleShot(0, this, [this] {
            m_error = true;
            emit Error(static_cast<int>(QAbstractSocket::HostNotFoundError), "Host " + RemoteHost + " not found");
        });
        return;
    }
    m_socket->connectToHost(RemoteHost, static_cast<quint16>(RemotePort));
}

void Winsock::Close()
{
    m_closing = true;
    m_socket->abort();
    m_closing = false;
    m_error = false;
}

void Winsock::SendData(const QByteArray& data)
{
    if (m_socket->state() == QAbstractSocket::ConnectedState)
        m_socket->write(data);
}

QByteArray Winsock::GetData(qint64 maxBytes)
{
    if (maxBytes < 0)
        return m_socket->readAll();
    return m_socket->read(maxBytes);
}

qint64 Winsock::BytesReceived() const { return m_socket->bytesAvailable(); }

int Winsock::State() const
{
    if (m_error)
        return sckError;
    switch (m_socket->state()) {
    case QAbstractSocket::HostLookupState:
        return sckResolvingHost;
    case QAbstractSocket::ConnectingState:
        return sckConnecting;
    case QAbstractSocket::ConnectedState:
        return sckConnected;
    case QAbstractSocket::BoundState:
        return sckOpen;
    case QAbstractSocket::ListeningState:
        return sckListening;
    case QAbstractSocket::ClosingState:
        return sckClosing;
    default:
        return sckClosed;
    }
}

void Winsock::onError()
{
    // The old control's numbers for the common failures; others keep Qt's own number.
    int number = 10000 + static_cast<int>(m_socket->error());
    switch (m_socket->error()) {
    case QAbstractSocket::ConnectionRefusedError:
        number = 10061;
        break;
    case QAbstractSocket::HostNotFoundError:
        number = 11001;
        break;
    case QAbstractSocket::SocketTimeoutError:
        number = 10060;
        break;
    case QAbstractSocket::NetworkError:
        number = 10050;
        break;
    default:
        break;
    }
    const QString description = m_socket->errorString();
    m_error = true;
    emit Error(number, description);
}
