#include "AuthService.h"

#include "Clock.h"
#include "MailOutbox.h"
#include "RowCodec.h"
#include "Sqlite.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUuid>

namespace ovra::server {

namespace {
constexpr qint64 kMailTokenLifetimeSeconds = 24 * 3600;

QString tokenHash(const QString& token)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString newToken()
{
    return QString::fromLatin1(PasswordHasher::randomBytes(32).toBase64(
        QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

bool plausibleEmail(const QString& email)
{
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    return email.size() <= 254 && pattern.match(email).hasMatch();
}

ApiResponse invalidCredentials()
{
    return ApiResponse::authError(400, "invalid_credentials", "Invalid login credentials");
}

ApiResponse badJwt()
{
    return ApiResponse::authError(401, "bad_jwt",
                                  "invalid JWT: unable to parse or verify signature");
}
} // namespace

AuthService::AuthService(SqliteDatabase& db, Clock& clock, const ServerOptions& options,
                         MailOutbox& outbox)
    : m_db(db), m_clock(clock), m_options(options), m_outbox(outbox), m_jwt(options.jwtSecret),
      m_hasher(options.passwordIterations),
      m_anonKey(options.anonKey.isEmpty()
                    ? m_jwt.sign(QJsonObject{{"iss", "ovra-server"}, {"role", "anon"}})
                    : options.anonKey),
      m_decoyHash(m_hasher.hash(newToken()))
{}

void AuthService::createTables(SqliteDatabase& db)
{
    db.exec("CREATE TABLE IF NOT EXISTS auth_users (id TEXT PRIMARY KEY, email TEXT NOT NULL "
            "UNIQUE, password_hash TEXT NOT NULL, created_at TEXT NOT NULL, updated_at TEXT NOT "
            "NULL, email_confirmed_at TEXT, confirmation_token_hash TEXT, confirmation_sent_at "
            "TEXT, recovery_token_hash TEXT, recovery_sent_at TEXT, last_sign_in_at TEXT);"
            "CREATE TABLE IF NOT EXISTS auth_refresh_tokens (id INTEGER PRIMARY KEY, token_hash "
            "TEXT NOT NULL UNIQUE, user_id TEXT NOT NULL REFERENCES auth_users(id) ON DELETE "
            "CASCADE, session_id TEXT NOT NULL, revoked INTEGER NOT NULL DEFAULT 0, created_at "
            "TEXT NOT NULL);");
}

QString AuthService::now() const
{
    return RowCodec::timestampText(m_clock.now());
}

ApiResponse AuthService::handle(const QByteArray& method, const QString& path,
                                const QUrlQuery& query, const QByteArray& body,
                                const QString& bearer)
{
    const QJsonObject json = QJsonDocument::fromJson(body).object();
    if (method == "POST" && path == "/signup")
        return signUp(json);
    if (method == "POST" && path == "/token") {
        const QString grant = query.queryItemValue("grant_type");
        if (grant == "password")
            return passwordGrant(json);
        if (grant == "refresh_token")
            return refreshGrant(json);
        return ApiResponse::authError(400, "unsupported_grant_type",
                                      "unsupported_grant_type: only password and refresh_token");
    }
    if (method == "POST" && path == "/recover")
        return recover(json);
    if (path == "/verify") {
        const bool post = method == "POST";
        return verify(method, post ? json.value("type").toString() : query.queryItemValue("type"),
                      post ? json.value("token").toString()
                           : query.queryItemValue("token", QUrl::FullyDecoded));
    }
    if (path == "/logout" || path == "/user") {
        const auto caller = callerFromToken(bearer);
        if (!caller)
            return badJwt();
        if (path == "/logout" && method == "POST")
            return logout(*caller, query.queryItemValue("scope"));
        if (method == "GET")
            return ApiResponse::json(200, userJson(*findUser("id", caller->userId)));
        if (method == "PUT")
            return updateUser(*caller, json);
    }
    return ApiResponse::authError(404, "not_found", "Not found");
}

std::optional<Caller> AuthService::callerFromToken(const QString& token,
                                                   JwtCodec::Failure* why) const
{
    const JwtCodec::Verified verified = m_jwt.verify(token, m_clock.now());
    if (why)
        *why = verified.failure;
    if (!verified.claims || verified.claims->value("role").toString() != "authenticated")
        return std::nullopt;
    const QString sub = verified.claims->value("sub").toString();
    if (!findUser("id", sub))
        return std::nullopt;
    return Caller{sub, verified.claims->value("email").toString(),
                  verified.claims->value("session_id").toString()};
}

std::optional<ApiResponse> AuthService::passwordProblem(const QString& password) const
{
    if (password.size() >= m_options.minimumPasswordLength)
        return std::nullopt;
    ApiResponse r =
        ApiResponse::authError(422, "weak_password",
                               QStringLiteral("Password should be at least %1 characters.")
                                   .arg(m_options.minimumPasswordLength));
    QJsonObject body = QJsonDocument::fromJson(r.body).object();
    body.insert("weak_password", QJsonObject{{"reasons", QJsonArray{"length"}}});
    return ApiResponse::json(422, body);
}

ApiResponse AuthService::signUp(const QJsonObject& body)
{
    const QString email = body.value("email").toString().trimmed().toLower();
    const QString password = body.value("password").toString();
    if (!plausibleEmail(email))
        return ApiResponse::authError(400, "validation_failed",
                                      "Unable to validate email address: invalid format");
    if (const auto problem = passwordProblem(password))
        return *problem;
    if (findUser("email", email))
        return ApiResponse::authError(422, "user_already_exists", "User already registered");

    const QString stamp = now();
    UserRecord user{QUuid::createUuid().toString(QUuid::WithoutBraces),
                    email,
                    m_hasher.hash(password),
                    stamp,
                    stamp,
                    std::nullopt,
                    std::nullopt,
                    std::nullopt};
    if (!m_options.requireConfirmation)
        user.confirmedAt = stamp;
    SqliteStatement insert =
        m_db.prepare("INSERT INTO auth_users (id, email, password_hash, created_at, updated_at, "
                     "email_confirmed_at) VALUES (?, ?, ?, ?, ?, ?)");
    insert.bind(1, user.id)
        .bind(2, user.email)
        .bind(3, user.passwordHash)
        .bind(4, stamp)
        .bind(5, stamp);
    insert.bind(6, user.confirmedAt);
    insert.run();
    if (user.confirmedAt)
        return ApiResponse::json(200, issueSession(user));

    const QString token = mailToken(user, "confirmation_token_hash", "confirmation_sent_at");
    QUrl link = m_publicUrl.resolved(QUrl("/auth/v1/verify"));
    link.setQuery(QUrlQuery{{"token", token}, {"type", "signup"}});
    m_outbox.send(email, "Confirm your sign-up",
                  "Open this link to confirm your e-mail address:\n" +
                      link.toString(QUrl::FullyEncoded));
    return ApiResponse::json(200, userJson(*findUser("id", user.id)));
}

QString AuthService::mailToken(const UserRecord& user, const QString& column,
                               const QString& sentColumn)
{
    const QString token = newToken();
    // Column names come from this file only.
    SqliteStatement update =
        m_db.prepare(QStringLiteral("UPDATE auth_users SET %1 = ?, %2 = ? WHERE id = ?")
                         .arg(column, sentColumn));
    update.bind(1, tokenHash(token)).bind(2, now()).bind(3, user.id);
    update.run();
    return token;
}

ApiResponse AuthService::passwordGrant(const QJsonObject& body)
{
    const QString email = body.value("email").toString().trimmed().toLower();
    const QString password = body.value("password").toString();
    const auto user = findUser("email", email);
    if (!user && m_decoyHash.isEmpty())
        m_decoyHash = m_hasher.hash(newToken());
    const bool matches = PasswordHasher::verify(password, user ? user->passwordHash : m_decoyHash);
    if (!user || !matches)
        return invalidCredentials();
    if (!user->confirmedAt)
        return ApiResponse::authError(400, "email_not_confirmed", "Email not confirmed");
    SqliteStatement update = m_db.prepare("UPDATE auth_users SET last_sign_in_at = ? WHERE id = ?");
    update.bind(1, now()).bind(2, user->id);
    update.run();
    return ApiResponse::json(200, issueSession(*findUser("id", user->id)));
}

ApiResponse AuthService::refreshGrant(const QJsonObject& body)
{
    const QString presented = body.value("refresh_token").toString();
    SqliteStatement find = m_db.prepare(
        "SELECT id, user_id, session_id, revoked FROM auth_refresh_tokens WHERE token_hash = ?");
    find.bind(1, tokenHash(presented));
    if (presented.isEmpty() || !find.step())
        return ApiResponse::authError(400, "refresh_token_not_found",
                                      "Invalid Refresh Token: Refresh Token Not Found");
    const qint64 id = find.integer(0);
    const QString userId = find.text(1);
    const QString sessionId = find.text(2);
    if (find.integer(3) != 0) {
        // A rotated token coming back means it leaked: end the whole session.
        SqliteStatement revoke =
            m_db.prepare("UPDATE auth_refresh_tokens SET revoked = 1 WHERE session_id = ?");
        revoke.bind(1, sessionId);
        revoke.run();
        return ApiResponse::authError(400, "refresh_token_already_used",
                                      "Invalid Refresh Token: Already Used");
    }
    const auto user = findUser("id", userId);
    if (!user)
        return ApiResponse::authError(400, "refresh_token_not_found",
                                      "Invalid Refresh Token: Refresh Token Not Found");
    SqliteTransaction transaction(m_db);
    SqliteStatement revoke =
        m_db.prepare("UPDATE auth_refresh_tokens SET revoked = 1 WHERE id = ?");
    revoke.bind(1, id);
    revoke.run();
    const QJsonObject session = issueSession(*user, sessionId);
    transaction.commit();
    return ApiResponse::json(200, session);
}

ApiResponse AuthService::logout(const Caller& caller, const QString& scope)
{
    QString sql = "UPDATE auth_refresh_tokens SET revoked = 1 WHERE user_id = ?";
    if (scope == "local")
        sql += " AND session_id = ?";
    else if (scope == "others")
        sql += " AND session_id <> ?";
    SqliteStatement revoke = m_db.prepare(sql);
    revoke.bind(1, caller.userId);
    if (scope == "local" || scope == "others")
        revoke.bind(2, caller.sessionId);
    revoke.run();
    return ApiResponse::empty(204);
}

ApiResponse AuthService::updateUser(const Caller& caller, const QJsonObject& body)
{
    if (body.contains("password")) {
        const QString password = body.value("password").toString();
        if (const auto problem = passwordProblem(password))
            return *problem;
        SqliteStatement update =
            m_db.prepare("UPDATE auth_users SET password_hash = ?, updated_at = ? WHERE id = ?");
        update.bind(1, m_hasher.hash(password)).bind(2, now()).bind(3, caller.userId);
        update.run();
    }
    return ApiResponse::json(200, userJson(*findUser("id", caller.userId)));
}

ApiResponse AuthService::recover(const QJsonObject& body)
{
    const QString email = body.value("email").toString().trimmed().toLower();
    // The answer is the same whether or not the address has an account.
    if (const auto user = findUser("email", email)) {
        const QString token = mailToken(*user, "recovery_token_hash", "recovery_sent_at");
        m_outbox.send(email, "Reset your password",
                      "Use this code to sign in and choose a new password:\n" + token);
    }
    return ApiResponse::json(200, QJsonObject{});
}

ApiResponse AuthService::verify(const QByteArray& method, const QString& type, const QString& token)
{
    const bool signup = type == "signup" || type == "email";
    if ((!signup && type != "recovery") || token.isEmpty())
        return ApiResponse::authError(400, "validation_failed",
                                      "Verify requires a token and a type");
    const QString hashColumn = signup ? "confirmation_token_hash" : "recovery_token_hash";
    const QString sentColumn = signup ? "confirmation_sent_at" : "recovery_sent_at";
    const auto user = findUser(hashColumn, tokenHash(token));
    SqliteStatement sent =
        m_db.prepare(QStringLiteral("SELECT %1 FROM auth_users WHERE id = ?").arg(sentColumn));
    sent.bind(1, user ? user->id : QString());
    const auto sentAt =
        sent.step() ? QDateTime::fromString(sent.text(0), Qt::ISODateWithMs) : QDateTime();
    if (!user || !sentAt.isValid() || sentAt.secsTo(m_clock.now()) > kMailTokenLifetimeSeconds)
        return ApiResponse::authError(403, "otp_expired", "Email link is invalid or has expired");

    SqliteStatement update =
        m_db.prepare(QStringLiteral("UPDATE auth_users SET %1 = NULL, email_confirmed_at = "
                                    "COALESCE(email_confirmed_at, ?), updated_at = ? WHERE id = ?")
                         .arg(hashColumn));
    update.bind(1, now()).bind(2, now()).bind(3, user->id);
    update.run();
    if (method == "GET" && signup)
        return ApiResponse::text(200, "Your e-mail address is confirmed. You can sign in now.");
    return ApiResponse::json(200, issueSession(*findUser("id", user->id)));
}

std::optional<AuthService::UserRecord> AuthService::findUser(const QString& column,
                                                             const QString& value) const
{
    // `column` is one of this file's literals, never outside input.
    SqliteStatement find = m_db.prepare(
        QStringLiteral(
            "SELECT id, email, password_hash, created_at, updated_at, email_confirmed_at, "
            "confirmation_sent_at, last_sign_in_at FROM auth_users WHERE %1 = ?")
            .arg(column));
    find.bind(1, value);
    if (!find.step())
        return std::nullopt;
    return UserRecord{find.text(0),         find.text(1),        find.text(2),
                      find.text(3),         find.text(4),        find.optionalText(5),
                      find.optionalText(6), find.optionalText(7)};
}

QJsonObject AuthService::userJson(const UserRecord& user) const
{
    QJsonObject o{
        {"id", user.id},
        {"aud", "authenticated"},
        {"role", "authenticated"},
        {"email", user.email},
        {"phone", ""},
        {"app_metadata", QJsonObject{{"provider", "email"}, {"providers", QJsonArray{"email"}}}},
        {"user_metadata", QJsonObject{}},
        {"identities", QJsonArray{}},
        {"created_at", user.createdAt},
        {"updated_at", user.updatedAt},
        {"is_anonymous", false}};
    const auto put = [&](const char* key, const std::optional<QString>& v) {
        if (v)
            o.insert(key, *v);
    };
    put("email_confirmed_at", user.confirmedAt);
    put("confirmed_at", user.confirmedAt);
    put("confirmation_sent_at", user.confirmationSentAt);
    put("last_sign_in_at", user.lastSignInAt);
    return o;
}

QJsonObject AuthService::issueSession(const UserRecord& user, const QString& existingSession)
{
    const QString sessionId = existingSession.isEmpty()
                                  ? QUuid::createUuid().toString(QUuid::WithoutBraces)
                                  : existingSession;
    const QString refresh = newToken();
    SqliteStatement store = m_db.prepare("INSERT INTO auth_refresh_tokens (token_hash, user_id, "
                                         "session_id, created_at) VALUES (?, ?, ?, ?)");
    store.bind(1, tokenHash(refresh)).bind(2, user.id).bind(3, sessionId).bind(4, now());
    store.run();

    const qint64 issued = m_clock.now().toSecsSinceEpoch();
    const qint64 expires = issued + m_options.accessTokenLifetimeSeconds;
    const QJsonObject claims{{"aud", "authenticated"},
                             {"exp", expires},
                             {"iat", issued},
                             {"iss", m_publicUrl.resolved(QUrl("/auth/v1")).toString()},
                             {"sub", user.id},
                             {"email", user.email},
                             {"phone", ""},
                             {"app_metadata", userJson(user).value("app_metadata")},
                             {"user_metadata", QJsonObject{}},
                             {"role", "authenticated"},
                             {"aal", "aal1"},
                             {"session_id", sessionId},
                             {"is_anonymous", false}};
    return QJsonObject{{"access_token", m_jwt.sign(claims)},
                       {"token_type", "bearer"},
                       {"expires_in", m_options.accessTokenLifetimeSeconds},
                       {"expires_at", expires},
                       {"refresh_token", refresh},
                       {"user", userJson(user)}};
}

} // namespace ovra::server
