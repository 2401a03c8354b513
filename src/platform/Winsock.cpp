#include "platform/Winsock.h"
#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

namespace {
bool g_loopbackOnly = false;
QList<QSslCertificate> g_extraAuthorities;
}

void Winsock::setLoopbackOnly(bool on) { g_loopbackOnly = on; }
void Winsock::setExtraAuthorities(const QList<QSslCertificate>& authorities) { g_extraAuthorities = authorities; }

Winsock::Winsock(QObject* parent) : QObject(parent), m_socket(new QSslSocket(this))
{
    // What a fast peer sends is taken from the system a megabyte at a time: each DataArrival
    // brings at most that much, and the program answers between two.
    m_socket->setReadBufferSize(1 << 20);
    connect(m_socket, &QSslSocket::connected, this, [this] {
        if (!Secure) {
            m_up = true;
            emit Connected();
        }
    });
    connect(m_socket, &QSslSocket::encrypted, this, [this] {
        if (Secure) {
            m_up = true;
            emit Connected();
        }
    });
    connect(m_socket, &QTcpSocket::readyRead, this, [this] { emit DataArrival(m_socket->bytesAvailable()); });
    connect(m_socket, &QTcpSocket::disconnected, this, [this] {
        if (m_closing)
            return;
        if (!m_up && !m_error)
            onError(); // the peer went before the connection was up, whatever the socket said
        emit Closed();
    });
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        // A peer closing an open connection is the Close event, not an error; closing it before
        // it was up (during the TLS handshake) is a failure of the connection.
        if (e == QAbstractSocket::RemoteHostClosedError && m_up)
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
    m_up = false;
    const QHostAddress address(RemoteHost);
    if (g_loopbackOnly && RemoteHost.toLower() != "localhost" && (address.isNull() || !address.isLoopback())) {
        QTimer::singleShot(0, this, [this] {
            m_error = true;
            emit Error(static_cast<int>(QAbstractSocket::HostNotFoundError), "Host " + RemoteHost + " not found");
        });
        return;
    }
    if (!Secure) {
        m_socket->connectToHost(RemoteHost, static_cast<quint16>(RemotePort));
        return;
    }
    if (!QSslSocket::supportsSsl()) {
        QTimer::singleShot(0, this, [this] {
            m_error = true;
            emit Error(static_cast<int>(QAbstractSocket::SslInternalError), "TLS is not available on this system");
        });
        return;
    }
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    if (!g_extraAuthorities.isEmpty())
        tls.addCaCertificates(g_extraAuthorities);
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    m_socket->setSslConfiguration(tls);
    m_socket->connectToHostEncrypted(RemoteHost, static_cast<quint16>(RemotePort));
}

void Winsock::Close()
{
    m_closing = true;
    m_socket->abort();
    m_closing = false;
    m_error = false;
    m_up = false;
}

void Winsock::SendData(const QByteArray& data)
{
    if (m_socket->state() == QAbstractSocket::ConnectedState && (!Secure || m_socket->isEncrypted()))
        m_socket->write(data);
}

QByteArray Winsock::GetData(qint64 maxBytes)
{
    if (maxBytes < 0)
        return m_socket->readAll();
    // Asked for no more than is there: a read sized by the limit alone would take (and clear) a
    // buffer of the whole limit each time.
    return m_socket->read(std::min(maxBytes, m_socket->bytesAvailable()));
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
    case QAbstractSocket::RemoteHostClosedError:
        number = 10054;
        break;
    default:
        break;
    }
    QString description = m_socket->errorString();
    if (!m_up && (m_socket->error() == QAbstractSocket::RemoteHostClosedError ||
                  m_socket->error() == QAbstractSocket::UnknownSocketError)) {
        number = 10054;
        description = Secure ? "The remote host closed the connection during the secure handshake"
                             : "The remote host closed the connection before it was open";
    }
    m_error = true;
    emit Error(number, description);
}
