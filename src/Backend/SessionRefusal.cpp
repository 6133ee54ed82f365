#include "SessionRefusal.h"

#include "SupabaseError.h"

#include <QStringList>

namespace ovra {
namespace {

/// The answer behind `error` when the back end gave one.
const SupabaseError* answerOf(const Error& error)
{
    const auto* backend = dynamic_cast<const SupabaseError*>(&error);
    return backend && backend->kind() == SupabaseError::Kind::Api ? backend : nullptr;
}

} // namespace

bool refusesSession(const Error& error)
{
    // The auth service's own codes; "invalid_grant" is the older token endpoint's.
    static const QStringList kRefusals{
        QStringLiteral("refresh_token_not_found"), QStringLiteral("refresh_token_already_used"),
        QStringLiteral("session_expired"),         QStringLiteral("session_not_found"),
        QStringLiteral("user_not_found"),          QStringLiteral("user_banned"),
        QStringLiteral("invalid_grant"),
    };
    const SupabaseError* answer = answerOf(error);
    return answer && answer->status() >= 400 && answer->status() < 500 &&
           kRefusals.contains(answer->code());
}

bool refusesAccessToken(const Error& error)
{
    const SupabaseError* answer = answerOf(error);
    if (!answer)
        return false;
    if (answer->code() == SupabaseError::kJoinRefused) {
        // The realtime server names the token in its reason ("Invalid token", "InvalidJWTToken:
        // Token has expired ..."); too many channels or an unknown table are not about it.
        return answer->message().contains(QLatin1String("token"), Qt::CaseInsensitive);
    }
    // Refused by the back end or by whatever stands in front of it: the renewal tells which. The
    // functions answer a provider's refusal of a connection's refresh token with 401 too: the
    // connection was refused, not the user's token. So does the table service a row that
    // row-level security refuses (42501, PostgreSQL's insufficient_privilege): the token was
    // taken, and a renewed one would be refused the same row.
    static const QStringList kNotTheToken{QStringLiteral("invalid_grant"), QStringLiteral("42501")};
    return (answer->status() == 401 || answer->status() == 403) &&
           !kNotTheToken.contains(answer->code());
}

bool refusesAccessToken(int status, const QByteArray& body)
{
    return status >= 400 && refusesAccessToken(SupabaseError::fromResponse(status, body));
}

} // namespace ovra
