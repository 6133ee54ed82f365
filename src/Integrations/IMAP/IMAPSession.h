#pragma once

#include "IMAPCommand.h"
#include "IMAPResponse.h"
#include "IMAPResponseFramer.h"
#include "IMAPSecurity.h"

#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QObject>
#include <QSslCertificate>
#include <QSslError>
#include <QStringList>
#include <QTimer>
#include <coroutine>

class QSslSocket;

namespace ovra {

/// One IMAP connection: TLS from the first byte or upgraded with STARTTLS, framed replies,
/// tagged commands. Every wait is bounded by one deadline. Failures are thrown as
/// IMAPConnectionError; the certificate chain and host name are always checked.
class IMAPSession : public QObject
{
    Q_OBJECT
public:
    /// A command's untagged replies beyond either cap end the connection.
    static constexpr qsizetype kMaxUntaggedCount = 50000;
    static constexpr qsizetype kMaxUntaggedBytes = 64 * 1024 * 1024;

    /// Everything the server said up to and including the command's tagged status.
    struct Reply
    {
        QList<IMAPResponse> untagged;
        IMAPStatus status;
        bool ok() const { return status.kind == IMAPStatus::Kind::Ok; }
    };

    /// Thrown by every wait once cancel() was called.
    struct Cancelled
    {};

    /// `extraCaCertificates` are trusted besides the system's (tests hand in their own CA).
    explicit IMAPSession(QList<QSslCertificate> extraCaCertificates, QDeadlineTimer deadline,
                         QObject* parent = nullptr);
    ~IMAPSession() override;

    void setDeadline(QDeadlineTimer deadline) { m_deadline = deadline; }
    /// Drops the connection at once, whatever is in flight (connect, TLS, a command); the
    /// pending and every later wait throw Cancelled.
    void cancel();

    /// Connects, reads the greeting and, for `tls`, upgrades with STARTTLS (refusing a server
    /// that does not offer it) before anything else is sent.
    QCoro::Task<> open(QString host, quint16 port, IMAPSecurity security);
    QCoro::Task<Reply> execute(IMAPCommand command);
    /// Asks for the capabilities when the server has not announced them yet.
    QCoro::Task<QStringList> capabilities();

    /// A certificate the user trusted for this server: when the peer presents exactly this one
    /// (by SHA-256 digest), an unknown issuer or another host name does not fail the handshake.
    void setTrustedDigest(QByteArray sha256) { m_trustedDigest = std::move(sha256); }
    /// The certificate of a handshake that failed its check, or a null one.
    QSslCertificate rejectedCertificate() const { return m_rejectedCertificate; }

    /// The greeting line as sent, trimmed.
    QString greeting() const { return m_greeting; }
    bool isPreauthenticated() const { return m_preauth; }

private:
    /// Resumes the coroutine waiting in waitForActivity() (from the event loop, never from
    /// inside a socket signal).
    void wake(bool timedOut);

    QCoro::Task<IMAPResponse> nextResponse();
    QCoro::Task<> waitForActivity();
    void throwIfCancelled() const;
    QCoro::Task<> waitUntilEncrypted();
    QCoro::Task<> startTls();
    [[noreturn]] void throwSocketFailure() const;
    void noteUntagged(const IMAPResponse& response);
    void checkSslErrors(const QList<QSslError>& errors);

    QSslSocket* m_socket;
    IMAPResponseFramer m_framer;
    QDeadlineTimer m_deadline;
    int m_tagCounter = 0;
    QByteArray m_lastUnit;
    QString m_greeting;
    QStringList m_capabilities;
    bool m_preauth = false;
    QByteArray m_byeText;
    QList<QSslError> m_sslErrors;
    QByteArray m_trustedDigest;
    QSslCertificate m_rejectedCertificate;
    QTimer m_deadlineTimer;
    std::coroutine_handle<> m_waiting;
    bool m_timedOut = false;
    bool m_cancelled = false;
};

} // namespace ovra
