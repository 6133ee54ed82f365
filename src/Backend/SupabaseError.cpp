#include "SupabaseError.h"

#include "Log.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace ovra {
namespace {

QString describe(const QString& code, const QString& message)
{
    if (code.isEmpty() || message.contains(code))
        return message;
    return message + QStringLiteral(" (") + code + QLatin1Char(')');
}

QString firstString(const QJsonObject& o, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isString() && !v.toString().isEmpty())
            return v.toString();
    }
    return {};
}

ErrorKind errorKindFor(SupabaseError::Kind kind, int status)
{
    switch (kind) {
    case SupabaseError::Kind::Network:
        return ErrorKind::Network;
    case SupabaseError::Kind::Decode:
        return ErrorKind::Decode;
    case SupabaseError::Kind::NotSignedIn:
        return ErrorKind::Auth;
    case SupabaseError::Kind::Api:
        break;
    }
    if (status == 401 || status == 403)
        return ErrorKind::Auth;
    return status >= 500 ? ErrorKind::Network : ErrorKind::Invalid;
}

} // namespace

SupabaseError::SupabaseError(Kind kind, int status, QString code, QString message)
    : Error(errorKindFor(kind, status), describe(code, message)), m_kind(kind), m_status(status),
      m_code(std::move(code)), m_message(std::move(message))
{}

SupabaseError SupabaseError::network(const QString& detail)
{
    return SupabaseError(Kind::Network, 0, {},
                         QStringLiteral("Network connection failed: ") + detail);
}

SupabaseError SupabaseError::notSignedIn()
{
    return SupabaseError(Kind::NotSignedIn, 0, QStringLiteral("session_missing"),
                         QStringLiteral("Auth session missing"));
}

SupabaseError SupabaseError::fromResponse(int status, const QByteArray& body)
{
    const QJsonObject o = QJsonDocument::fromJson(body).object();
    // The auth service names its code "error_code" (newer) or "error" (token endpoint); the
    // table service uses "code", which the auth service fills with the HTTP status instead.
    QString code = firstString(o, {"error_code", "error", "code"});
    // "details" and "hint" are left out: they can quote row values such as e-mail addresses.
    QString message = firstString(o, {"msg", "message", "error_description"});
    // Chat-completions style answers of functions: {"error": {"message": ...}}.
    if (message.isEmpty())
        message = firstString(o.value(QStringLiteral("error")).toObject(), {"message"});
    if (message.isEmpty())
        message = QStringLiteral("Request failed with status %1").arg(status);
    return SupabaseError(Kind::Api, status, std::move(code), std::move(message));
}

QString SupabaseError::description() const
{
    return describe(m_code, m_message);
}

QString SupabaseError::loggable() const
{
    return maskEmails(description());
}

QString SupabaseError::maskEmails(const QString& text)
{
    // Auth messages may quote the address they refuse ("Email address \"a@b.c\" is invalid").
    static const QRegularExpression address(QStringLiteral("[^\\s\"'<>()@]+@[^\\s\"'<>()@]+"));
    QString out = text;
    for (auto it = address.globalMatch(text); it.hasNext();) {
        const QString found = it.next().captured();
        out.replace(found, redact::email(found));
    }
    return out;
}

} // namespace ovra
