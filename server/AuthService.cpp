#include "AuthService.h"

#include "Clock.h"
#include "Log.h"
#include "MailOutbox.h"
#include "PasswordResetPage.h"
#include "RowCodec.h"
#include "Sqlite.h"

#include <QCoro/QCoroFuture>
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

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

ApiResponse invalidEmail()
{
    return ApiResponse::authError(400, "validation_failed",
                                  "Unable to validate email address: invalid format");
}

// The token a rotation handed out, kept sealed with a pad derived from the token it replaced,
// so only whoever presents that token again within the reuse window can read it back. The pad
// both seals and unseals.
QByteArray padded(const QString& presented, QByteArray bytes)
{
    const QByteArray pad = QCryptographicHash::hash("ovra-refresh-next:" + presented.toUtf8(),
                                                    QCryptographicHash::Sha512);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(bytes[i] ^ pad[i % pad.size()]);
    return bytes;
}

QString sealNext(const QString& presented, const QString& next)
{
    return QString::fromLatin1(padded(presented, next.toUtf8()).toHex());
}

QString unsealNext(const QString& presented, const QString& sealed)
{
    return QString::fromUtf8(padded(presented, QByteArray::fromHex(sealed.toLatin1())));
}

QDateTime parsedTime(const QString& text)
{
    return QDateTime::fromString(text, Qt::ISODateWithMs);
}

ApiResponse refreshNotFound()
{
    return ApiResponse::authError(400, "refresh_token_not_found",
                                  "Invalid Refresh Token: Refresh Token Not Found");
}

// Hashing finished after the service was destroyed: nothing of it may be touched.
ApiResponse stopping()
{
    return ApiResponse::authError(503, "unexpected_failure", "The server is stopping");
}

ApiResponse invalidCredentials()
{
    return ApiResponse::authError(400, "invalid_credentials", "Invalid login credentials");
}

ApiResponse rateLimited()
{
    return ApiResponse::authError(429, "over_request_rate_limit", "Request rate limit reached");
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
      m_decoyHash(m_hasher.hash(newToken())),
      m_signIns(clock, options.signInAttemptsPerWindow, options.signInWindowSeconds),
      m_refreshes(clock, options.refreshGrantsPerWindow, options.signInWindowSeconds),
      m_byAddress(clock, options.accountRequestsPerWindow, options.signInWindowSeconds),
      m_byEmail(clock, options.emailRequestsPerWindow, options.signInWindowSeconds)
{
    m_hashPool.setMaxThreadCount(std::max(1, options.passwordHashThreads));
}

AuthService::~AuthService()
{
    m_alive.reset();
    m_hashPool.waitForDone();
    m_verifyPool.waitForDone();
}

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

void AuthService::upgradeTables(SqliteDatabase& db)
{
    db.exec("ALTER TABLE auth_refresh_tokens ADD COLUMN revoked_at TEXT;"
            "ALTER TABLE auth_refresh_tokens ADD COLUMN replaced_by INTEGER;"
            "ALTER TABLE auth_refresh_tokens ADD COLUMN next_sealed TEXT;"
            "CREATE INDEX IF NOT EXISTS auth_refresh_tokens_session ON "
            "auth_refresh_tokens (session_id, revoked);");
}

QString AuthService::now() const
{
    return RowCodec::timestampText(m_clock.now());
}

QCoro::Task<ApiResponse> AuthService::handle(Request request)
{
    const QString& path = request.path;
    const QByteArray& method = request.method;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(request.body, &parseError);
    const bool needsBody = (method == "POST" && path != "/logout") || method == "PUT";
    if (needsBody && !doc.isObject())
        co_return ApiResponse::authError(
            400, "bad_json",
            "Could not parse request body as JSON: " +
                (doc.isNull() ? parseError.errorString() : QStringLiteral("not an object")));
    const QJsonObject json = doc.object();
    if (const auto refusal = overLimit(request, json))
        co_return *refusal;
    if (method == "POST" && path == "/signup")
        co_return co_await signUp(json);
    if (method == "POST" && path == "/token") {
        const QString grant = request.query.queryItemValue("grant_type");
        if (grant == "password")
            co_return co_await passwordGrant(json);
        if (grant == "refresh_token")
            co_return refreshGrant(json);
        co_return ApiResponse::authError(400, "unsupported_grant_type",
                                         "unsupported_grant_type: only password and refresh_token");
    }
    if (method == "POST" && path == "/recover")
        co_return recover(json.value("email").toString().trimmed().toLower());
    if (path == "/verify") {
        const bool post = method == "POST";
        co_return verify(
            method, post ? json.value("type").toString() : request.query.queryItemValue("type"),
            post ? json.value("token").toString()
                 : request.query.queryItemValue("token", QUrl::FullyDecoded));
    }
    if (path == "/logout" || path == "/user")
        co_return co_await withUser(std::move(request), json);
    co_return ApiResponse::authError(404, "not_found", "Not found");
}

QCoro::Task<ApiResponse> AuthService::withUser(Request request, QJsonObject body)
{
    Refusal why = Refusal::None;
    const auto caller = callerFromToken(request.bearer, &why);
    if (!caller && why == Refusal::SessionEnded)
        co_return ApiResponse::authError(403, "session_not_found",
                                         "Session from session_id claim in JWT does not exist");
    if (!caller)
        co_return badJwt();
    if (request.path == "/logout" && request.method == "POST")
        co_return logout(*caller, request.query.queryItemValue("scope"));
    if (request.path == "/user" && request.method == "GET")
        co_return ApiResponse::json(200, userJson(*findUser("id", caller->userId)));
    if (request.path == "/user" && request.method == "PUT")
        co_return co_await updateUser(*caller, body);
    co_return ApiResponse::authError(404, "not_found", "Not found");
}

std::optional<ApiResponse> AuthService::overLimit(const Request& request, const QJsonObject& body)
{
    const QString address = request.client.toString();
    if (request.method == "POST" && request.path == "/token") {
        const QString grant = request.query.queryItemValue("grant_type");
        RateLimiter* limiter = grant == "password"        ? &m_signIns
                               : grant == "refresh_token" ? &m_refreshes
                                                          : nullptr;
        return !limiter || limiter->take(address) ? std::nullopt : std::optional(rateLimited());
    }
    const bool mailing =
        request.method == "POST" && (request.path == "/signup" || request.path == "/recover");
    // A new password waits on the pool sign-ups wait on.
    const bool newPassword =
        request.method == "PUT" && request.path == "/user" && body.contains("password");
    if (!mailing && !newPassword && request.path != "/verify")
        return std::nullopt;
    if (!m_byAddress.take(request.path + ' ' + address))
        return rateLimited();
    if (!mailing)
        return std::nullopt;
    // Per e-mail address as well: one victim's mailbox, or one account, is not flooded from
    // many addresses. Only an address that could be mailed is kept as a key: any other text,
    // of any size, is refused before it is counted.
    const QString email = body.value("email").toString().trimmed().toLower();
    if (!plausibleEmail(email))
        return invalidEmail();
    if (!m_byEmail.take(request.path + ' ' + email))
        return ApiResponse::authError(429, "over_email_send_rate_limit",
                                      "Email rate limit exceeded");
    return std::nullopt;
}

std::optional<QFuture<QString>> AuthService::hashOnPool(const QString& password)
{
    if (m_waitingHashes >= m_options.maxWaitingPasswordHashes)
        return std::nullopt;
    ++m_waitingHashes;
    // Hashes still queued when the service stops are not worked out.
    return QtConcurrent::run(&m_hashPool,
                             [hasher = m_hasher, password, alive = std::weak_ptr<int>(m_alive)] {
                                 return alive.expired() ? QString() : hasher.hash(password);
                             });
}

QFuture<bool> AuthService::verifyOnPool(const QString& password, const QString& stored)
{
    return QtConcurrent::run(
        &m_verifyPool, [password, stored, alive = std::weak_ptr<int>(m_alive)] {
            return !alive.expired() && PasswordHasher::verify(password, stored);
        });
}

std::optional<Caller> AuthService::callerFromToken(const QString& token, Refusal* why) const
{
    const JwtCodec::Verified verified = m_jwt.verify(token, m_clock.now());
    const auto refuse = [&](Refusal r) -> std::optional<Caller> {
        if (why)
            *why = r;
        return std::nullopt;
    };
    switch (verified.failure) {
    case JwtCodec::Failure::Malformed:
        return refuse(Refusal::Malformed);
    case JwtCodec::Failure::BadSignature:
        return refuse(Refusal::BadSignature);
    case JwtCodec::Failure::Expired:
        return refuse(Refusal::Expired);
    case JwtCodec::Failure::None:
        break;
    }
    if (verified.claims->value("role").toString() != "authenticated")
        return refuse(Refusal::Malformed);
    const QString sub = verified.claims->value("sub").toString();
    if (!findUser("id", sub))
        return refuse(Refusal::Malformed);
    const QString session = verified.claims->value("session_id").toString();
    if (!sessionIsLive(session))
        return refuse(Refusal::SessionEnded);
    if (why)
        *why = Refusal::None;
    return Caller{sub, verified.claims->value("email").toString(), session};
}

bool AuthService::sessionIsLive(const QString& sessionId) const
{
    SqliteStatement live = m_db.prepare(
        "SELECT 1 FROM auth_refresh_tokens WHERE session_id = ? AND revoked = 0 LIMIT 1");
    live.bind(1, sessionId);
    return live.step();
}

QString AuthService::passwordRule() const
{
    return QStringLiteral("Password should be at least %1 characters.")
        .arg(m_options.minimumPasswordLength);
}

std::optional<ApiResponse> AuthService::passwordProblem(const QString& password) const
{
    if (password.size() >= m_options.minimumPasswordLength)
        return std::nullopt;
    ApiResponse r = ApiResponse::authError(422, "weak_password", passwordRule());
    QJsonObject body = QJsonDocument::fromJson(r.body).object();
    body.insert("weak_password", QJsonObject{{"reasons", QJsonArray{"length"}}});
    return ApiResponse::json(422, body);
}

QCoro::Task<ApiResponse> AuthService::signUp(QJsonObject body)
{
    const QString email = body.value("email").toString().trimmed().toLower();
    const QString password = body.value("password").toString();
    if (!plausibleEmail(email))
        co_return invalidEmail();
    if (const auto problem = passwordProblem(password))
        co_return *problem;
    const auto alreadyExists = [] {
        return ApiResponse::authError(422, "user_already_exists", "User already registered");
    };
    if (findUser("email", email))
        co_return alreadyExists();
    const std::weak_ptr<int> alive = m_alive;
    const auto hashing = hashOnPool(password);
    if (!hashing)
        co_return rateLimited();
    const QString hash = co_await *hashing;
    if (alive.expired())
        co_return stopping();
    --m_waitingHashes;
    // Another sign-up of the address may have finished while this one hashed.
    if (findUser("email", email))
        co_return alreadyExists();

    const QString stamp = now();
    UserRecord user{QUuid::createUuid().toString(QUuid::WithoutBraces),
                    email,
                    hash,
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
        co_return ApiResponse::json(200, issueSession(user));

    const QString token = mailToken(user, "confirmation_token_hash", "confirmation_sent_at");
    QUrl link = m_publicUrl.resolved(QUrl("/auth/v1/verify"));
    link.setQuery(QUrlQuery{{"token", token}, {"type", "signup"}});
    m_outbox.send(email, "Confirm your sign-up",
                  "Open this link to confirm your e-mail address:\n" +
                      link.toString(QUrl::FullyEncoded));
    co_return ApiResponse::json(200, userJson(*findUser("id", user.id)));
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

QCoro::Task<ApiResponse> AuthService::passwordGrant(QJsonObject body)
{
    const QString email = body.value("email").toString().trimmed().toLower();
    const QString password = body.value("password").toString();
    const auto user = findUser("email", email);
    const std::weak_ptr<int> alive = m_alive;
    const bool matches = co_await verifyOnPool(password, user ? user->passwordHash : m_decoyHash);
    if (alive.expired())
        co_return stopping();
    if (!user || !matches)
        co_return invalidCredentials();
    if (!user->confirmedAt)
        co_return ApiResponse::authError(400, "email_not_confirmed", "Email not confirmed");
    SqliteStatement update = m_db.prepare("UPDATE auth_users SET last_sign_in_at = ? WHERE id = ?");
    update.bind(1, now()).bind(2, user->id);
    update.run();
    co_return ApiResponse::json(200, issueSession(*findUser("id", user->id)));
}

ApiResponse AuthService::refreshGrant(const QJsonObject& body)
{
    const QString presented = body.value("refresh_token").toString();
    SqliteStatement find =
        m_db.prepare("SELECT id, user_id, session_id, revoked, created_at, revoked_at, "
                     "replaced_by, next_sealed FROM auth_refresh_tokens WHERE token_hash = ?");
    find.bind(1, tokenHash(presented));
    if (presented.isEmpty() || !find.step())
        return refreshNotFound();
    const qint64 id = find.integer(0);
    const QString userId = find.text(1);
    const QString sessionId = find.text(2);
    const auto user = findUser("id", userId);
    if (!user)
        return refreshNotFound();
    const QDateTime at = m_clock.now();
    if (find.integer(3) != 0) {
        const auto revokedAt = find.optionalText(5);
        const auto sealed = find.optionalText(7);
        const bool recent = revokedAt && parsedTime(*revokedAt).isValid() &&
                            parsedTime(*revokedAt).secsTo(at) <= m_options.refreshReuseSeconds;
        if (recent && sealed && !find.isNull(6)) {
            // The answer to the rotation may have been lost: the same new token again, as long
            // as it is still the session's newest.
            SqliteStatement next =
                m_db.prepare("SELECT revoked FROM auth_refresh_tokens WHERE id = ?");
            next.bind(1, find.integer(6));
            if (next.step() && next.integer(0) == 0)
                return ApiResponse::json(
                    200, issueSession(*user, sessionId, unsealNext(presented, *sealed)));
        }
        // A rotated token coming back later means it leaked: end the whole session.
        SqliteStatement revoke =
            m_db.prepare("UPDATE auth_refresh_tokens SET revoked = 1 WHERE session_id = ?");
        revoke.bind(1, sessionId);
        endSessions(revoke);
        return ApiResponse::authError(400, "refresh_token_already_used",
                                      "Invalid Refresh Token: Already Used");
    }
    const QDateTime created = parsedTime(find.text(4));
    if (!created.isValid() || created.secsTo(at) > m_options.refreshTokenLifetimeSeconds)
        return ApiResponse::authError(400, "session_expired",
                                      "Invalid Refresh Token: Session Expired");
    SqliteTransaction transaction(m_db);
    const QString next = newToken();
    const qint64 nextId = storeRefreshToken(next, userId, sessionId);
    SqliteStatement revoke =
        m_db.prepare("UPDATE auth_refresh_tokens SET revoked = 1, revoked_at = ?, replaced_by = ?, "
                     "next_sealed = ? WHERE id = ?");
    revoke.bind(1, now()).bind(2, nextId).bind(3, sealNext(presented, next)).bind(4, id);
    revoke.run();
    const QJsonObject session = issueSession(*user, sessionId, next);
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
    endSessions(revoke);
    return ApiResponse::empty(204);
}

void AuthService::revokeSessions(const QString& userId, const QString& exceptSession)
{
    SqliteStatement revoke = m_db.prepare(
        "UPDATE auth_refresh_tokens SET revoked = 1 WHERE user_id = ? AND session_id <> ?");
    revoke.bind(1, userId).bind(2, exceptSession);
    endSessions(revoke);
}

void AuthService::endSessions(SqliteStatement& revoke)
{
    revoke.run();
    ++m_sessionEnds;
}

QCoro::Task<ApiResponse> AuthService::updateUser(Caller caller, QJsonObject body)
{
    if (body.contains("password")) {
        const QString password = body.value("password").toString();
        if (const auto problem = passwordProblem(password))
            co_return *problem;
        const std::weak_ptr<int> alive = m_alive;
        const auto hashing = hashOnPool(password);
        if (!hashing)
            co_return rateLimited();
        const QString hash = co_await *hashing;
        if (alive.expired())
            co_return stopping();
        --m_waitingHashes;
        SqliteStatement update =
            m_db.prepare("UPDATE auth_users SET password_hash = ?, updated_at = ? WHERE id = ?");
        update.bind(1, hash).bind(2, now()).bind(3, caller.userId);
        update.run();
        // Whoever knew the old password is signed out everywhere else.
        revokeSessions(caller.userId, caller.sessionId);
    }
    co_return ApiResponse::json(200, userJson(*findUser("id", caller.userId)));
}

ApiResponse AuthService::recover(const QString& email)
{
    const auto user = findUser("email", email);
    SqliteStatement sent = m_db.prepare("SELECT recovery_sent_at FROM auth_users WHERE id = ?");
    sent.bind(1, user ? user->id : QString());
    const QDateTime sentAt = sent.step() ? parsedTime(sent.text(0)) : QDateTime();
    // A request soon after the last keeps the code on its way: repeated requests neither fill
    // the user's mailbox nor void the code they are about to type.
    const bool justSent =
        sentAt.isValid() && sentAt.secsTo(m_clock.now()) < m_options.recoveryResendSeconds;
    // The answer is the same whether or not the address has an account.
    if (user && !justSent) {
        const QString token = mailToken(*user, "recovery_token_hash", "recovery_sent_at");
        const QUrl link = PasswordResetPage::link(m_publicUrl, token);
        m_outbox.send(email, "Reset your password",
                      QStringLiteral("Open this link to choose a new password for your Ovra "
                                     "account:\n%1\n\nThe link works once, within %2 hours. If "
                                     "you did not ask for it, ignore this mail: your password "
                                     "stays as it is.")
                          .arg(link.toString(QUrl::FullyEncoded))
                          .arg(kMailTokenLifetimeSeconds / 3600));
    }
    return ApiResponse::json(200, QJsonObject{});
}

std::optional<AuthService::UserRecord> AuthService::mailTokenUser(const QString& column,
                                                                  const QString& sentColumn,
                                                                  const QString& token) const
{
    if (token.isEmpty())
        return std::nullopt;
    const auto user = findUser(column, tokenHash(token));
    if (!user)
        return std::nullopt;
    SqliteStatement sent =
        m_db.prepare(QStringLiteral("SELECT %1 FROM auth_users WHERE id = ?").arg(sentColumn));
    sent.bind(1, user->id);
    const QDateTime sentAt = sent.step() ? parsedTime(sent.text(0)) : QDateTime();
    if (!sentAt.isValid() || sentAt.secsTo(m_clock.now()) > kMailTokenLifetimeSeconds)
        return std::nullopt;
    return user;
}

std::optional<QString> AuthService::recoveryAddress(const QString& token) const
{
    const auto user = mailTokenUser("recovery_token_hash", "recovery_sent_at", token);
    return user ? std::optional(user->email) : std::nullopt;
}

QCoro::Task<AuthService::Reset> AuthService::resetPassword(QString token, QString password)
{
    if (!recoveryAddress(token))
        co_return Reset::LinkUnusable;
    if (passwordProblem(password))
        co_return Reset::WeakPassword;
    const std::weak_ptr<int> alive = m_alive;
    const auto hashing = hashOnPool(password);
    if (!hashing)
        co_return Reset::Busy;
    const QString hash = co_await *hashing;
    if (alive.expired())
        co_return Reset::Busy;
    --m_waitingHashes;
    // A newer mail, the verify route or the same form sent twice may have spent the link while
    // the hash was worked out.
    const auto user = mailTokenUser("recovery_token_hash", "recovery_sent_at", token);
    if (!user)
        co_return Reset::LinkUnusable;
    SqliteTransaction transaction(m_db);
    SqliteStatement update = m_db.prepare(
        "UPDATE auth_users SET password_hash = ?, recovery_token_hash = NULL, email_confirmed_at = "
        "COALESCE(email_confirmed_at, ?), updated_at = ? WHERE id = ?");
    update.bind(1, hash).bind(2, now()).bind(3, now()).bind(4, user->id);
    update.run();
    // Whoever knew the old password is signed out everywhere.
    revokeSessions(user->id);
    transaction.commit();
    log::info("Server", "user " + user->id + ": password reset through a recovery link");
    co_return Reset::Done;
}

ApiResponse AuthService::verify(const QByteArray& method, const QString& type, const QString& token)
{
    const bool signup = type == "signup" || type == "email";
    if ((!signup && type != "recovery") || token.isEmpty())
        return ApiResponse::authError(400, "validation_failed",
                                      "Verify requires a token and a type");
    const QString hashColumn = signup ? "confirmation_token_hash" : "recovery_token_hash";
    const QString sentColumn = signup ? "confirmation_sent_at" : "recovery_sent_at";
    const auto user = mailTokenUser(hashColumn, sentColumn, token);
    if (!user)
        return ApiResponse::authError(403, "otp_expired", "Email link is invalid or has expired");

    SqliteStatement update =
        m_db.prepare(QStringLiteral("UPDATE auth_users SET %1 = NULL, email_confirmed_at = "
                                    "COALESCE(email_confirmed_at, ?), updated_at = ? WHERE id = ?")
                         .arg(hashColumn));
    update.bind(1, now()).bind(2, now()).bind(3, user->id);
    update.run();
    // Recovering an account signs out every session it had.
    if (!signup)
        revokeSessions(user->id);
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

qint64 AuthService::storeRefreshToken(const QString& token, const QString& userId,
                                      const QString& sessionId)
{
    SqliteStatement store = m_db.prepare("INSERT INTO auth_refresh_tokens (token_hash, user_id, "
                                         "session_id, created_at) VALUES (?, ?, ?, ?)");
    store.bind(1, tokenHash(token)).bind(2, userId).bind(3, sessionId).bind(4, now());
    store.run();
    return m_db.lastInsertRowId();
}

QJsonObject AuthService::issueSession(const UserRecord& user, const QString& existingSession,
                                      const QString& refreshToken)
{
    const QString sessionId = existingSession.isEmpty()
                                  ? QUuid::createUuid().toString(QUuid::WithoutBraces)
                                  : existingSession;
    QString refresh = refreshToken;
    if (refresh.isEmpty()) {
        refresh = newToken();
        storeRefreshToken(refresh, user.id, sessionId);
    }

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
