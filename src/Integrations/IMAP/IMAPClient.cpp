#include "IMAPClient.h"

#include "Clock.h"
#include "IMAPMessageParser.h"
#include "IMAPSession.h"
#include "IMAPTrustedCertificates.h"
#include "Log.h"

#include <QSet>
#include <algorithm>
#include <limits>
#include <stdexcept>

namespace ovra {

namespace {

const QString kLog = QStringLiteral("IMAP");
const QString kFetchLog = QStringLiteral("IMAP Fetch");

quint32 uidValidity(const IMAPSession::Reply& select)
{
    for (const IMAPResponse& r : select.untagged) {
        if (const auto* s = std::get_if<IMAPStatus>(&r); s && s->code == "UIDVALIDITY")
            return s->codeArguments.trimmed().toUInt();
    }
    return 0;
}

QList<quint32> searchNumbers(const IMAPSession::Reply& search)
{
    QList<quint32> out;
    for (const IMAPResponse& r : search.untagged) {
        if (const auto* d = std::get_if<IMAPSearchData>(&r))
            out += d->numbers;
    }
    return out;
}

// A refusal carries the server's own words, which may be personal.
QString loggable(const IMAPConnectionError& e)
{
    if (e.kind() != IMAPConnectionError::Kind::authenticationFailed)
        return e.debugText();
    return QStringLiteral("authenticationFailed(%1)").arg(redact::text(e.message()));
}

} // namespace

IMAPClient::IMAPClient(QList<QSslCertificate> extraCaCertificates,
                       const IMAPTrustedCertificates* trusted)
    : IMAPClient(std::move(extraCaCertificates), Timeouts{}, trusted)
{}

IMAPClient::IMAPClient(QList<QSslCertificate> extraCaCertificates, Timeouts timeouts,
                       const IMAPTrustedCertificates* trusted)
    : m_extraCaCertificates(std::move(extraCaCertificates)), m_timeouts(timeouts),
      m_trusted(trusted)
{}

IMAPClient::~IMAPClient() = default;

QCoro::Task<std::unique_ptr<IMAPSession>> IMAPClient::connect(QString host, int port,
                                                              IMAPSecurity security,
                                                              std::chrono::milliseconds deadline,
                                                              CancelToken token,
                                                              QSslCertificate* rejected)
{
    if (port < 1 || port > 65535) {
        throw IMAPConnectionError::connectionFailed(
            QStringLiteral("Port must be between 1 and 65535"));
    }
    auto session = std::make_unique<IMAPSession>(m_extraCaCertificates, QDeadlineTimer(deadline));
    token.onCancel(session.get(), [s = session.get()] { s->cancel(); });
    if (m_trusted)
        session->setTrustedDigest(m_trusted->trustedDigest(host, port));
    try {
        co_await session->open(host, quint16(port), security);
    } catch (const IMAPConnectionError&) {
        if (rejected && IMAPTrustedCertificates::isLocalHost(host))
            *rejected = session->rejectedCertificate();
        throw;
    }
    co_return session;
}

QCoro::Task<> IMAPClient::login(IMAPSession& session, QString username, QString password)
{
    if (session.isPreauthenticated())
        co_return;
    // RFC 3501 section 6.2.3: LOGIN must not be sent while the server announces LOGINDISABLED.
    const QStringList caps = co_await session.capabilities();
    if (caps.contains(QStringLiteral("LOGINDISABLED"))) {
        throw IMAPConnectionError::connectionFailed(
            QStringLiteral("Server does not accept a password login on this connection"));
    }
    IMAPCommand command("LOGIN");
    try {
        command.astring(username.toUtf8()).astring(password.toUtf8());
    } catch (const std::invalid_argument&) {
        throw IMAPConnectionError::authenticationFailed(
            QStringLiteral("User name or password contains a line break"));
    }
    const IMAPSession::Reply reply = co_await session.execute(std::move(command));
    // The reply's text may name the user or echo what was sent: only its fingerprint is logged.
    log::info(kLog, QStringLiteral("Login response: ") +
                        (reply.ok() ? QStringLiteral("accepted ") : QStringLiteral("refused ")) +
                        redact::text(QString::fromUtf8(reply.status.text)));
    if (!reply.ok()) {
        const IMAPStatus& s = reply.status;
        const QString code = s.code.isEmpty() ? QString()
                                              : QStringLiteral("[%1] ").arg(QString::fromUtf8(
                                                    (s.code + ' ' + s.codeArguments).trimmed()));
        const QString text = (code + QString::fromUtf8(s.text)).trimmed();
        throw IMAPConnectionError::authenticationFailed(
            text.isEmpty() ? QStringLiteral("Authentication failed") : text);
    }
}

QCoro::Task<> IMAPClient::logout(IMAPSession& session)
{
    // Whatever happens here, the caller's result stands.
    session.setDeadline(QDeadlineTimer(m_timeouts.logout));
    try {
        co_await session.execute(IMAPCommand("LOGOUT"));
    } catch (const IMAPConnectionError&) {
    }
}

QCoro::Task<IMAPConnectionResult> IMAPClient::testConnection(QString host, int port,
                                                             IMAPSecurity security,
                                                             QString username, QString password,
                                                             CancelToken token)
{
    log::info(kLog, QStringLiteral("Testing connection to %1:%2 with security: %3")
                        .arg(host)
                        .arg(port)
                        .arg(rawValue(security)));
    IMAPConnectionResult result;
    std::unique_ptr<IMAPSession> session;
    try {
        session = co_await connect(host, port, security, m_timeouts.connectionTest, token,
                                   &result.untrustedCertificate);
    } catch (const IMAPConnectionError& e) {
        log::info(kLog, QStringLiteral("TCP connection failed: ") + e.debugText());
        result.error = e;
        co_return result;
    } catch (const IMAPSession::Cancelled&) {
        log::info(kLog, QStringLiteral("Connection test cancelled"));
        result.cancelled = true;
        co_return result;
    }
    try {
        log::info(kLog, QStringLiteral("Server greeting: ") + session->greeting());
        co_await login(*session, username, password);
        result.capabilities = co_await session->capabilities();
        co_await logout(*session);
    } catch (const IMAPConnectionError& e) {
        log::info(kLog, QStringLiteral("Authentication failed: ") + loggable(e));
        result.error = e;
        co_return result;
    } catch (const IMAPSession::Cancelled&) {
        log::info(kLog, QStringLiteral("Connection test cancelled"));
        result.cancelled = true;
        co_return result;
    }
    result.success = true;
    result.serverInfo = session->greeting();
    log::info(kLog, QStringLiteral("Connection test successful"));
    co_return result;
}

QCoro::Task<QList<IMAPEmail>> IMAPClient::fetchRecentEmails(IMAPAccount account, QString password,
                                                            QDateTime since, int limit)
{
    log::info(kLog, QStringLiteral("Fetching emails from %1 since %2")
                        .arg(redact::email(account.email), since.toString(Qt::ISODate)));
    const CancelToken uncancelled;
    auto session = co_await connect(account.imapHost, account.imapPort, account.security,
                                    m_timeouts.fetch, uncancelled);
    log::info(kFetchLog,
              QStringLiteral("Greeting: ") + session->greeting().left(80) + QStringLiteral("..."));
    try {
        co_await login(*session, account.username, password);
    } catch (const IMAPConnectionError& e) {
        // Only a refusal by the server means the password is wrong.
        if (e.kind() == IMAPConnectionError::Kind::authenticationFailed)
            throw IMAPConnectionError::authenticationFailed(QStringLiteral("Login failed"));
        throw;
    }
    log::info(kFetchLog, QStringLiteral("Logged in successfully"));

    const auto select = co_await session->execute(IMAPCommand("SELECT").astring("INBOX"));
    if (!select.ok())
        throw IMAPConnectionError::connectionFailed(QStringLiteral("Could not select INBOX"));
    log::info(kFetchLog, QStringLiteral("Selected INBOX"));
    const quint32 validity = uidValidity(select);

    const QDate sinceDay = Clock::system().local(since).date();
    const auto search =
        co_await session->execute(IMAPCommand("UID SEARCH").syntax("SINCE").date(sinceDay));
    const QList<quint32> found = search.ok() ? searchNumbers(search) : QList<quint32>{};
    log::info(kFetchLog, QStringLiteral("Found %1 messages").arg(found.size()));

    const QList<quint32> uids = imapMessage::newestUids(found, limit);
    QList<IMAPEmail> emails;
    if (!uids.isEmpty()) {
        const auto fetch = co_await session->execute(
            IMAPCommand("UID FETCH").sequenceSet(uids).syntax(imapMessage::kFetchItems));
        // Only the messages asked for, each once: a server may add flag updates for others
        // or answer one UID twice.
        QSet<quint32> unanswered(uids.begin(), uids.end());
        QList<const IMAPFetchData*> messages;
        for (const IMAPResponse& r : fetch.untagged) {
            const auto* data = std::get_if<IMAPFetchData>(&r);
            const IMAPValue* uid = data ? &data->item("UID") : nullptr;
            if (uid && uid->kind() == IMAPValue::Kind::Number &&
                uid->toNumber() <= std::numeric_limits<quint32>::max() &&
                unanswered.remove(quint32(uid->toNumber())))
                messages.append(data);
        }
        // Servers may answer in any order; oldest first keeps the result stable.
        std::stable_sort(messages.begin(), messages.end(), [](auto* a, auto* b) {
            return a->item("UID").toNumber() < b->item("UID").toNumber();
        });
        const QDateTime now = Clock::system().now();
        for (const IMAPFetchData* data : messages) {
            if (auto email = imapMessage::emailFromFetch(*data, validity, now))
                emails.append(std::move(*email));
        }
        log::info(kFetchLog, QStringLiteral("Parsed %1 emails").arg(emails.size()));
    }
    co_await logout(*session);
    co_return emails;
}

} // namespace ovra
