#pragma once

#include "Error.h"

#include <QString>
#include <exception>
#include <string>

namespace ovra {

/// The failures of the IMAP client, with the texts shown to the user.
class IMAPConnectionError : public Error
{
public:
    enum class Kind
    {
        authenticationFailed,
        connectionFailed,
        certificateError,
        unknown,
        timeout,
        hostNotFound,
        networkUnavailable,
    };

    static IMAPConnectionError authenticationFailed(const QString& message);
    static IMAPConnectionError connectionFailed(const QString& message);
    static IMAPConnectionError certificateError(const QString& message);
    /// `underlying` is the localized description of the wrapped error.
    static IMAPConnectionError unknown(const QString& underlying);
    static IMAPConnectionError timeout();
    static IMAPConnectionError hostNotFound();
    static IMAPConnectionError networkUnavailable();

    Kind kind() const { return m_kind; }
    /// The carried message (for logs); the underlying description for `unknown`.
    QString message() const { return m_message; }
    /// The user text ("Incorrect password or app password", ...).
    QString errorDescription() const;
    /// Plain form for log lines: `connectionFailed("Connection refused")`.
    QString debugText() const;
    /// Kind name used by usage events: "auth_failed", "connection_failed", ...
    QString analyticsKind() const;

    friend bool operator==(const IMAPConnectionError& a, const IMAPConnectionError& b)
    {
        return a.m_kind == b.m_kind && a.m_message == b.m_message;
    }

private:
    IMAPConnectionError(Kind kind, QString message);
    Kind m_kind;
    QString m_message;
};

} // namespace ovra
