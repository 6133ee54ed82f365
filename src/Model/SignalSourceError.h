#pragma once

#include "Error.h"

#include <QByteArray>
#include <QString>
#include <exception>

namespace ovra {

/// What a source throws when it cannot deliver signals.
class SignalSourceError : public Error
{
public:
    enum class Kind
    {
        notConnected,
        authExpired,
        networkError,
        rateLimited,
        unknown,
    };

    static SignalSourceError notConnected() { return SignalSourceError(Kind::notConnected); }
    static SignalSourceError authExpired() { return SignalSourceError(Kind::authExpired); }
    /// `underlying` is the description of the transport error that caused it.
    static SignalSourceError networkError(const QString& underlying)
    {
        return SignalSourceError(Kind::networkError, underlying);
    }
    static SignalSourceError rateLimited() { return SignalSourceError(Kind::rateLimited); }
    static SignalSourceError unknown(const QString& message)
    {
        return SignalSourceError(Kind::unknown, message);
    }

    Kind kind() const { return m_kind; }
    /// The underlying description of a network error, or the message of an unknown one.
    QString detail() const { return m_detail; }
    /// User-facing text: "Source not connected", "Network error: <underlying>", ...
    QString errorDescription() const;

private:
    explicit SignalSourceError(Kind kind, QString detail = {});

    Kind m_kind;
    QString m_detail;
};

} // namespace ovra
