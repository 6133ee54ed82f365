#include "IMAPSession.h"

#include "IMAPConnectionError.h"
#include "IMAPParseError.h"
#include "Log.h"

#include <QCryptographicHash>
#include <QSslConfiguration>
#include <QSslSocket>
#include <algorithm>
#include <stdexcept>

namespace ovra {

namespace {

IMAPConnectionError mapSocketError(QAbstractSocket::SocketError error, const QString& text,
                                   bool certificateRejected)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return IMAPConnectionError::connectionFailed(QStringLiteral("Connection refused"));
    case QAbstractSocket::HostNotFoundError:
        return IMAPConnectionError::hostNotFound();
    case QAbstractSocket::SocketTimeoutError:
        return IMAPConnectionError::timeout();
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInvalidUserDataError:
        return IMAPConnectionError::certificateError(
            certificateRejected ? QStringLiteral("SSL certificate verification failed")
                                : QStringLiteral("TLS handshake failed"));
    case QAbstractSocket::RemoteHostClosedError:
        return IMAPConnectionError::connectionFailed(QStringLiteral("Connection closed by server"));
    default:
        return IMAPConnectionError::connectionFailed(text);
    }
}

} // namespace

IMAPSession::IMAPSession(QList<QSslCertificate> extraCaCertificates, QDeadlineTimer deadline,
                         QObject* parent)
    : QObject(parent), m_socket(new QSslSocket(this)), m_deadline(deadline)
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    if (!extraCaCertificates.isEmpty())
        config.addCaCertificates(extraCaCertificates);
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    m_socket->setSslConfiguration(config);

    const auto activity = [this] { wake(false); };
    connect(m_socket, &QIODevice::readyRead, this, activity);
    connect(m_socket, &QAbstractSocket::connected, this, activity);
    connect(m_socket, &QAbstractSocket::disconnected, this, activity);
    connect(m_socket, &QAbstractSocket::errorOccurred, this, activity);
    connect(m_socket, &QSslSocket::encrypted, this, activity);
    m_deadlineTimer.setSingleShot(true);
    connect(&m_deadlineTimer, &QTimer::timeout, this, [this] { wake(true); });
    connect(m_socket, &QSslSocket::sslErrors, this, &IMAPSession::checkSslErrors);
}

// Errors are ignored only for the very certificate the user trusted, and only those an own
// certificate of a local server has; otherwise they are recorded, to tell a rejected
// certificate from other handshake failures, and the handshake fails.
void IMAPSession::checkSslErrors(const QList<QSslError>& errors)
{
    const QSslCertificate peer = m_socket->peerCertificate();
    const bool trusted = !m_trustedDigest.isEmpty() && !peer.isNull() &&
                         peer.digest(QCryptographicHash::Sha256) == m_trustedDigest &&
                         std::all_of(errors.begin(), errors.end(), [](const QSslError& e) {
                             return e.error() == QSslError::SelfSignedCertificate ||
                                    e.error() == QSslError::SelfSignedCertificateInChain ||
                                    e.error() == QSslError::UnableToGetLocalIssuerCertificate ||
                                    e.error() == QSslError::UnableToVerifyFirstCertificate ||
                                    e.error() == QSslError::CertificateUntrusted ||
                                    e.error() == QSslError::HostNameMismatch;
                         });
    if (trusted) {
        m_socket->ignoreSslErrors();
        return;
    }
    m_sslErrors = errors;
    m_rejectedCertificate = peer;
}

IMAPSession::~IMAPSession()
{
    m_socket->abort();
}

namespace {

struct Suspend
{
    std::coroutine_handle<>& slot;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) noexcept { slot = h; }
    void await_resume() const noexcept {}
};

} // namespace

void IMAPSession::wake(bool timedOut)
{
    if (!m_waiting)
        return;
    m_timedOut = timedOut;
    const auto handle = std::exchange(m_waiting, {});
    QMetaObject::invokeMethod(
        this, [handle] { handle.resume(); }, Qt::QueuedConnection);
}

void IMAPSession::cancel()
{
    m_cancelled = true;
    m_socket->abort();
    wake(false);
}

void IMAPSession::throwIfCancelled() const
{
    if (m_cancelled)
        throw Cancelled{};
}

QCoro::Task<> IMAPSession::waitForActivity()
{
    throwIfCancelled();
    const auto remaining =
        std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline.remainingTimeAsDuration());
    if (m_deadline.hasExpired() || remaining.count() <= 0) {
        m_socket->abort();
        throw IMAPConnectionError::timeout();
    }
    m_deadlineTimer.start(remaining);
    co_await Suspend{m_waiting};
    m_deadlineTimer.stop();
    throwIfCancelled();
    if (m_timedOut) {
        m_socket->abort();
        throw IMAPConnectionError::timeout();
    }
}

void IMAPSession::throwSocketFailure() const
{
    if (!m_byeText.isEmpty()) {
        throw IMAPConnectionError::connectionFailed(
            QStringLiteral("Server closed the connection: ") + QString::fromUtf8(m_byeText));
    }
    const auto error = m_socket->error();
    if (error == QAbstractSocket::UnknownSocketError)
        throw IMAPConnectionError::connectionFailed(QStringLiteral("Connection closed by server"));
    throw mapSocketError(error, m_socket->errorString(), !m_sslErrors.isEmpty());
}

QCoro::Task<> IMAPSession::waitUntilEncrypted()
{
    while (!m_socket->isEncrypted()) {
        if (m_socket->state() == QAbstractSocket::UnconnectedState)
            throwSocketFailure();
        co_await waitForActivity();
    }
}

QCoro::Task<IMAPResponse> IMAPSession::nextResponse()
{
    for (;;) {
        std::optional<QByteArray> unit;
        try {
            unit = m_framer.next();
        } catch (const IMAPParseError&) {
            m_socket->abort();
            throw IMAPConnectionError::connectionFailed(QStringLiteral("Server reply too large"));
        }
        if (unit) {
            m_lastUnit = *unit;
            try {
                IMAPResponse response = parseIMAPResponse(*unit);
                noteUntagged(response);
                co_return response;
            } catch (const IMAPParseError& e) {
                // One unreadable untagged response is skipped; a status line we cannot read
                // leaves the conversation in an unknown state.
                log::warning(
                    QStringLiteral("IMAP"),
                    QStringLiteral("Skipped an unreadable reply (offset %1)").arg(e.offset));
                if (!unit->startsWith("* ")) {
                    m_socket->abort();
                    throw IMAPConnectionError::connectionFailed(
                        QStringLiteral("Unreadable server reply"));
                }
                continue;
            }
        }
        if (m_socket->bytesAvailable() > 0) {
            m_framer.append(m_socket->readAll());
            continue;
        }
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            throwSocketFailure();
        co_await waitForActivity();
    }
}

void IMAPSession::noteUntagged(const IMAPResponse& response)
{
    if (const auto* status = std::get_if<IMAPStatus>(&response)) {
        if (status->tag.isEmpty() && status->kind == IMAPStatus::Kind::Bye)
            m_byeText = status->text;
        if (status->code == "CAPABILITY")
            m_capabilities = capabilityNames(status->codeArguments);
    } else if (const auto* caps = std::get_if<IMAPCapabilityData>(&response)) {
        m_capabilities = capabilityNames(caps->names.join(' '));
    }
}

QCoro::Task<> IMAPSession::open(QString host, quint16 port, IMAPSecurity security)
{
    throwIfCancelled();
    if (security == IMAPSecurity::ssl) {
        m_socket->connectToHostEncrypted(host, port);
        co_await waitUntilEncrypted();
    } else {
        m_socket->connectToHost(host, port);
        while (m_socket->state() != QAbstractSocket::ConnectedState) {
            if (m_socket->state() == QAbstractSocket::UnconnectedState)
                throwSocketFailure();
            co_await waitForActivity();
        }
    }
    const IMAPResponse greeting = co_await nextResponse();
    const auto* status = std::get_if<IMAPStatus>(&greeting);
    if (!status || !status->tag.isEmpty() ||
        (status->kind != IMAPStatus::Kind::Ok && status->kind != IMAPStatus::Kind::PreAuth)) {
        if (status && status->kind == IMAPStatus::Kind::Bye)
            throwSocketFailure();
        throw IMAPConnectionError::connectionFailed(QStringLiteral("Unexpected server greeting"));
    }
    m_preauth = status->kind == IMAPStatus::Kind::PreAuth;
    m_greeting = QString::fromUtf8(m_lastUnit).trimmed();
    if (security == IMAPSecurity::tls)
        co_await startTls();
}

// RFC 3501 section 6.2.1 and RFC 2595: STARTTLS before any credentials; capabilities learnt
// in clear text are discarded afterwards.
QCoro::Task<> IMAPSession::startTls()
{
    if (m_preauth) {
        throw IMAPConnectionError::connectionFailed(
            QStringLiteral("Server does not allow STARTTLS on this connection"));
    }
    const QStringList caps = co_await capabilities();
    if (!caps.contains(QStringLiteral("STARTTLS")))
        throw IMAPConnectionError::connectionFailed(
            QStringLiteral("Server does not support STARTTLS"));
    const Reply reply = co_await execute(IMAPCommand("STARTTLS"));
    if (!reply.ok())
        throw IMAPConnectionError::connectionFailed(QStringLiteral("Server refused STARTTLS"));
    // Bytes sent before the handshake could have been injected in clear text.
    if (m_framer.pendingBytes() > 0 || m_socket->bytesAvailable() > 0) {
        m_socket->abort();
        throw IMAPConnectionError::connectionFailed(
            QStringLiteral("Unexpected data before the TLS handshake"));
    }
    m_socket->startClientEncryption();
    co_await waitUntilEncrypted();
    m_capabilities.clear();
}

QCoro::Task<QStringList> IMAPSession::capabilities()
{
    if (m_capabilities.isEmpty()) {
        const Reply reply = co_await execute(IMAPCommand("CAPABILITY"));
        if (!reply.ok())
            throw IMAPConnectionError::connectionFailed(QStringLiteral("CAPABILITY failed"));
    }
    // QCoro moves what co_return names; hand it a copy so the member stays.
    QStringList copy = m_capabilities;
    co_return copy;
}

QCoro::Task<IMAPSession::Reply> IMAPSession::execute(IMAPCommand command)
{
    const QByteArray tag =
        QByteArray("A") + QByteArray::number(++m_tagCounter).rightJustified(3, '0');
    const QList<QByteArray> segments = command.segments(tag);
    Reply reply;
    qsizetype untaggedBytes = 0;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        m_socket->write(segments[i]);
        const bool awaitsContinuation = i + 1 < segments.size();
        for (;;) {
            IMAPResponse response = co_await nextResponse();
            if (auto* status = std::get_if<IMAPStatus>(&response); status && status->tag == tag) {
                reply.status = std::move(*status);
                co_return reply; // also when the server refuses a literal
            }
            if (awaitsContinuation && std::holds_alternative<IMAPContinuation>(response))
                break;
            // Many small lines cost memory too, not only a few large ones.
            untaggedBytes += m_lastUnit.size();
            if (reply.untagged.size() >= kMaxUntaggedCount || untaggedBytes > kMaxUntaggedBytes) {
                m_socket->abort();
                throw IMAPConnectionError::connectionFailed(
                    QStringLiteral("Server reply too large"));
            }
            reply.untagged.append(std::move(response));
        }
    }
    throw std::logic_error("command without segments");
}

} // namespace ovra
