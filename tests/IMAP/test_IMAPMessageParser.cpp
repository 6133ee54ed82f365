// From FETCH data to IMAPEmail: header and body decoding, dates, addresses and identity.
#include "HtmlToText.h"
#include "IMAPBodyPart.h"
#include "IMAPMessageParser.h"
#include "IMAPPrinters.h"
#include "IMAPResponse.h"
#include "MimeDecoder.h"
#include "ThreadCpuTimer.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <atomic>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace ovra;

TEST(MimeDecoder, headerEncodedWords)
{
    struct Case
    {
        const char* name;
        QByteArray raw;
        QString expected;
    };
    const Case cases[] = {
        {"plainAscii", "Lunch on Friday", QStringLiteral("Lunch on Friday")},
        {"utf8Base64", "=?UTF-8?B?R3LDvMOfZSBhdXMgS8O2bG4=?=", QStringLiteral("Grüße aus Köln")},
        {"utf8QWithUnderscores", "=?utf-8?q?caf=C3=A9_au_lait?=", QStringLiteral("café au lait")},
        {"latin1CharsetHonoured", "=?ISO-8859-1?Q?Caf=E9?=", QStringLiteral("Café")},
        {"adjacentWordsJoinWithoutTheirSpace",
         "=?UTF-8?Q?Hello?= =?UTF-8?Q?_World?=", QStringLiteral("Hello World")},
        {"multiByteCharSplitAcrossWords",
         "=?UTF-8?B?w6k=?= =?UTF-8?B?w6k=?=", QStringLiteral("éé")},
        {"textAroundWordsKept", "Re: =?UTF-8?Q?Gr=C3=BC=C3=9Fe?= from Bob",
         QStringLiteral("Re: Grüße from Bob")},
        {"brokenBase64StaysAsSent", "=?UTF-8?B?@@@?=", QStringLiteral("=?UTF-8?B?@@@?=")},
        {"languageSuffix", "=?UTF-8*en?Q?Hi?=", QStringLiteral("Hi")},
        {"raw8BitUtf8",
         "Gr\xc3\xbc\xc3\x9f"
         "e",
         QStringLiteral("Grüße")},
        {"raw8BitLatin1", "Caf\xe9", QStringLiteral("Café")},
        {"foldedHeader", "A long\r\n subject", QStringLiteral("A long subject")},
        {"unfinishedWordStaysAsSent", "Price =?UTF-8?Q?caf", QStringLiteral("Price =?UTF-8?Q?caf")},
        {"unknownEncodingStaysAsSent", "=?UTF-8?X?abc?= ok", QStringLiteral("=?UTF-8?X?abc?= ok")},
        {"wordStartsInsideAFalseStart", "=?=?UTF-8?Q?Hi?=", QStringLiteral("=?Hi")},
        {"tabBetweenWordsDropped", "=?UTF-8?Q?a?=\t=?UTF-8?Q?b?=", QStringLiteral("ab")},
        {"textBetweenWordsKept", "=?UTF-8?Q?a?= x =?UTF-8?Q?b?=", QStringLiteral("a x b")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mime::decodeHeader(c.raw), c.expected);
    }
}

TEST(MimeDecoder, bodyTextOfCutAndOddParts)
{
    auto part = [](QByteArray type, QByteArray subtype, QByteArray charset, QByteArray encoding,
                   QByteArray boundary = {}) {
        IMAPBodyPart p;
        p.type = type;
        p.subtype = subtype;
        if (!charset.isEmpty())
            p.parameters.insert("charset", charset);
        if (!boundary.isEmpty())
            p.parameters.insert("boundary", boundary);
        p.encoding = encoding;
        return p;
    };
    const QByteArray multipart =
        "This is a MIME message.\r\n--b1\r\nContent-Type: multipart/alternative; "
        "boundary=\"b2\"\r\n\r\n--b2\r\nContent-Type: text/plain; charset=iso-8859-1\r\n"
        "Content-Transfer-Encoding: quoted-printable\r\n\r\nSch=F6ne Gr=FC=\r\n=DFe\r\n--b2\r\n"
        "Content-Type: text/html\r\n\r\n<p>ignored</p>\r\n--b2--\r\n--b1\r\nContent-Type: "
        "application/pdf\r\n\r\nJVBERi0=\r\n--b1--\r\n";
    struct Case
    {
        const char* name;
        QByteArray body;
        IMAPBodyPart structure;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"latin1EightBit",
         "Gr\xfc\xdf"
         "e",
         part("text", "plain", "iso-8859-1", "8bit"), QStringLiteral("Grüße")},
        {"unlabelledEightBitFallsBackToLatin1", "Caf\xe9 cr\xe8me",
         part("text", "plain", "", "8bit"), QStringLiteral("Café crème")},
        {"utf8CutInsideACharacter", "caf\xc3", part("text", "plain", "utf-8", "8bit"),
         QStringLiteral("caf")},
        {"base64CutInsideAGroup", "SGVsbG8gV29y", part("text", "plain", "utf-8", "base64"),
         QStringLiteral("Hello Wor")},
        {"base64CutMidGroup", "SGVsbG8gV29ybA", part("text", "plain", "utf-8", "base64"),
         QStringLiteral("Hello Wor")},
        {"quotedPrintableCutInsideEscape", "caf=C3=A9 =C",
         part("text", "plain", "utf-8", "quoted-printable"), QStringLiteral("café ")},
        {"nestedMultipartPrefersPlain", multipart, part("multipart", "mixed", "", "7bit", "b1"),
         QStringLiteral("Schöne Grüße")},
        {"htmlOnlyIsStripped", "<html><body><p>Hello <b>there</b></p></body></html>",
         part("text", "html", "utf-8", "7bit"), QStringLiteral("Hello there")},
        {"twoHtmlPartsPreviewTheFirst",
         "--b1\r\nContent-Type: text/html\r\n\r\n<p>First</p>\r\n--b1\r\n"
         "Content-Type: text/html\r\n\r\n<p>Second</p>\r\n--b1--\r\n",
         part("multipart", "alternative", "", "7bit", "b1"), QStringLiteral("First")},
        {"multipartCutInsidePartHeaders", "--b1\r\nContent-Type: text/pl",
         part("multipart", "mixed", "", "7bit", "b1"), std::nullopt},
        {"attachmentOnly", "JVBERi0=", part("application", "pdf", "", "base64"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mime::bodyText(c.body, c.structure), c.expected);
    }
}

TEST(IMAPMessageParser, internalDates)
{
    const auto utc = [](int y, int mo, int d, int h, int mi) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC);
    };
    EXPECT_EQ(imapMessage::parseInternalDate("17-Jul-1996 02:44:25 -0700"),
              utc(1996, 7, 17, 9, 44).addSecs(25));
    EXPECT_EQ(imapMessage::parseInternalDate(" 7-Mar-2026 09:15:00 +0100"), utc(2026, 3, 7, 8, 15));
    for (const QByteArray bad :
         {"2026-03-07 09:15:00", "7-Foo-2026 09:15:00 +0100", "31-Feb-2026 09:15:00 +0100", ""}) {
        SCOPED_TRACE(bad.constData());
        EXPECT_FALSE(imapMessage::parseInternalDate(bad));
    }
}

TEST(IMAPMessageParser, previewJoinsLinesAndCutsLongText)
{
    const QString accent = QStringLiteral("e\u0301"); // two UTF-16 units, one character
    struct Case
    {
        const char* name;
        QString text;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"lineEndsBecomeSpaces", QStringLiteral("  \r\nHello\r\nworld\nagain\n\n  "),
         QStringLiteral("Hello world again")},
        {"loneCarriageReturnKept", QStringLiteral("a\rb\r\r\nc"), QStringLiteral("a\rb\r c")},
        {"onlyWhiteSpace", QStringLiteral("\r\n \n"), std::nullopt},
        {"longAsciiCut", QString(300, u'x'), QString(200, u'x') + QStringLiteral("...")},
        {"longTextCutByCharacters", accent.repeated(210),
         accent.repeated(200) + QStringLiteral("...")},
        {"manyUnitsButFewCharactersKept", accent.repeated(150), accent.repeated(150)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(imapMessage::previewFrom(c.text), c.expected);
    }
}

TEST(IMAPMessageParser, newestUidsAreTheHighest)
{
    QList<quint32> uids;
    for (quint32 i = 40; i >= 1; --i)
        uids.append(i * 3);
    const QList<quint32> newest = imapMessage::newestUids(uids, 25);
    ASSERT_EQ(newest.size(), 25);
    EXPECT_EQ(newest.first(), 16u * 3);
    EXPECT_EQ(newest.last(), 40u * 3);
    EXPECT_TRUE(std::is_sorted(newest.begin(), newest.end()));
    EXPECT_TRUE(imapMessage::newestUids(uids, 0).isEmpty());
    EXPECT_EQ(imapMessage::newestUids({5, 5, 2}, 25), (QList<quint32>{2, 5}));
}

namespace {

IMAPFetchData fetchOf(const QByteArray& items)
{
    return std::get<IMAPFetchData>(parseIMAPResponse("* 3 FETCH (" + items + ")\r\n"));
}

} // namespace

TEST(IMAPMessageParser, emailFromFetch)
{
    const QByteArray body =
        "--zz\r\nContent-Type: text/plain\r\n\r\nLine one\r\nline two " + QByteArray(300, 'x');
    const auto data = fetchOf(
        "UID 981 FLAGS (\\Answered) INTERNALDATE \"07-Mar-2026 09:15:00 +0000\" ENVELOPE "
        "(\"Sat, 7 Mar 2026\" \"=?UTF-8?Q?Caf=C3=A9?= plans\" ((\"=?UTF-8?Q?Zo=C3=AB?=\" NIL "
        "\"zoe\" \"Example.ORG\")) NIL NIL ((NIL NIL \"team\" NIL)(NIL NIL \"ann\" \"x.io\")"
        "(NIL NIL NIL NIL)(\"Bob\" NIL \"bob\" \"y.io\")) NIL NIL NIL \"<m1@x>\") BODYSTRUCTURE "
        "((\"text\" \"plain\" (\"charset\" \"utf-8\") NIL NIL \"7bit\" 10 1 NIL NIL NIL)"
        "(\"application\" \"pdf\" (\"name\" \"a.pdf\") NIL NIL \"base64\" 100 NIL "
        "(\"attachment\" (\"filename\" \"a.pdf\")) NIL) \"mixed\" (\"boundary\" \"zz\") NIL NIL) "
        "BODY[TEXT]<0> {" +
        QByteArray::number(body.size()) + "}\r\n" + body);
    const QDateTime now = QDateTime(QDate(2026, 3, 8), QTime(12, 0), Qt::UTC);
    const auto email = imapMessage::emailFromFetch(data, 1702540000, now);
    ASSERT_TRUE(email);
    EXPECT_EQ(email->id, QStringLiteral("1702540000.981"));
    EXPECT_EQ(email->subject, QStringLiteral("Café plans"));
    EXPECT_EQ(email->from,
              (IMAPEmailAddress{QStringLiteral("zoe@Example.ORG"), QStringLiteral("Zoë")}));
    // The group marker is skipped; only the first real To address is kept.
    EXPECT_EQ(email->to, (QList<IMAPEmailAddress>{{QStringLiteral("ann@x.io"), std::nullopt}}));
    EXPECT_EQ(email->date, QDateTime(QDate(2026, 3, 7), QTime(9, 15), Qt::UTC));
    EXPECT_FALSE(email->isRead);
    EXPECT_TRUE(email->hasAttachments);
    ASSERT_TRUE(email->bodyPreview);
    EXPECT_TRUE(email->bodyPreview->startsWith(QStringLiteral("Line one line two xxx")));
    EXPECT_EQ(email->bodyPreview->size(), 203);
    EXPECT_TRUE(email->bodyPreview->endsWith(QStringLiteral("x...")));
}

TEST(IMAPMessageParser, missingPartsTakeTheirDefaults)
{
    const QDateTime now = QDateTime(QDate(2026, 3, 8), QTime(12, 0), Qt::UTC);
    const auto bare = imapMessage::emailFromFetch(
        fetchOf("UID 5 FLAGS (\\Seen) INTERNALDATE \"garbage\" ENVELOPE (NIL NIL NIL NIL NIL NIL "
                "NIL NIL NIL NIL) BODY[TEXT]<0> {0}\r\n"),
        7, now);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->id, QStringLiteral("7.5"));
    EXPECT_FALSE(bare->subject);
    EXPECT_EQ(bare->from, imapMessage::placeholderSender());
    EXPECT_EQ(bare->to, QList<IMAPEmailAddress>{imapMessage::placeholderRecipient()});
    EXPECT_EQ(bare->date, now);
    EXPECT_TRUE(bare->isRead);
    EXPECT_FALSE(bare->bodyPreview);
    EXPECT_FALSE(bare->hasAttachments);

    const auto emptySubject = imapMessage::emailFromFetch(
        fetchOf("UID 6 ENVELOPE (NIL \"\" NIL NIL NIL NIL NIL NIL NIL NIL)"), 7, now);
    EXPECT_EQ(emptySubject->subject, QString());
    EXPECT_TRUE(emptySubject->isRead); // no FLAGS item at all

    EXPECT_FALSE(imapMessage::emailFromFetch(fetchOf("FLAGS (\\Seen)"), 7, now)); // no UID
}

TEST(HtmlToText, visibleTextOnly)
{
    struct Case
    {
        const char* name;
        QString html;
        QString expected;
    };
    const Case cases[] = {
        {"tagsDroppedSpaceCollapsed", QStringLiteral("<p>Hello   <b>there</b>\r\n\tyou</p>"),
         QStringLiteral("Hello there you")},
        {"blocksEndLines", QStringLiteral("<div>One</div><div>Two<br>Three</div>"),
         QStringLiteral("One\nTwo\nThree")},
        {"cellsSpaced", QStringLiteral("<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr>"),
         QStringLiteral("a b\nc")},
        {"hiddenContentLeftOut",
         QStringLiteral("<head><title>T</title><style>p{}</style></head><script>x<y</script>"
                        "<STYLE>a{}</Style >Body"),
         QStringLiteral("Body")},
        {"entities", QStringLiteral("a&amp;b &lt;c&gt; &#233;&#x1F600; &nbsp;&bogus; & x"),
         QStringLiteral("a&b <c> é\U0001F600 &bogus; & x")},
        {"commentsAndDeclarations", QStringLiteral("<!DOCTYPE html><!-- <p>no</p> -->Yes<?x?>"),
         QStringLiteral("Yes")},
        {"quotedGreaterThanInAttribute", QStringLiteral("<a title=\"a>b\" href='>'>link</a>"),
         QStringLiteral("link")},
        {"loneLessThanIsText", QStringLiteral("1 < 2 <3"), QStringLiteral("1 < 2 <3")},
        {"unclosedTagEndsText", QStringLiteral("Hi <a href=\"x"), QStringLiteral("Hi")},
        {"unclosedCommentEndsText", QStringLiteral("Hi <!-- <b>x</b>"), QStringLiteral("Hi")},
        {"unclosedHiddenElementEndsText", QStringLiteral("Hi<style>p{}"), QStringLiteral("Hi")},
        {"unclosedBlocksKeepText", QStringLiteral("<div><p>a<div><span>b"), QStringLiteral("a\nb")},
        {"cutAfterLessThan", QStringLiteral("a <"), QStringLiteral("a")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mime::htmlToText(c.html, 1000), c.expected);
    }
    EXPECT_EQ(mime::htmlToText(QStringLiteral("<p>abcdef</p>"), 4), QStringLiteral("abcd"));
}

// A body naming a local file must never make the preview open it: a FIFO would block the
// thread on open and /dev/zero would be read without end. A writer polls the FIFO without
// blocking, so a reader that opened it is seen and released instead of hanging the test.
TEST(HtmlToText, hostileBodiesOpenNoFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray fifo = QFile::encodeName(dir.filePath(QStringLiteral("fifo")));
    ASSERT_EQ(mkfifo(fifo.constData(), 0600), 0);
    std::atomic<bool> done = false;
    std::atomic<bool> opened = false;
    std::thread watcher([&] {
        while (!done) {
            const int fd = open(fifo.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                opened = true;
                close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const QString path = QString::fromUtf8(fifo);
    const QString url = QUrl::fromLocalFile(path).toString();
    const QString body = QStringLiteral("<html><head><link rel=\"stylesheet\" href=\"%1\">"
                                        "<style>@import url(\"%2\");</style></head><body "
                                        "background=\"%2\"><img src=\"%1\"><img src=\"%2\">"
                                        "<table background=\"%1\"><tr><td>Hi</td></tr></table>"
                                        "<a href=\"%2\">link</a></body></html>")
                             .arg(url, path);
    IMAPBodyPart html;
    html.type = "text";
    html.subtype = "html";
    QElapsedTimer timer;
    timer.start();
    const auto text = mime::bodyText(body.toUtf8(), html);
    const qint64 elapsed = timer.elapsed();
    done = true;
    watcher.join();
    EXPECT_FALSE(opened);
    EXPECT_EQ(text, QStringLiteral("Hi\nlink"));
    EXPECT_LT(elapsed, 5000);
}

// Deep nesting, many tables and long unclosed markup each cost one pass over the input.
TEST(HtmlToText, hostileShapesAreLinear)
{
    const struct
    {
        const char* name;
        QString html;
    } cases[] = {
        {"nestedTables", QStringLiteral("<table><tr><td>").repeated(16000) + QStringLiteral("x")},
        {"nestedDivs", QStringLiteral("<div>").repeated(100000) + QStringLiteral("x")},
        {"unclosedTags", QStringLiteral("<a b=\"").repeated(100000)},
        {"unclosedComments", QStringLiteral("<!--<style>").repeated(100000)},
        {"unclosedHidden", QStringLiteral("<style><script>").repeated(100000)},
        {"entityStorm", QStringLiteral("&#12345678901&amp").repeated(100000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const test::ThreadCpuTimer timer;
        const QString text = mime::htmlToText(c.html, 4096);
        // About 0.1 s each when linear; a quadratic pass over these takes minutes. The margin is
        // for sanitizers on a loaded machine.
        EXPECT_LT(timer.elapsedMs(), 5000);
        EXPECT_LE(text.size(), 4096);
    }
}

// A server answering with far more body than was asked for: only the asked-for bytes are read.
TEST(IMAPMessageParser, oversizedBodyReadOnlyAsFarAsAsked)
{
    const QByteArray body = "<p>Start</p>" + QByteArray("<table><tr><td>").repeated(16000) +
                            QByteArray(8 * 1024 * 1024, 'x');
    const auto data = fetchOf("UID 9 BODYSTRUCTURE (\"text\" \"html\" NIL NIL NIL \"7bit\" 10 1 "
                              "NIL NIL NIL) BODY[TEXT]<0> {" +
                              QByteArray::number(body.size()) + "}\r\n" + body);
    const test::ThreadCpuTimer timer;
    const auto email = imapMessage::emailFromFetch(data, 7, QDateTime::currentDateTimeUtc());
    EXPECT_LT(timer.elapsedMs(), 5000);
    ASSERT_TRUE(email);
    EXPECT_EQ(email->bodyPreview, QStringLiteral("Start"));
}
