#pragma once

#include "Error.h"

#include <QString>
#include <stdexcept>

namespace ovra {

/// A server reply that cannot be read; `offset` is the byte position inside the response.
class IMAPParseError : public Error
{
public:
    IMAPParseError(const QString& message, qsizetype offset)
        : Error(ErrorKind::Decode, message), message(message), offset(offset)
    {}
    QString message;
    qsizetype offset;
};

} // namespace ovra
