#pragma once

#include "ApiResponse.h"
#include "Caller.h"
#include "JwtCodec.h"
#include "PasswordHasher.h"
#include "RateLimiter.h"
#include "ServerOptions.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QThreadPool>
#include <QUrlQuery>
#include <memory>
#include <optional>

namespace ovra {
class Clock;
class SqliteDatabase;
class SqliteStatement;
} // namespace ovra

namespace ovra::server {

class MailOutbox;

/// E-mail and password accounts (/auth/v1/...): sign-up with optional confirmation, password
/// and refresh-token grants with rotating refresh tokens, sign-out, the user record, recovery
/// (a mailed link to PasswordResetPage, whose token the verify route also takes).
/// Password hashing runs on worker pools, so a burst of sign-ins never stalls other requests:
/// sign-in checks on one, new hashes (sign-up, password change) a few at a time on another.
/// Each route that can be asked without a session, and a password change, is limited per client
/// address, and those that name an e-mail address also per e-mail address.
class AuthService
{
public:
    AuthService(SqliteDatabase& db, Clock& clock, const ServerOptions& options, MailOutbox& outbox);
    ~AuthService();

    static void createTables(SqliteDatabase& db);
    /// Adds what refresh-token reuse and session checks need to a database of the first schema.
    static void upgradeTables(SqliteDatabase& db);
    /// Links in mails point here.
    void setPublicUrl(const QUrl& url) { m_publicUrl = url; }
    QUrl publicUrl() const { return m_publicUrl; }

    /// Why a token names no signed-in user.
    enum class Refusal
    {
        None,
        Malformed,
        BadSignature,
        Expired,
        /// Well signed, but its session was signed out or revoked.
        SessionEnded
    };

    struct Request
    {
        QByteArray method;
        /// The part after "/auth/v1".
        QString path;
        QUrlQuery query;
        QByteArray body;
        /// The Authorization token, if any.
        QString bearer;
        /// The client's address (behind a trusted proxy, the one it forwarded).
        QHostAddress client;
    };
    QCoro::Task<ApiResponse> handle(Request request);

    /// The signed-in user behind an access token of a live session; nullopt (and why) otherwise.
    std::optional<Caller> callerFromToken(const QString& token, Refusal* why = nullptr) const;
    /// Grows each time sessions are signed out or revoked: a token accepted before then may
    /// have lost its session since.
    quint64 sessionEnds() const { return m_sessionEnds; }
    /// The anon key: the configured one, or an anon-role token signed with the secret.
    QString anonKey() const { return m_anonKey; }

    /// The sign-up's length rule, in the words its refusal uses.
    QString passwordRule() const;
    /// How choosing a new password through a recovery link ended.
    enum class Reset
    {
        Done,
        /// Unknown, spent, replaced by a newer mail, or expired.
        LinkUnusable,
        WeakPassword,
        /// Too many new passwords wait to be hashed, or the server is stopping.
        Busy
    };
    /// The address a recovery link was mailed to, while the link is usable.
    std::optional<QString> recoveryAddress(const QString& token) const;
    /// Sets the password of the link's account, spends the link and signs out every session of
    /// the account.
    QCoro::Task<Reset> resetPassword(QString token, QString password);

private:
    struct UserRecord
    {
        QString id;
        QString email;
        QString passwordHash;
        QString createdAt;
        QString updatedAt;
        std::optional<QString> confirmedAt;
        std::optional<QString> confirmationSentAt;
        std::optional<QString> lastSignInAt;
    };

    QCoro::Task<ApiResponse> signUp(QJsonObject body);
    QCoro::Task<ApiResponse> passwordGrant(QJsonObject body);
    ApiResponse refreshGrant(const QJsonObject& body);
    ApiResponse logout(const Caller& caller, const QString& scope);
    QCoro::Task<ApiResponse> updateUser(Caller caller, QJsonObject body);
    ApiResponse recover(const QString& email);
    ApiResponse verify(const QByteArray& method, const QString& type, const QString& token);
    QCoro::Task<ApiResponse> withUser(Request request, QJsonObject body);

    /// The refusal when `request` is over one of its limits.
    std::optional<ApiResponse> overLimit(const Request& request, const QJsonObject& body);

    /// PBKDF2 on the worker pools; none when too many hashes wait already. Callers check
    /// `m_alive` after awaiting: the service may be gone by then.
    std::optional<QFuture<QString>> hashOnPool(const QString& password);
    QFuture<bool> verifyOnPool(const QString& password, const QString& stored);

    std::optional<UserRecord> findUser(const QString& column, const QString& value) const;
    QJsonObject userJson(const UserRecord& user) const;
    /// A session with a new access token; `refreshToken` empty stores a new one.
    QJsonObject issueSession(const UserRecord& user, const QString& sessionId = {},
                             const QString& refreshToken = {});
    qint64 storeRefreshToken(const QString& token, const QString& userId, const QString& sessionId);
    void revokeSessions(const QString& userId, const QString& exceptSession = {});
    /// Runs `revoke`, a statement that revokes refresh tokens and so may end their sessions.
    void endSessions(SqliteStatement& revoke);
    bool sessionIsLive(const QString& sessionId) const;
    QString mailToken(const UserRecord& user, const QString& column, const QString& sentColumn);
    /// The user a mailed token names, unless it was spent, replaced or has expired.
    std::optional<UserRecord> mailTokenUser(const QString& column, const QString& sentColumn,
                                            const QString& token) const;
    std::optional<ApiResponse> passwordProblem(const QString& password) const;
    QString now() const;

    SqliteDatabase& m_db;
    Clock& m_clock;
    const ServerOptions& m_options;
    MailOutbox& m_outbox;
    JwtCodec m_jwt;
    PasswordHasher m_hasher;
    QString m_anonKey;
    /// Compared against when the address is unknown, so both cases take as long.
    mutable QString m_decoyHash;
    QUrl m_publicUrl;
    RateLimiter m_signIns;
    RateLimiter m_refreshes;
    /// Keyed by route and client address.
    RateLimiter m_byAddress;
    /// Keyed by route and e-mail address.
    RateLimiter m_byEmail;
    QThreadPool m_verifyPool;
    QThreadPool m_hashPool;
    int m_waitingHashes = 0;
    quint64 m_sessionEnds = 0;
    /// Expires with the service; work finishing on the pool afterwards is dropped.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace ovra::server
