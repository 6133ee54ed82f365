#pragma once

#include <QString>
#include <exception>
#include <optional>

namespace ovra {

/// Why a browser connect ended without connecting, for the sentence the screen that started it
/// shows.
struct ConnectFailure
{
    /// The back end has no client of the service: only its administrator can change that.
    bool notOffered = false;
    /// For a service not offered, the back-end setting that offers it
    /// ("OVRA_SERVER_LINEAR_CLIENT_ID"); otherwise the error's own text.
    QString reason;

    /// What `error`, which ended a connect through the back-end function `function`
    /// ("linear-oauth"), tells the user; none when the connect was called off (a later connect
    /// took its place), which needs no word.
    static std::optional<ConnectFailure> of(const std::exception& error, const QString& function);

    /// The sentence for `serviceName` ("Linear").
    QString sentence(const QString& serviceName) const;

    friend bool operator==(const ConnectFailure&, const ConnectFailure&) = default;
};

} // namespace ovra
