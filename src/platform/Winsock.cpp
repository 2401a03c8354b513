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
    connect(m_socket, &QTcpSocket::connected, this, [this] { emit ConnectEvent(); });
    connect(m_socket, &QTcpSocket::readyRead, this, [this] { emit DataArrival(m_socket->bytesAvailable()); });
    connect(m_socket, &QTcpSocket::disconnected, this, [this] {
        m_peerClosed = true;
        emit CloseEvent();
    });
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        if (e == QAbstractSocket::RemoteHostClosedError)
            return; // reported as Close
        m_error = true;
        emit Error(static_cast<int>(e), m_socket->errorString());
    });
}

Winsock::~Winsock()
{
    m_socket->abort();
}

void Winsock::Connect(const QString& host, int port)
{
    if (!host.isEmpty())
        RemoteHost = host;
    if (port > 0)
        RemotePort = port;
    m_peerClosed = false;
    m_error = false;
    m_socket->abort();
    const QHostAddress address(RemoteHost);
    if (g_loopbackOnly && RemoteHost.toLower() != "localhost" && !(!address.isNull() && address.isLoopback())) {
        QTimer::singleShot(0, this, [this] {
            m_error = true;
            emit Error(static_cast<int>(QAbstractSocket::HostNotFoundError), "Host " + RemoteHost + " not found");
        });
        return;
    }
    m_socket->connectToHost(RemoteHost, static_cast<quint16>(RemotePort));
}

void Winsock::SendData(const QString& text)
{
    m_socket->write(text.toLatin1());
}

QString Winsock::GetData()
{
    return QString::fromLatin1(m_socket->readAll());
}

qint64 Winsock::BytesReceived() const { return m_socket->bytesAvailable(); }

void Winsock::Close()
{
    m_socket->abort();
    m_peerClosed = false;
    m_error = false;
}

int Winsock::State() const
{
    if (m_error)
        return sckError;
    switch (m_socket->state()) {
    case QAbstractSocket::UnconnectedState: return m_peerClosed ? sckClosing : sckClosed;
    case QAbstractSocket::HostLookupState: return sckResolvingHost;
    case QAbstractSocket::ConnectingState: return sckConnecting;
    case QAbstractSocket::ConnectedState: return m_peerClosed ? sckClosing : sckConnected;
    case QAbstractSocket::ClosingState: return sckClosing;
    default: return sckOpen;
    }
}
