// Framing and parsing of server replies, from transcripts recorded against real servers and
// from the quirks they show.
#include "IMAPParseError.h"
#include "IMAPPrinters.h"
#include "IMAPResponse.h"
#include "IMAPResponseFramer.h"
#include "ThreadCpuTimer.h"

#include <gtest/gtest.h>

using namespace ovra;

namespace {

QList<QByteArray> frameAll(const QByteArray& stream, qsizetype chunk)
{
    IMAPResponseFramer framer;
    QList<QByteArray> out;
    for (qsizetype i = 0; i < stream.size(); i += chunk) {
        framer.append(stream.mid(i, chunk));
        while (auto r = framer.next())
            out.append(*r);
    }
    EXPECT_EQ(framer.pendingBytes(), 0);
    return out;
}

} // namespace

TEST(IMAPResponseFramer, literalsAreReadByCountNotByLineEnds)
{
    // The body literal holds a line that looks like the FETCH command's tagged OK.
    const QByteArray body = "Hi\r\nA004 OK done\r\n{3}\r\n";
    const QByteArray stream = "* 1 FETCH (UID 7 BODY[TEXT]<0> {" + QByteArray::number(body.size()) +
                              "}\r\n" + body + ")\r\nA004 OK Fetch completed.\r\n";
    for (qsizetype chunk : {1, 2, 3, 7, 64, 4096}) {
        SCOPED_TRACE(chunk);
        const auto responses = frameAll(stream, chunk);
        ASSERT_EQ(responses.size(), 2);
        EXPECT_TRUE(responses[1].startsWith("A004 OK"));
        const auto fetch = std::get<IMAPFetchData>(parseIMAPResponse(responses[0]));
        EXPECT_EQ(fetch.item("BODY[TEXT]<0>").bytes(), body);
    }
}

TEST(IMAPResponseFramer, capsLiteralAndResponseSize)
{
    IMAPResponseFramer framer(/*maxLiteral*/ 100, /*maxResponse*/ 1000);
    framer.append("* 1 FETCH (BODY[] {101}\r\n");
    EXPECT_THROW(framer.next(), IMAPParseError);

    IMAPResponseFramer lines(100, 1000);
    lines.append(QByteArray(1001, 'x'));
    EXPECT_THROW(lines.next(), IMAPParseError);
}

TEST(IMAPResponseFramer, waitsForTheRestOfASplitLine)
{
    IMAPResponseFramer framer;
    framer.append("* OK [CAPABILITY IMAP4rev1 STARTTLS] Dove");
    EXPECT_FALSE(framer.next());
    framer.append("cot ready.\r\n* BYE");
    EXPECT_EQ(framer.next(), QByteArray("* OK [CAPABILITY IMAP4rev1 STARTTLS] Dovecot ready.\r\n"));
    EXPECT_FALSE(framer.next());
}

struct StatusCase
{
    const char* name;
    QByteArray line;
    IMAPStatus expected;
};

TEST(IMAPResponse, statusLines)
{
    using K = IMAPStatus::Kind;
    const StatusCase cases[] = {
        {"dovecotGreeting",
         "* OK [CAPABILITY IMAP4rev1 SASL-IR LOGIN-REFERRALS ID ENABLE IDLE LITERAL+ STARTTLS "
         "AUTH=PLAIN] Dovecot (Debian) ready.\r\n",
         {"", K::Ok, "CAPABILITY",
          "IMAP4rev1 SASL-IR LOGIN-REFERRALS ID ENABLE IDLE LITERAL+ STARTTLS AUTH=PLAIN",
          "Dovecot (Debian) ready."}},
        {"taggedNoWithCode",
         "A001 NO [AUTHENTICATIONFAILED] Authentication failed.\r\n",
         {"A001", K::No, "AUTHENTICATIONFAILED", "", "Authentication failed."}},
        {"badWithoutText", "A002 BAD\r\n", {"A002", K::Bad, "", "", ""}},
        {"lowerCaseStatus", "a9 ok done\r\n", {"a9", K::Ok, "", "", "done"}},
        {"uidValidity",
         "* OK [UIDVALIDITY 1702540000] UIDs valid\r\n",
         {"", K::Ok, "UIDVALIDITY", "1702540000", "UIDs valid"}},
        {"permanentFlagsWithParens",
         "* OK [PERMANENTFLAGS (\\Answered \\Seen \\*)] Flags permitted.\r\n",
         {"", K::Ok, "PERMANENTFLAGS", "(\\Answered \\Seen \\*)", "Flags permitted."}},
        {"byeWithoutCrLf", "* BYE Logging out\n", {"", K::Bye, "", "", "Logging out"}},
        {"preauth", "* PREAUTH ready\r\n", {"", K::PreAuth, "", "", "ready"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const IMAPResponse r = parseIMAPResponse(c.line);
        ASSERT_TRUE(std::holds_alternative<IMAPStatus>(r));
        EXPECT_EQ(std::get<IMAPStatus>(r), c.expected);
    }
}

TEST(IMAPResponse, searchNumbersMustBeDigits)
{
    EXPECT_EQ(std::get<IMAPSearchData>(parseIMAPResponse("* SEARCH 3 17 4294967295\r\n")).numbers,
              (QList<quint32>{3, 17, 4294967295u}));
    EXPECT_TRUE(std::get<IMAPSearchData>(parseIMAPResponse("* SEARCH\r\n")).numbers.isEmpty());
    EXPECT_EQ(std::get<IMAPSearchData>(parseIMAPResponse("* SEARCH 2 5 (MODSEQ 917)\r\n")).numbers,
              (QList<quint32>{2, 5}));
    for (const QByteArray line :
         {"* SEARCH 1 2,3\r\n", "* SEARCH 1 x\r\n", "* SEARCH 0\r\n", "* SEARCH 4294967296\r\n",
          "* SEARCH 1 -2\r\n",
          // 2^64 and 2^64 + 1: refused, never wrapped to 0 or 1
          "* SEARCH 18446744073709551616\r\n", "* SEARCH 18446744073709551617\r\n"}) {
        SCOPED_TRACE(line.constData());
        EXPECT_THROW(parseIMAPResponse(line), IMAPParseError);
    }
}

TEST(IMAPResponse, otherUntaggedKinds)
{
    EXPECT_EQ(std::get<IMAPCapabilityData>(parseIMAPResponse("* CAPABILITY IMAP4rev1 IDLE\r\n")),
              (IMAPCapabilityData{{"IMAP4rev1", "IDLE"}}));
    EXPECT_EQ(std::get<IMAPNumberData>(parseIMAPResponse("* 40 EXISTS\r\n")),
              (IMAPNumberData{40, "EXISTS"}));
    EXPECT_EQ(std::get<IMAPContinuation>(parseIMAPResponse("+ Ready\r\n")),
              (IMAPContinuation{"Ready"}));
    EXPECT_EQ(std::get<IMAPOtherData>(parseIMAPResponse("* FLAGS (\\Seen)\r\n")),
              (IMAPOtherData{"FLAGS", "(\\Seen)"}));
}

TEST(IMAPResponse, fetchItemsAsTypedValues)
{
    const QByteArray line =
        "* 12 FETCH (UID 4827 FLAGS (\\Seen $Junk) INTERNALDATE \" 7-Mar-2026 09:15:00 +0100\" "
        "ENVELOPE (\"Sat, 7 Mar 2026 09:15:00 +0100\" {13}\r\nQuote \"q\" (x) "
        "((\"Ann \\\"A\\\" Lee\" NIL \"ann\" \"example.org\")) NIL NIL NIL NIL NIL NIL "
        "\"<id@x>\") BODY[HEADER.FIELDS (SUBJECT)] NIL)\r\n";
    const auto fetch = std::get<IMAPFetchData>(parseIMAPResponse(line));
    EXPECT_EQ(fetch.sequence, 12u);
    EXPECT_EQ(fetch.item("UID"), IMAPValue::number(4827));
    EXPECT_EQ(fetch.item("FLAGS"),
              IMAPValue::list({IMAPValue::atom("\\Seen"), IMAPValue::atom("$Junk")}));
    EXPECT_EQ(fetch.item("INTERNALDATE").bytes(), " 7-Mar-2026 09:15:00 +0100");
    const IMAPValue& envelope = fetch.item("ENVELOPE");
    EXPECT_EQ(envelope.at(1).bytes(), "Quote \"q\" (x)"); // a literal keeps its parentheses
    EXPECT_EQ(envelope.at(2).at(0),
              IMAPValue::list({IMAPValue::string("Ann \"A\" Lee"), IMAPValue::nil(),
                               IMAPValue::string("ann"), IMAPValue::string("example.org")}));
    EXPECT_TRUE(envelope.at(5).isNil());
    EXPECT_EQ(envelope.at(9).bytes(), "<id@x>");
    EXPECT_TRUE(fetch.item("BODY[HEADER.FIELDS (SUBJECT)]").isNil());
}

TEST(IMAPResponse, valuesKeepTheirBytesAfterTheReplyIsGone)
{
    IMAPFetchData fetch;
    {
        QByteArray line =
            "* 4 FETCH (uid 007 ENVELOPE (NIL \"Lunch\") body[text]<0> {3}\r\nabc)\r\n";
        fetch = std::get<IMAPFetchData>(parseIMAPResponse(line));
        line.fill('#'); // the caller reusing its buffer must not reach the values
    }
    const IMAPValue subject = fetch.item("ENVELOPE").at(1);
    const IMAPValue uid = fetch.item("UID");
    fetch = {};
    EXPECT_EQ(subject, IMAPValue::string("Lunch"));
    EXPECT_EQ(uid.toNumber(), 7u);
    EXPECT_EQ(uid.nstring(), QByteArrayView("7"));
    EXPECT_EQ(std::get<IMAPFetchData>(parseIMAPResponse("* 1 FETCH (body[text]<0> {3}\r\nabc)\r\n"))
                  .item("BODY[TEXT]<0>")
                  .bytes(),
              "abc");
}

TEST(IMAPResponse, malformedRepliesCarryTheirOffset)
{
    const QByteArray cases[] = {
        "* 1 FETCH (UID 1 FLAGS (\\Seen)\r\n",      // unterminated item list
        "* 1 FETCH (BODY[TEXT] {10}\r\nshort)\r\n", // literal runs past the response
        "* OK [UIDVALIDITY 1\r\n",                  // unterminated response code
        "A001 MAYBE\r\n",                           // unknown tagged status
        "* 1 FETCH (ENVELOPE (\"unterminated))\r\n",
    };
    for (const QByteArray& line : cases) {
        SCOPED_TRACE(line.constData());
        try {
            parseIMAPResponse(line);
            ADD_FAILURE() << "parsed";
        } catch (const IMAPParseError& e) {
            EXPECT_GT(e.offset, 0);
            EXPECT_LE(e.offset, line.size());
        }
    }
}

TEST(IMAPResponse, deeplyNestedListsAreRefused)
{
    const QByteArray line =
        "* 1 FETCH (BODYSTRUCTURE " + QByteArray(10000, '(') + QByteArray(10000, ')') + ")\r\n";
    EXPECT_THROW(parseIMAPResponse(line), IMAPParseError);
}

// Item names full of sections cost one pass: a hostile server sending megabytes of them
// must not freeze the client.
TEST(IMAPResponse, bracketStormsParseInLinearTime)
{
    const QByteArray storms[] = {
        "* 1 FETCH (BODY" + QByteArray("[]").repeated(1 << 20) + " NIL)\r\n",
        "* 1 FETCH (BODY" + QByteArray("[").repeated(2 << 20) + "\r\n",
    };
    for (const QByteArray& line : storms) {
        const test::ThreadCpuTimer timer;
        try {
            parseIMAPResponse(line);
        } catch (const IMAPParseError&) {
        }
        EXPECT_LT(timer.elapsedMs(), 1000);
    }
    EXPECT_THROW(parseIMAPResponse("* 1 FETCH (BODY[TEXT\r\n]NIL)\r\n"), IMAPParseError);
}
