// Conversations Dovecot never has, played by a scripted server: split and missing replies,
// BYE, a server without STARTTLS, hostile bodies, the exact bytes the client writes, and a
// test cancelled while the server holds its answer.
#include "Await.h"
#include "IMAPClient.h"
#include "IMAPPrinters.h"
#include "IMAPSession.h"
#include "LogCapture.h"
#include "ScriptedIMAPServer.h"

#include <QElapsedTimer>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace ovra;
using namespace ovra::test;
using Turn = ScriptedIMAPServer::Turn;

namespace {

const QByteArray kGreeting = "* OK [CAPABILITY IMAP4rev1 LITERAL+] ready\r\n";

IMAPClient::Timeouts shortTimeouts()
{
    IMAPClient::Timeouts t;
    t.connectionTest = std::chrono::milliseconds(1500);
    t.fetch = std::chrono::milliseconds(3000);
    t.logout = std::chrono::milliseconds(300);
    return t;
}

IMAPConnectionResult testAgainst(const ScriptedIMAPServer& server, IMAPSecurity security,
                                 const QString& user = QStringLiteral("ann"),
                                 const QString& password = QStringLiteral("pw"))
{
    IMAPClient client({}, shortTimeouts());
    const CancelToken token;
    return ovra::test::await(client.testConnection(QStringLiteral("127.0.0.1"), server.port(),
                                                   security, user, password, token));
}

/// `fetchLimit` longer than the default for tests that are not about the time limit, so that a
/// loaded machine cannot turn their answer into a timeout.
Outcome<QList<IMAPEmail>> fetchFrom(const ScriptedIMAPServer& server,
                                    std::chrono::milliseconds fetchLimit = shortTimeouts().fetch)
{
    IMAPClient::Timeouts timeouts = shortTimeouts();
    timeouts.fetch = fetchLimit;
    IMAPClient client({}, timeouts);
    IMAPAccount account;
    account.id = QUuid::createUuid();
    account.email = QStringLiteral("ann@example.org");
    account.username = QStringLiteral("ann");
    account.imapHost = QStringLiteral("127.0.0.1");
    account.imapPort = server.port();
    account.security = IMAPSecurity::none;
    return outcomeOf(client.fetchRecentEmails(account, QStringLiteral("pw"),
                                              QDateTime::currentDateTimeUtc().addDays(-3), 25),
                     fetchLimit + ovra::test::kWaitLimit);
}

QString errorText(const IMAPConnectionResult& r)
{
    return r.error ? r.error->debugText() : QStringLiteral("<none>");
}

} // namespace

TEST(IMAPClientTranscripts, connectionTestOutcomes)
{
    struct Case
    {
        const char* name;
        QList<Turn> script;
        QString expected; // "<none>" for success
    };
    const QList<Case> cases = {
        {"greetingSplitAcrossReads",
         {{"", {"* OK [CAPABILITY IMAP4rev1] Ser", "ver ready\r\n"}},
          {"LOGIN", {"%TAG% OK done\r\n"}},
          {"LOGOUT", {"* BYE bye\r\n%TAG% OK bye\r\n"}}},
         "<none>"},
        {"loginReplySplitAcrossReads",
         {{"", {kGreeting}},
          {"LOGIN",
           {"* CAPABILITY IMAP4rev1 IDLE\r\n", "%TAG% O", "K [CAPABILITY IMAP4rev1] in\r\n"}},
          {"LOGOUT", {"%TAG% OK bye\r\n"}}},
         "<none>"},
        {"untaggedNoBeforeTaggedOkIsSuccess",
         {{"", {kGreeting}},
          {"LOGIN", {"* NO [ALERT] Password expires soon\r\n%TAG% OK in\r\n"}},
          {"LOGOUT", {"%TAG% OK bye\r\n"}}},
         "<none>"},
        {"taggedNoIsJudgedOnTheTaggedLine",
         {{"", {kGreeting}},
          {"LOGIN", {"%TAG% NO [AUTHENTICATIONFAILED] Invalid credentials\r\n"}}},
         "authenticationFailed(\"[AUTHENTICATIONFAILED] Invalid credentials\")"},
        {"taggedBadWithoutText",
         {{"", {kGreeting}}, {"LOGIN", {"%TAG% BAD\r\n"}}},
         "authenticationFailed(\"Authentication failed\")"},
        {"noGreetingTimesOut", {}, "timeout"},
        {"byeInsteadOfGreeting",
         {{"", {"* BYE Too many connections\r\n"}, true}},
         "connectionFailed(\"Server closed the connection: Too many connections\")"},
        {"connectionDropsDuringLogin",
         {{"", {kGreeting}}, {"LOGIN", {}, true}},
         "connectionFailed(\"Connection closed by server\")"},
        {"loginDisabled",
         {{"", {"* OK [CAPABILITY IMAP4rev1 LOGINDISABLED] ready\r\n"}}},
         "connectionFailed(\"Server does not accept a password login on this connection\")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedIMAPServer server(c.script);
        EXPECT_EQ(errorText(testAgainst(server, IMAPSecurity::none)), c.expected);
    }
}

TEST(IMAPClientTranscripts, theServersLoginReplyIsNotLogged)
{
    const QList<QList<Turn>> scripts = {
        {{"", {kGreeting}}, {"LOGIN", {"%TAG% NO [AUTHENTICATIONFAILED] no such user zyxwv\r\n"}}},
        {{"", {kGreeting}},
         {"LOGIN", {"%TAG% OK welcome zyxwv, 3 unread\r\n"}},
         {"LOGOUT", {"%TAG% OK bye\r\n"}}},
    };
    for (const auto& script : scripts) {
        LogCapture log;
        ScriptedIMAPServer server(script);
        testAgainst(server, IMAPSecurity::none);
        EXPECT_TRUE(log.contains(QStringLiteral("Login response: ")));
        EXPECT_FALSE(log.contains(QStringLiteral("zyxwv"))) << log.lines().join('\n').toStdString();
    }
}

TEST(IMAPClientTranscripts, startTlsIsRequiredBeforeTheLogin)
{
    // No STARTTLS among the capabilities: the client gives up before sending credentials.
    ScriptedIMAPServer withoutStartTls({{"", {kGreeting}}, {"LOGIN", {"%TAG% OK in\r\n"}}});
    EXPECT_EQ(errorText(testAgainst(withoutStartTls, IMAPSecurity::tls)),
              QStringLiteral("connectionFailed(\"Server does not support STARTTLS\")"));
    EXPECT_FALSE(withoutStartTls.received().contains("LOGIN"));

    // Offered but refused.
    ScriptedIMAPServer refusing({{"", {"* OK [CAPABILITY IMAP4rev1 STARTTLS] ready\r\n"}},
                                 {"STARTTLS", {"%TAG% NO not now\r\n"}}});
    EXPECT_EQ(errorText(testAgainst(refusing, IMAPSecurity::tls)),
              QStringLiteral("connectionFailed(\"Server refused STARTTLS\")"));
    EXPECT_FALSE(refusing.received().contains("LOGIN"));

    // Bytes injected after the OK, before the handshake, are refused too.
    ScriptedIMAPServer injecting(
        {{"", {"* OK [CAPABILITY IMAP4rev1 STARTTLS] ready\r\n"}},
         {"STARTTLS", {"%TAG% OK begin TLS\r\n* OK [CAPABILITY IMAP4rev1] injected\r\n"}}},
        0);
    EXPECT_EQ(errorText(testAgainst(injecting, IMAPSecurity::tls)),
              QStringLiteral("connectionFailed(\"Unexpected data before the TLS handshake\")"));
    EXPECT_FALSE(injecting.received().contains("LOGIN"));
}

TEST(IMAPClientTranscripts, cancellingDropsTheConnectionAtOnce)
{
    struct Case
    {
        const char* name;
        IMAPSecurity security;
        QList<Turn> script;
        std::function<bool(const ScriptedIMAPServer&)> reached; // when to cancel
        QList<QByteArray> expectedCommands;
    };
    const auto connected = [](const ScriptedIMAPServer& s) { return s.hasClient(); };
    const auto loginSent = [](const ScriptedIMAPServer& s) {
        return s.commands().contains(QByteArray("LOGIN ann pw"));
    };
    const QList<Case> cases = {
        // The server never greets: LOGIN must not follow the cancel.
        {"greetingHeld", IMAPSecurity::none, {}, connected, {}},
        // The server never answers the TLS handshake.
        {"handshakeHeld", IMAPSecurity::ssl, {}, connected, {}},
        // The server sits on the LOGIN answer: no LOGOUT or anything else follows.
        {"loginAnswerHeld",
         IMAPSecurity::none,
         {{"", {kGreeting}}, {"LOGIN", {}}},
         loginSent,
         {"LOGIN ann pw"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedIMAPServer server(c.script);
        IMAPClient client; // a 30 s deadline: only the cancel can end the test quickly
        const CancelToken token;
        auto task = client.testConnection(QStringLiteral("127.0.0.1"), server.port(), c.security,
                                          QStringLiteral("ann"), QStringLiteral("pw"), token);
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.reached(server); }, 5000));
        QElapsedTimer sinceCancel;
        sinceCancel.start();
        token.cancel();
        const IMAPConnectionResult result = await(std::move(task));
        EXPECT_LT(sinceCancel.elapsed(), 10000); // far from the deadline
        EXPECT_TRUE(result.cancelled);
        EXPECT_FALSE(result.success);
        EXPECT_FALSE(result.error) << errorText(result).toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return server.connectionClosed(); }, 10000));
        if (c.security == IMAPSecurity::none) {
            EXPECT_EQ(server.commands(), c.expectedCommands);
        }
    }
}

TEST(IMAPClientTranscripts, loginArgumentsOnTheWire)
{
    struct Case
    {
        const char* name;
        QString user;
        QString password;
        QByteArray expectedLogin; // after the tag
    };
    const Case cases[] = {
        {"atoms", "ann", "pw", "LOGIN ann pw\r\n"},
        {"specialsAreQuoted", "ann@example.org", "a b\"c\\d(e)%*{",
         "LOGIN ann@example.org \"a b\\\"c\\\\d(e)%*{\"\r\n"},
        {"emptyPasswordIsAnEmptyQuotedString", "ann", "", "LOGIN ann \"\"\r\n"},
        {"nilIsQuotedSoItStaysAString", "NIL", "nil", "LOGIN \"NIL\" \"nil\"\r\n"},
        {"aSpaceIsQuoted", "a b", "pw", "LOGIN \"a b\" pw\r\n"},
        {"eightBitTravelsAsALiteral", "ann", QStringLiteral("p\u00e4ss"),
         "LOGIN ann {5}\r\np\xc3\xa4ss\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedIMAPServer server(
            {{"", {kGreeting}}, {"LOGIN", {"%TAG% OK in\r\n"}}, {"LOGOUT", {"%TAG% OK bye\r\n"}}});
        EXPECT_EQ(errorText(testAgainst(server, IMAPSecurity::none, c.user, c.password)),
                  QStringLiteral("<none>"))
            << server.received().toStdString();
        EXPECT_TRUE(server.received().contains("A001 " + c.expectedLogin))
            << server.received().toStdString();
    }
}

TEST(IMAPClientTranscripts, lineBreaksInCredentialsNeverReachTheWire)
{
    for (const auto& [user, password] :
         {std::pair{QStringLiteral("ann"), QStringLiteral("pw\r\nA002 DELETE INBOX")},
          std::pair{QStringLiteral("ann\nx"), QStringLiteral("pw")}}) {
        ScriptedIMAPServer server({{"", {kGreeting}}, {"LOGIN", {"%TAG% OK in\r\n"}}});
        const auto r = testAgainst(server, IMAPSecurity::none, user, password);
        EXPECT_EQ(r.error->kind(), IMAPConnectionError::Kind::authenticationFailed);
        EXPECT_FALSE(server.received().contains("LOGIN"));
        EXPECT_FALSE(server.received().contains("DELETE"));
    }
}

namespace {

QList<Turn> fetchScript(QByteArray searchReply, QList<QByteArray> fetchChunks,
                        QList<QByteArray> logoutChunks = {"* BYE\r\n%TAG% OK bye\r\n"})
{
    return {{"", {kGreeting}},
            {"LOGIN", {"%TAG% OK in\r\n"}},
            {"SELECT INBOX",
             {"* 3 EXISTS\r\n* OK [UIDVALIDITY 77] ok\r\n%TAG% OK [READ-WRITE] done\r\n"}},
            {"UID SEARCH SINCE", {searchReply}},
            {"UID FETCH", fetchChunks},
            {"LOGOUT", logoutChunks}};
}

QByteArray fetchResponse(int seq, int uid, const QByteArray& body)
{
    return "* " + QByteArray::number(seq) + " FETCH (UID " + QByteArray::number(uid) +
           " FLAGS () ENVELOPE (NIL \"S" + QByteArray::number(uid) +
           "\" NIL NIL NIL NIL NIL NIL NIL NIL) BODY[TEXT]<0> {" + QByteArray::number(body.size()) +
           "}\r\n" + body + ")\r\n";
}

} // namespace

TEST(IMAPClientTranscripts, aBodyHoldingTheTaggedOkDoesNotEndTheReply)
{
    const QByteArray trap = "A005 OK Fetch completed.\r\n* 9 FETCH (UID 99)\r\n";
    ScriptedIMAPServer server(
        fetchScript("* SEARCH 12 10\r\n%TAG% OK done\r\n",
                    {fetchResponse(2, 12, trap).left(40), fetchResponse(2, 12, trap).mid(40),
                     fetchResponse(1, 10, "plain") + "%TAG% OK Fetch completed.\r\n"}));
    const auto outcome = fetchFrom(server);
    ASSERT_TRUE(outcome.value);
    const QList<IMAPEmail>& emails = *outcome.value;
    ASSERT_EQ(emails.size(), 2);
    EXPECT_EQ(emails[0].id, QStringLiteral("77.10"));
    EXPECT_EQ(emails[1].id, QStringLiteral("77.12"));
    EXPECT_EQ(emails[1].bodyPreview, QStringLiteral("A005 OK Fetch completed. * 9 FETCH (UID 99)"));
    EXPECT_TRUE(server.received().contains("UID FETCH 10,12 ("));
}

TEST(IMAPClientTranscripts, onlyTheAskedUidsAreKeptEachOnce)
{
    ScriptedIMAPServer server(fetchScript(
        "* SEARCH 10 12\r\n%TAG% OK done\r\n",
        {fetchResponse(1, 10, "first") + fetchResponse(4, 40, "unasked") +
         "* 5 FETCH (FLAGS ())\r\n" + "* 6 FETCH (UID 41 FLAGS (\\Seen))\r\n" +
         fetchResponse(1, 10, "again") + fetchResponse(2, 12, "second") + "%TAG% OK done\r\n"}));
    const auto outcome = fetchFrom(server);
    ASSERT_TRUE(outcome.value);
    QStringList seen;
    for (const IMAPEmail& e : *outcome.value)
        seen << e.id + QLatin1Char(' ') + e.bodyPreview.value_or(QString());
    EXPECT_EQ(seen, (QStringList{QStringLiteral("77.10 first"), QStringLiteral("77.12 second")}));
}

TEST(IMAPClientTranscripts, floodsOfSmallUntaggedLinesEndTheConnection)
{
    const QByteArray flood = QByteArray("* 1 EXPUNGE\r\n").repeated(IMAPSession::kMaxUntaggedCount);
    ScriptedIMAPServer server(fetchScript(flood + "* SEARCH 5\r\n%TAG% OK done\r\n", {}));
    const auto error = fetchFrom(server, std::chrono::seconds(30)).errorAs<IMAPConnectionError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->debugText(), "connectionFailed(\"Server reply too large\")");
}

TEST(IMAPClientTranscripts, fetchedMailSurvivesASilentLogout)
{
    ScriptedIMAPServer server(fetchScript("* SEARCH 5\r\n%TAG% OK done\r\n",
                                          {fetchResponse(1, 5, "hi") + "%TAG% OK done\r\n"},
                                          {/* never answered */}));
    const auto outcome = fetchFrom(server);
    ASSERT_TRUE(outcome.value);
    EXPECT_EQ(outcome.value->size(), 1);
}

TEST(IMAPClientTranscripts, searchNumbersThatAreNotDigitsNeverReachFetch)
{
    ScriptedIMAPServer server(fetchScript("* SEARCH 1 2,3:*\r\n%TAG% OK done\r\n", {}));
    const auto outcome = fetchFrom(server);
    ASSERT_TRUE(outcome.value);
    EXPECT_TRUE(outcome.value->isEmpty());
    EXPECT_FALSE(server.received().contains("FETCH"));
    EXPECT_TRUE(server.received().contains("LOGOUT"));
}

TEST(IMAPClientTranscripts, fetchFailuresAreClassified)
{
    struct Case
    {
        const char* name;
        QList<Turn> script;
        QString expected;
    };
    const QList<Case> cases = {
        {"wrongPassword",
         {{"", {kGreeting}}, {"LOGIN", {"%TAG% NO bad password\r\n"}}},
         "authenticationFailed(\"Login failed\")"},
        {"networkFailureDuringLogin",
         {{"", {kGreeting}}, {"LOGIN", {}, true}},
         "connectionFailed(\"Connection closed by server\")"},
        {"noInbox",
         {{"", {kGreeting}}, {"LOGIN", {"%TAG% OK in\r\n"}}, {"SELECT", {"%TAG% NO no such\r\n"}}},
         "connectionFailed(\"Could not select INBOX\")"},
        {"serverGoesSilent", {{"", {kGreeting}}, {"LOGIN", {"%TAG% OK in\r\n"}}}, "timeout"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedIMAPServer server(c.script);
        const auto error = fetchFrom(server).errorAs<IMAPConnectionError>();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->debugText(), c.expected);
    }
}
