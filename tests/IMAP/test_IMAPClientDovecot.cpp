// IMAPClient against a real Dovecot on loopback: the connection test over every security
// choice, its failures, and the recent-mail fetch.
#include "Await.h"
#include "DovecotServer.h"
#include "IMAPClient.h"
#include "IMAPPrinters.h"
#include "IMAPTrustedCertificates.h"
#include "MailFixtures.h"
#include "UserDefaults.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace ovra;
using namespace ovra::test;

namespace {

/// A loopback port bound but never listening: the kernel refuses connections to it, and holding it
/// keeps every other process off it while the test runs (a stopped server's port is neither).
class RefusingPort
{
public:
    RefusingPort()
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_fd >= 0 && bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            m_port = ntohs(address.sin_port);
        }
    }
    ~RefusingPort()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    quint16 port() const { return m_port; }

private:
    int m_fd = socket(AF_INET, SOCK_STREAM, 0);
    quint16 m_port = 0;
};

class IMAPClientDovecot : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString error = m_server.start();
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    }

    IMAPConnectionResult test(IMAPClient& client, const QString& host, quint16 port,
                              IMAPSecurity security, const QString& password)
    {
        const CancelToken token;
        return ovra::test::await(client.testConnection(
            host, port, security, QString::fromUtf8(DovecotServer::kUser), password, token));
    }

    IMAPAccount account(IMAPSecurity security) const
    {
        IMAPAccount a;
        a.id = QUuid::createUuid();
        a.email = QString::fromUtf8(DovecotServer::kUser);
        a.username = a.email;
        a.imapHost = QStringLiteral("localhost");
        a.security = security;
        a.imapPort = security == IMAPSecurity::ssl ? m_server.tlsPort() : m_server.plainPort();
        return a;
    }

    const QString m_password = QString::fromUtf8(DovecotServer::kPassword);
    DovecotServer m_server;
};

} // namespace

TEST_F(IMAPClientDovecot, connectionTestOverEverySecurityChoice)
{
    IMAPClient client(m_server.caCertificates());
    for (IMAPSecurity security : {IMAPSecurity::ssl, IMAPSecurity::tls, IMAPSecurity::none}) {
        SCOPED_TRACE(rawValue(security).toStdString());
        const quint16 port =
            security == IMAPSecurity::ssl ? m_server.tlsPort() : m_server.plainPort();
        const auto result = test(client, QStringLiteral("localhost"), port, security, m_password);
        EXPECT_TRUE(result.success)
            << (result.error ? result.error->debugText().toStdString() : "");
        EXPECT_FALSE(result.error);
        ASSERT_TRUE(result.serverInfo);
        EXPECT_TRUE(result.serverInfo->contains(QStringLiteral("Dovecot")));
        EXPECT_TRUE(result.capabilities.contains(QStringLiteral("IMAP4REV1")));
    }
}

TEST_F(IMAPClientDovecot, connectionTestFailures)
{
    IMAPClient trusting(m_server.caCertificates());
    IMAPClient systemCasOnly;
    const auto certificate = IMAPConnectionError::certificateError(
        QStringLiteral("SSL certificate verification failed"));
    struct Case
    {
        const char* name;
        IMAPClient& client;
        QString host;
        int port;
        IMAPSecurity security;
        QString password;
        IMAPConnectionError expected;
    };
    const Case cases[] = {
        {"wrongPassword", trusting, "localhost", m_server.tlsPort(), IMAPSecurity::ssl, "wrong",
         IMAPConnectionError::authenticationFailed(
             "[AUTHENTICATIONFAILED] Authentication failed.")},
        {"wrongPasswordOverStartTls", trusting, "localhost", m_server.plainPort(),
         IMAPSecurity::tls, "wrong",
         IMAPConnectionError::authenticationFailed(
             "[AUTHENTICATIONFAILED] Authentication failed.")},
        {"untrustedCa", systemCasOnly, "localhost", m_server.tlsPort(), IMAPSecurity::ssl,
         m_password, certificate},
        {"untrustedCaOverStartTls", systemCasOnly, "localhost", m_server.plainPort(),
         IMAPSecurity::tls, m_password, certificate},
        {"hostNameMismatch", trusting, "127.0.0.1", m_server.tlsPort(), IMAPSecurity::ssl,
         m_password, certificate},
        {"implicitTlsOnPlainPort", trusting, "localhost", m_server.plainPort(), IMAPSecurity::ssl,
         m_password, IMAPConnectionError::certificateError("TLS handshake failed")},
        {"portZero", trusting, "localhost", 0, IMAPSecurity::ssl, m_password,
         IMAPConnectionError::connectionFailed("Port must be between 1 and 65535")},
        {"portTooLarge", trusting, "localhost", 65536, IMAPSecurity::ssl, m_password,
         IMAPConnectionError::connectionFailed("Port must be between 1 and 65535")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CancelToken token;
        const auto r = ovra::test::await(
            c.client.testConnection(c.host, c.port, c.security,
                                    QString::fromUtf8(DovecotServer::kUser), c.password, token));
        EXPECT_FALSE(r.success);
        ASSERT_TRUE(r.error);
        EXPECT_EQ(r.error->debugText(), c.expected.debugText());
        EXPECT_FALSE(r.serverInfo);
    }
}

// A local server with its own certificate, trusted by the user for its host and port: that
// certificate is accepted there afterwards, no other certificate and no other port.
TEST_F(IMAPClientDovecot, explicitlyTrustedLocalCertificate)
{
    UserDefaults defaults(QStringLiteral(":memory:"));
    IMAPTrustedCertificates trusted(defaults);
    IMAPClient client({}, &trusted);
    const QString host = QStringLiteral("127.0.0.1");
    for (IMAPSecurity security : {IMAPSecurity::ssl, IMAPSecurity::tls}) {
        SCOPED_TRACE(rawValue(security).toStdString());
        const quint16 port =
            security == IMAPSecurity::ssl ? m_server.tlsPort() : m_server.plainPort();
        const auto refused = test(client, host, port, security, m_password);
        EXPECT_FALSE(refused.success);
        ASSERT_TRUE(refused.error);
        EXPECT_EQ(refused.error->kind(), IMAPConnectionError::Kind::certificateError);
        EXPECT_EQ(refused.untrustedCertificate, m_server.serverCertificate());
        EXPECT_EQ(IMAPTrustedCertificates::fingerprint(refused.untrustedCertificate).size(),
                  32 * 3 - 1);

        trusted.trust(host, port, refused.untrustedCertificate);
        const auto accepted = test(client, host, port, security, m_password);
        EXPECT_TRUE(accepted.success)
            << (accepted.error ? accepted.error->debugText().toStdString() : "");
        EXPECT_TRUE(accepted.untrustedCertificate.isNull());
    }
    // Another certificate trusted there: the server's own is refused again.
    trusted.trust(host, m_server.tlsPort(), m_server.caCertificates().value(0));
    const auto other = test(client, host, m_server.tlsPort(), IMAPSecurity::ssl, m_password);
    EXPECT_FALSE(other.success);
    EXPECT_EQ(other.untrustedCertificate, m_server.serverCertificate());

    // A server elsewhere is never trusted this way.
    trusted.trust(QStringLiteral("mail.example.org"), 993, m_server.serverCertificate());
    EXPECT_TRUE(trusted.trustedDigest(QStringLiteral("mail.example.org"), 993).isEmpty());
    EXPECT_FALSE(IMAPTrustedCertificates::isLocalHost(QStringLiteral("127.0.0.1.example.org")));
}

TEST_F(IMAPClientDovecot, refusedPort)
{
    const RefusingPort refusing;
    ASSERT_NE(refusing.port(), 0);
    IMAPClient client;
    const auto r =
        test(client, QStringLiteral("127.0.0.1"), refusing.port(), IMAPSecurity::none, m_password);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->debugText(), QStringLiteral("connectionFailed(\"Connection refused\")"));
    EXPECT_EQ(r.error->errorDescription(),
              QStringLiteral("Couldn't connect to email server: Connection refused"));
}

TEST_F(IMAPClientDovecot, fetchesTheNewestTwentyFiveWithDecodedFields)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // before SINCE
    ASSERT_TRUE(m_server.addMessage(plainMessage(0, now.addDays(-10)), now.addDays(-10)));
    for (int n = 1; n <= 38; ++n) {
        const QDateTime arrived = now.addSecs(-3600 * 24 + n * 60);
        ASSERT_TRUE(m_server.addMessage(plainMessage(n, arrived), arrived, /*seen*/ n % 2 == 0));
    }
    ASSERT_TRUE(m_server.addMessage(latin1Message(now.addSecs(-120)), now.addSecs(-120)));
    ASSERT_TRUE(m_server.addMessage(cutUtf8Message(now.addSecs(-60)), now.addSecs(-60)));

    IMAPClient client(m_server.caCertificates());
    const QList<IMAPEmail> emails = ovra::test::await(
        client.fetchRecentEmails(account(IMAPSecurity::ssl), m_password, now.addDays(-3), 25));
    ASSERT_EQ(emails.size(), 25);
    // Oldest first: messages 16..38, then the two newest.
    EXPECT_EQ(emails.first().subject, QStringLiteral("Message 16"));
    EXPECT_EQ(emails[22].subject, QStringLiteral("Message 38"));
    const IMAPEmail& m16 = emails.first();
    EXPECT_EQ(m16.from, (IMAPEmailAddress{QStringLiteral("sender16@example.com"),
                                          QStringLiteral("Sender 16")}));
    EXPECT_EQ(m16.to.size(), 1);
    EXPECT_EQ(m16.bodyPreview, QStringLiteral("Body of message 16. Second line."));
    EXPECT_TRUE(m16.isRead);
    EXPECT_FALSE(emails[1].isRead);
    EXPECT_EQ(m16.date.toSecsSinceEpoch(), now.addSecs(-3600 * 24 + 16 * 60).toSecsSinceEpoch());
    EXPECT_TRUE(m16.id.contains(QLatin1Char('.')));

    const IMAPEmail& latin1 = emails[23];
    EXPECT_EQ(latin1.subject, QStringLiteral("Grüße aus Köln"));
    EXPECT_EQ(latin1.from.name, QStringLiteral("Renée Müller"));
    EXPECT_EQ(latin1.bodyPreview, QStringLiteral("Schöne Grüße aus Köln."));

    const IMAPEmail& cut = emails[24];
    EXPECT_EQ(cut.subject, QStringLiteral("Cut"));
    ASSERT_TRUE(cut.bodyPreview);
    EXPECT_EQ(cut.bodyPreview->size(), 203); // 200 characters and "..."
    EXPECT_FALSE(cut.bodyPreview->contains(QChar::ReplacementCharacter));
}

TEST_F(IMAPClientDovecot, idsSurviveAnExpungeOfAnEarlierMessage)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int n = 1; n <= 3; ++n)
        ASSERT_TRUE(
            m_server.addMessage(plainMessage(n, now.addSecs(-600 + n)), now.addSecs(-600 + n)));
    IMAPClient client(m_server.caCertificates());
    const IMAPAccount a = account(IMAPSecurity::tls);
    const auto before =
        ovra::test::await(client.fetchRecentEmails(a, m_password, now.addDays(-3), 25));
    ASSERT_EQ(before.size(), 3);

    ASSERT_TRUE(m_server.removeFirstMessage());
    const auto after =
        ovra::test::await(client.fetchRecentEmails(a, m_password, now.addDays(-3), 25));
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(after[0].id, before[1].id);
    EXPECT_EQ(after[0].subject, QStringLiteral("Message 2"));
    EXPECT_EQ(after[1].id, before[2].id);
}

TEST_F(IMAPClientDovecot, fetchWithWrongPasswordIsAnAuthenticationFailure)
{
    IMAPClient client(m_server.caCertificates());
    const auto error = failureOf<IMAPConnectionError>(
        client.fetchRecentEmails(account(IMAPSecurity::ssl), QStringLiteral("no"),
                                 QDateTime::currentDateTimeUtc().addDays(-3), 25));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->debugText(), QStringLiteral("authenticationFailed(\"Login failed\")"));
}
