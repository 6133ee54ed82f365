#include "FuzzTarget.h"

#include <QTimeZone>

#include "IMAPMessageParser.h"
#include "IMAPParseError.h"
#include "IMAPResponse.h"
#include "IMAPResponseFramer.h"

namespace ovra::fuzz {
namespace {

void readResponse(const QByteArray& unit)
{
    IMAPResponse response;
    try {
        response = parseIMAPResponse(unit);
    } catch (const IMAPParseError& e) {
        require(e.offset >= 0 && e.offset <= unit.size(), "parse error offset inside the reply");
        return;
    }
    if (const auto* status = std::get_if<IMAPStatus>(&response)) {
        capabilityNames(status->codeArguments);
    } else if (const auto* fetch = std::get_if<IMAPFetchData>(&response)) {
        const QDateTime now = QDateTime::fromSecsSinceEpoch(1'790'000'000, Qt::UTC);
        if (const auto email = imapMessage::emailFromFetch(*fetch, 7, now)) {
            require(email->date.isValid(), "a fetched message has a valid date");
            if (email->bodyPreview)
                require(email->bodyPreview->size() <= imapMessage::kPreviewLength + 3,
                        "the preview is cut to its length");
        }
    }
}

} // namespace

// The bytes a server sends, delivered in uneven reads, framed and parsed as the session does.
void fuzzImap(QByteArrayView input)
{
    // A small literal cap, so that inputs of a fuzzer's size reach it too.
    IMAPResponseFramer framer(4096, IMAPResponseFramer::kDefaultMaxResponse);
    QByteArray framed;
    qsizetype offset = 0;
    int read = 0;
    try {
        while (offset < input.size()) {
            const qsizetype chunk =
                std::min<qsizetype>(input.size() - offset, 1 + (read++ * 37) % 301);
            framer.append(input.sliced(offset, chunk).toByteArray());
            offset += chunk;
            while (auto unit = framer.next()) {
                framed += *unit;
                readResponse(*unit);
            }
        }
    } catch (const IMAPParseError&) {
        return; // a literal or reply over its cap ends the connection
    }
    require(framed.size() + framer.pendingBytes() == input.size(), "the framer loses no byte");
    require(QByteArrayView(framed) == input.first(framed.size()),
            "responses are the input in order");
}

} // namespace ovra::fuzz
