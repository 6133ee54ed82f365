#pragma once

#include <QString>
#include <stdexcept>

namespace ovra {

/// A server reply that cannot be read; `offset` is the byte position inside the response.
class IMAPParseError : public std::runtime_error
{
public:
    IMAPParseError(const QString& message, qsizetype offset)
        : std::runtime_error(message.toStdString()), message(message), offset(offset)
    {}
    QString message;
    qsizetype offset;
};

} // namespace ovra
