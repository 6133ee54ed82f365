#pragma once

#include "ApiResponse.h"

#include <stdexcept>

namespace ovra::server {

/// A refused table request; carries the answer the client gets.
class RestError : public std::runtime_error
{
public:
    RestError(int status, QString code, QString message, QString details = {}, QString hint = {})
        : std::runtime_error(message.toStdString()), status(status), code(std::move(code)),
          message(std::move(message)), details(std::move(details)), hint(std::move(hint))
    {}

    ApiResponse response() const
    {
        return ApiResponse::restError(status, code, message, details, hint);
    }

    int status;
    QString code;
    QString message;
    QString details;
    QString hint;
};

} // namespace ovra::server
