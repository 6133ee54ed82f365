#include "FuzzTarget.h"

#include "HtmlToText.h"
#include "IMAPBodyPart.h"
#include "IMAPParseError.h"
#include "IMAPTokenizer.h"
#include "MimeDecoder.h"

namespace ovra::fuzz {
namespace {

constexpr qsizetype kMaxHtmlOutput = 500;

// The first line read as a BODYSTRUCTURE list; anything unreadable is a plain text part.
IMAPBodyPart structureFrom(const QByteArray& line)
{
    try {
        IMAPTokenizer tokenizer(line);
        return IMAPBodyPart::fromValue(tokenizer.value());
    } catch (const IMAPParseError&) {
        return {};
    }
}

} // namespace

// Input: a BODYSTRUCTURE line, a charset line, then the body bytes. Each decoder sees the
// parts a server controls.
void fuzzMime(QByteArrayView input)
{
    const qsizetype firstEnd = input.indexOf('\n');
    const QByteArray structureLine =
        input.first(firstEnd < 0 ? input.size() : firstEnd).toByteArray();
    QByteArrayView rest = firstEnd < 0 ? QByteArrayView() : input.sliced(firstEnd + 1);
    const qsizetype secondEnd = rest.indexOf('\n');
    const QByteArrayView charset = rest.first(secondEnd < 0 ? rest.size() : secondEnd);
    const QByteArrayView body = secondEnd < 0 ? QByteArrayView() : rest.sliced(secondEnd + 1);

    mime::decodeHeader(input);
    mime::decodeCharset(body, charset, true);
    mime::decodeCharset(body, charset, false);
    const QByteArray bytes = body.toByteArray();
    mime::decodeTransfer(bytes, "base64");
    mime::decodeTransfer(bytes, "quoted-printable");
    mime::decodeTransfer(bytes, charset.toByteArray());

    const QString html = QString::fromUtf8(body);
    require(mime::htmlToText(html, kMaxHtmlOutput).size() <= kMaxHtmlOutput,
            "the HTML text stops at its bound");

    const IMAPBodyPart structure = structureFrom(structureLine);
    structure.hasAttachment();
    mime::bodyText(body, structure);
}

} // namespace ovra::fuzz
