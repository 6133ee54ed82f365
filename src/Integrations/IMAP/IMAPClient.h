#pragma once

#include "CancelToken.h"
#include "IMAPAccount.h"
#include "IMAPConnectionResult.h"
#include "IMAPEmail.h"

#include <QCoro/QCoroTask>
#include <QSslCertificate>
#include <chrono>

namespace ovra {

class IMAPSession;
class IMAPTrustedCertificates;

/// The small IMAP client: tests a server and credentials, and fetches the newest messages of
/// an INBOX. Every operation opens its own connection (TLS, STARTTLS or plain as the account
/// says), runs a fixed script and closes it. Runs on the GUI thread; nothing blocks.
class IMAPClient
{
public:
    struct Timeouts
    {
        std::chrono::milliseconds connectionTest{30'000};
        std::chrono::milliseconds fetch{60'000};
        /// The goodbye after a fetch; its silence never costs the fetched mail.
        std::chrono::milliseconds logout{5'000};
    };

    /// `extraCaCertificates` are trusted besides the system CAs; only tests pass any.
    /// `trusted`, when given, holds the certificates the user trusted for local servers.
    explicit IMAPClient(QList<QSslCertificate> extraCaCertificates = {},
                        const IMAPTrustedCertificates* trusted = nullptr);
    IMAPClient(QList<QSslCertificate> extraCaCertificates, Timeouts timeouts,
               const IMAPTrustedCertificates* trusted = nullptr);
    virtual ~IMAPClient();

    /// Connects, logs in and logs out. Every failure is reported inside the result. Cancelling
    /// `token` drops the connection at once (the password may not have been sent yet) and ends
    /// the test with a result marked `cancelled`.
    virtual QCoro::Task<IMAPConnectionResult> testConnection(QString host, int port,
                                                             IMAPSecurity security,
                                                             QString username, QString password,
                                                             CancelToken token);
    /// The newest `limit` messages of the INBOX received since the local calendar day of
    /// `since`, oldest first. Throws IMAPConnectionError.
    virtual QCoro::Task<QList<IMAPEmail>> fetchRecentEmails(IMAPAccount account, QString password,
                                                            QDateTime since, int limit);

private:
    QCoro::Task<std::unique_ptr<IMAPSession>> connect(QString host, int port, IMAPSecurity security,
                                                      std::chrono::milliseconds deadline,
                                                      CancelToken token,
                                                      QSslCertificate* rejected = nullptr);
    QCoro::Task<> login(IMAPSession& session, QString username, QString password);
    QCoro::Task<> logout(IMAPSession& session);

    QList<QSslCertificate> m_extraCaCertificates;
    Timeouts m_timeouts;
    const IMAPTrustedCertificates* m_trusted;
};

} // namespace ovra
