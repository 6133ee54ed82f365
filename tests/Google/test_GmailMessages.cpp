// Gmail messages: finding the body in the part tree, and the text of a reply draft.
#include "GmailDraft.h"
#include "GmailMessageFull.h"
#include "GmailMessageReader.h"
#include "Json.h"
#include "MimeDecoder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace ovra;

namespace {

QString base64url(const QByteArray& bytes)
{
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QJsonObject part(const QString& mimeType, const QByteArray& content, QJsonArray parts = {})
{
    QJsonObject o{
        {QStringLiteral("mimeType"), mimeType},
        {QStringLiteral("body"), QJsonObject{{QStringLiteral("size"), content.size()},
                                             {QStringLiteral("data"), base64url(content)}}}};
    if (!parts.isEmpty())
        o.insert(QStringLiteral("parts"), parts);
    return o;
}

QJsonObject container(QJsonArray parts)
{
    return QJsonObject{{QStringLiteral("mimeType"), QStringLiteral("multipart/mixed")},
                       {QStringLiteral("body"), QJsonObject{{QStringLiteral("size"), 0}}},
                       {QStringLiteral("parts"), parts}};
}

// `inner` wrapped in `levels` multipart parts.
QJsonObject nested(QJsonObject inner, int levels)
{
    for (int i = 0; i < levels; ++i)
        inner = container({inner});
    return inner;
}

GmailFullMessage read(QJsonObject payload, QJsonArray headers = {})
{
    payload.insert(QStringLiteral("headers"), headers);
    const QJsonObject message{{QStringLiteral("id"), QStringLiteral("m1")},
                              {QStringLiteral("threadId"), QStringLiteral("t1")},
                              {QStringLiteral("payload"), payload}};
    return gmail::parseFullMessage(
        GmailMessageFull::fromJson(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

QJsonObject header(const QString& name, const QString& value)
{
    return {{QStringLiteral("name"), name}, {QStringLiteral("value"), value}};
}

} // namespace

TEST(GmailMessageReader, findsTheBodyInThePartTree)
{
    const QByteArray html = "<html><head><title>T</title></head><body><p>Hello&nbsp;there</p>"
                            "<div>Line &amp; more</div><script>x()</script></body></html>";
    struct Case
    {
        const char* name;
        QJsonObject payload;
        QString expected;
    };
    const QByteArray plain = "  Plain body\r\nkept as sent \xE2\x9C\x93\n";
    const Case cases[] = {
        {"plainAtTheTop", part(QStringLiteral("text/plain"), plain), QString::fromUtf8(plain)},
        {"plainAfterHtmlDeepInTheTree",
         container({part(QStringLiteral("text/html"), html),
                    nested(part(QStringLiteral("text/plain"), plain), 9)}),
         QString::fromUtf8(plain)},
        {"htmlOnlyBecomesTrimmedText", container({part(QStringLiteral("text/html"), html)}),
         QStringLiteral("Hello there\nLine & more")},
        {"plainTooDeepFallsBackToHtml",
         container({nested(part(QStringLiteral("text/plain"), plain), 10),
                    part(QStringLiteral("text/html"), "<b>shallow</b>")}),
         QStringLiteral("shallow")},
        {"unusablePlainPartsAreSkipped",
         container({part(QStringLiteral("text/plain"), ""),
                    part(QStringLiteral("text/plain"), "\xFF\xFE not utf-8",
                         {part(QStringLiteral("text/plain"), "child")})}),
         QStringLiteral("child")},
        {"mimeTypeIsCaseSensitive", container({part(QStringLiteral("Text/Plain"), "x")}),
         QString()},
        {"nothingUsable", container({part(QStringLiteral("image/png"), "\x89PNG")}), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(read(c.payload).bodyPlainText, c.expected) << c.name;
}

TEST(GmailMessageReader, bodyDataPaddingAndAlphabet)
{
    // Remainders of 2 and 3 once the "=" are gone, and the URL-safe characters.
    EXPECT_EQ(gmail::decodeBodyData(QStringLiteral("YQ")), QStringLiteral("a"));
    EXPECT_EQ(gmail::decodeBodyData(QStringLiteral("YWI")), QStringLiteral("ab"));
    EXPECT_EQ(gmail::decodeBodyData(QStringLiteral("YWJj")), QStringLiteral("abc"));
    EXPECT_EQ(gmail::decodeBodyData(base64url("\xFB\xFF?>~")).size(), 0); // not UTF-8
    EXPECT_EQ(gmail::decodeBodyData(base64url("?\?>>")), QStringLiteral("?\?>>"));
    EXPECT_EQ(gmail::decodeBodyData(QStringLiteral("a*b=")), QString());
}

TEST(GmailMessageReader, headersByNameFirstWins)
{
    const GmailFullMessage m =
        read(part(QStringLiteral("text/plain"), "b"),
             {header(QStringLiteral("FROM"), QStringLiteral("Ann <ann@x.org>")),
              header(QStringLiteral("subject"), QStringLiteral(" Re: plan ")),
              header(QStringLiteral("Subject"), QStringLiteral("second")),
              header(QStringLiteral("In-Reply-To"), QStringLiteral("<a@x>")),
              header(QStringLiteral("message-ID"), QStringLiteral("<b@x>")),
              header(QStringLiteral("Reply-To"), QStringLiteral("List <list@x.org>"))});
    EXPECT_EQ(m.messageId, QStringLiteral("m1"));
    EXPECT_EQ(m.internetMessageId, QStringLiteral("<b@x>"));
    EXPECT_EQ(m.replyTo, QStringLiteral("List <list@x.org>"));
    EXPECT_EQ(m.threadId, QStringLiteral("t1"));
    EXPECT_EQ(m.from, QStringLiteral("Ann <ann@x.org>"));
    EXPECT_EQ(m.subject, QStringLiteral(" Re: plan "));
    EXPECT_EQ(m.to, QString());
    EXPECT_FALSE(m.cc);
    EXPECT_EQ(m.inReplyTo, QStringLiteral("<a@x>"));
    EXPECT_FALSE(m.references);
    const GmailFullMessage bare = read(part(QStringLiteral("text/plain"), "b"), {});
    EXPECT_FALSE(bare.internetMessageId);
    EXPECT_FALSE(bare.replyTo);
}

TEST(GmailMessageReader, messagesThatDoNotFitTheRecords)
{
    const char* bad[] = {
        R"({"threadId": "t", "payload": {"headers": []}})",
        R"({"id": "m", "threadId": "t", "payload": {}})",
        R"({"id": "m", "threadId": "t", "payload": {"headers": [], "body": {"data": "YQ"}}})",
        R"({"id": "m", "threadId": "t", "payload": {"headers": [], "parts": [{"parts": 3}]}})",
    };
    for (const char* body : bad)
        EXPECT_THROW(GmailMessageFull::fromJson(body), DecodeError) << body;
}

TEST(GmailMessageReader, extractsTheAddress)
{
    EXPECT_EQ(gmail::extractEmailAddress(QStringLiteral("Ann Lee <ann@x.org>")),
              QStringLiteral("ann@x.org"));
    EXPECT_EQ(gmail::extractEmailAddress(QStringLiteral("ann@x.org")), QStringLiteral("ann@x.org"));
    EXPECT_EQ(gmail::extractEmailAddress(QStringLiteral("Ann Lee")), std::nullopt);
}

namespace {

struct ParsedMessage
{
    QList<QPair<QByteArray, QByteArray>> headers; // raw (folded) values
    QByteArray body;

    QByteArray raw(const QByteArray& name) const
    {
        for (const auto& [n, v] : headers) {
            if (n.compare(name, Qt::CaseInsensitive) == 0)
                return v;
        }
        return {};
    }
    QString decoded(const QByteArray& name) const { return mime::decodeHeader(raw(name)); }
    bool has(const QByteArray& name) const
    {
        return std::any_of(headers.begin(), headers.end(),
                           [&](const auto& h) { return h.first == name; });
    }
};

// Splits an RFC 5322 message into its header fields and body; every line must end in CR LF.
ParsedMessage parseMessage(const QByteArray& raw)
{
    const qsizetype split = raw.indexOf("\r\n\r\n");
    EXPECT_GE(split, 0);
    ParsedMessage m;
    m.body = raw.mid(split + 4);
    for (const QByteArray& line : raw.left(split + 1).split('\n')) {
        EXPECT_TRUE(line.endsWith('\r')) << line.constData();
        EXPECT_LE(line.size(), 998);
        const QByteArray text = line.chopped(1);
        if (text.startsWith(' ') || text.startsWith('\t')) {
            m.headers.last().second += "\r\n" + text; // folded
            continue;
        }
        const qsizetype colon = text.indexOf(':');
        EXPECT_GT(colon, 0) << text.constData();
        m.headers.append({text.left(colon), text.mid(colon + 2)});
    }
    return m;
}

} // namespace

TEST(GmailDraft, rawTextDecodesToTheReply)
{
    GmailDraft draft;
    draft.to = QStringLiteral("Jörg Müller <jorg@x.de>");
    draft.cc = QStringLiteral("\"Lee, Ann\" <ann@x.org>, Zoë <zoe@x.org>");
    draft.subject = QStringLiteral("Re: Grüße aus Köln – a long subject that needs more than one "
                                   "encoded word 😀 to carry it");
    draft.body = QStringLiteral("Hallo Jörg,\n\ngerne.\r\n");
    draft.threadId = QStringLiteral("t1");
    draft.inReplyTo = QStringLiteral("<m1@x.de>");
    draft.references = QStringLiteral("<m0@x.de> <m1@x.de>");

    const QJsonObject request = QJsonDocument::fromJson(draft.requestBody()).object();
    const QJsonObject message = request.value(QStringLiteral("message")).toObject();
    EXPECT_EQ(message.value(QStringLiteral("threadId")).toString(), QStringLiteral("t1"));
    const QByteArray raw = message.value(QStringLiteral("raw")).toString().toLatin1();
    EXPECT_FALSE(raw.contains('=') || raw.contains('+') || raw.contains('/'));
    const auto text = QByteArray::fromBase64Encoding(
        raw, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    ASSERT_TRUE(text);

    const ParsedMessage m = parseMessage(*text);
    for (const auto& [name, value] : m.headers) {
        for (char c : value)
            EXPECT_LT(static_cast<unsigned char>(c), 0x80) << name.constData();
    }
    EXPECT_EQ(m.decoded("To"), draft.to);
    EXPECT_EQ(m.decoded("Cc"), QStringLiteral("\"Lee, Ann\" <ann@x.org>, Zoë <zoe@x.org>"));
    EXPECT_EQ(m.decoded("Subject"), draft.subject);
    EXPECT_TRUE(m.raw("Subject").contains("\r\n ")); // more than one word, folded
    EXPECT_EQ(m.raw("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(m.decoded("In-Reply-To"), QStringLiteral("<m1@x.de>"));
    EXPECT_EQ(m.decoded("References"), QStringLiteral("<m0@x.de> <m1@x.de>"));
    EXPECT_EQ(QString::fromUtf8(m.body), draft.body);
}

TEST(GmailDraft, headerValuesCannotAddHeaders)
{
    GmailDraft draft;
    draft.to = QStringLiteral("ann@x.org\r\nBcc: eve@evil.example");
    draft.subject = QStringLiteral("Hi\nBcc: eve@evil.example");
    draft.inReplyTo = QStringLiteral("<a@x>\r\nX-Injected: 1");
    draft.references = QString();
    draft.cc = QString();
    const ParsedMessage m = parseMessage(draft.messageText());
    EXPECT_FALSE(m.has("Bcc"));
    EXPECT_FALSE(m.has("X-Injected"));
    EXPECT_FALSE(m.has("Cc")); // an empty cc gives no line
    EXPECT_TRUE(m.has("References"));
    EXPECT_EQ(m.raw("To"), "ann@x.orgBcc: eve@evil.example");
    EXPECT_EQ(m.raw("Subject"), "HiBcc: eve@evil.example");
    EXPECT_FALSE(QJsonDocument::fromJson(draft.requestBody())
                     .object()
                     .value(QStringLiteral("message"))
                     .toObject()
                     .contains(QStringLiteral("threadId")));
}
