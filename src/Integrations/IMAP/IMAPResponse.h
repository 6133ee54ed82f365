#pragma once

#include "IMAPValue.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <variant>

namespace ovra {

/// A status response: tagged ("A001 OK ...") or untagged ("* BYE ...").
struct IMAPStatus
{
    enum class Kind
    {
        Ok,
        No,
        Bad,
        PreAuth,
        Bye,
    };
    QByteArray tag; // empty when untagged
    Kind kind = Kind::Ok;
    /// Response code name, upper-cased ("UIDVALIDITY", "CAPABILITY"); empty when none.
    QByteArray code;
    /// The code's arguments as sent, without the brackets.
    QByteArray codeArguments;
    QByteArray text;

    friend bool operator==(const IMAPStatus&, const IMAPStatus&) = default;
};

/// "* CAPABILITY ..." (names as sent).
struct IMAPCapabilityData
{
    QList<QByteArray> names;
    friend bool operator==(const IMAPCapabilityData&, const IMAPCapabilityData&) = default;
};

/// "* SEARCH n n n": every number checked to be digits.
struct IMAPSearchData
{
    QList<quint32> numbers;
    friend bool operator==(const IMAPSearchData&, const IMAPSearchData&) = default;
};

/// "* n FETCH (key value ...)": item names upper-cased, in reply order.
struct IMAPFetchData
{
    quint32 sequence = 0;
    QList<std::pair<QByteArray, IMAPValue>> items;
    /// The value of item `key`, or NIL when the reply has none.
    const IMAPValue& item(QByteArrayView key) const;
    friend bool operator==(const IMAPFetchData&, const IMAPFetchData&) = default;
};

/// "* n EXISTS", "* n EXPUNGE", ...
struct IMAPNumberData
{
    quint32 number = 0;
    QByteArray name;
    friend bool operator==(const IMAPNumberData&, const IMAPNumberData&) = default;
};

/// "+ text": the server waits for a literal or more data.
struct IMAPContinuation
{
    QByteArray text;
    friend bool operator==(const IMAPContinuation&, const IMAPContinuation&) = default;
};

/// Any other untagged response (FLAGS, LIST, ...), kept as its name and raw remainder.
struct IMAPOtherData
{
    QByteArray name;
    QByteArray raw;
    friend bool operator==(const IMAPOtherData&, const IMAPOtherData&) = default;
};

using IMAPResponse = std::variant<IMAPStatus, IMAPCapabilityData, IMAPSearchData, IMAPFetchData,
                                  IMAPNumberData, IMAPContinuation, IMAPOtherData>;

/// Reads one framed response (as returned by IMAPResponseFramer). Throws IMAPParseError.
/// FETCH values share `response`'s bytes, which therefore must own them (not raw data).
IMAPResponse parseIMAPResponse(const QByteArray& response);

/// The capability names of a CAPABILITY response code or data, upper-cased.
QStringList capabilityNames(const QByteArray& spaceSeparated);

QDebug operator<<(QDebug debug, const IMAPStatus& status);

} // namespace ovra
