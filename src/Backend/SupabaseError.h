#pragma once

#include "Error.h"

#include <QString>
#include <stdexcept>

namespace ovra {

/// A failed back-end call. The description carries the back end's own error code next to its
/// message, so callers that match phrases ("weak", "already registered") see both.
class SupabaseError : public Error
{
public:
    enum class Kind
    {
        /// No answer: offline, timed out or cancelled. Nothing was decided by the back end.
        Network,
        /// The back end answered with an error status.
        Api,
        /// The answer could not be read.
        Decode,
        /// The call needs a signed-in user and there is none.
        NotSignedIn,
    };

    /// The code of a realtime join the server refused (an Api error without a status); the
    /// message is the server's reason.
    static inline const QString kJoinRefused = QStringLiteral("join_refused");

    SupabaseError(Kind kind, int status, QString code, QString message);

    static SupabaseError network(const QString& detail);
    static SupabaseError notSignedIn();
    /// Reads the error body of the auth, table or functions service ({code, msg, error_code},
    /// {error, error_description} or {code, message, details, hint}).
    static SupabaseError fromResponse(int status, const QByteArray& body);

    Kind kind() const { return m_kind; }
    /// HTTP status of the answer, 0 when there was none.
    int status() const { return m_status; }
    /// The back end's error code ("weak_password", "23505", "invalid_grant"), may be empty.
    QString code() const { return m_code; }
    QString message() const { return m_message; }
    /// "<message> (<code>)", or the message alone when there is no code.
    QString description() const;
    /// The description with any e-mail address in it masked, for log lines.
    QString loggable() const;

    /// Masks every e-mail address inside `text` ("j***@example.com").
    static QString maskEmails(const QString& text);

private:
    Kind m_kind;
    int m_status;
    QString m_code;
    QString m_message;
};

} // namespace ovra
