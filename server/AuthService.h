#pragma once

#include "ApiResponse.h"
#include "Caller.h"
#include "JwtCodec.h"
#include "PasswordHasher.h"
#include "ServerOptions.h"

#include <QDateTime>
#include <QJsonObject>
#include <QUrlQuery>
#include <optional>

namespace ovra {
class Clock;
class SqliteDatabase;
} // namespace ovra

namespace ovra::server {

class MailOutbox;

/// E-mail and password accounts (/auth/v1/...): sign-up with optional confirmation, password
/// and refresh-token grants with rotating refresh tokens, sign-out, the user record, recovery.
class AuthService
{
public:
    AuthService(SqliteDatabase& db, Clock& clock, const ServerOptions& options, MailOutbox& outbox);

    static void createTables(SqliteDatabase& db);
    /// Links in mails point here.
    void setPublicUrl(const QUrl& url) { m_publicUrl = url; }

    /// `path` is the part after "/auth/v1"; `bearer` the Authorization token, if any.
    ApiResponse handle(const QByteArray& method, const QString& path, const QUrlQuery& query,
                       const QByteArray& body, const QString& bearer);

    /// The signed-in user behind an access token; nullopt (and why) when it is not one.
    std::optional<Caller> callerFromToken(const QString& token,
                                          JwtCodec::Failure* why = nullptr) const;
    /// The anon key: the configured one, or an anon-role token signed with the secret.
    QString anonKey() const { return m_anonKey; }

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

    ApiResponse signUp(const QJsonObject& body);
    ApiResponse passwordGrant(const QJsonObject& body);
    ApiResponse refreshGrant(const QJsonObject& body);
    ApiResponse logout(const Caller& caller, const QString& scope);
    ApiResponse updateUser(const Caller& caller, const QJsonObject& body);
    ApiResponse recover(const QJsonObject& body);
    ApiResponse verify(const QByteArray& method, const QString& type, const QString& token);

    std::optional<UserRecord> findUser(const QString& column, const QString& value) const;
    QJsonObject userJson(const UserRecord& user) const;
    QJsonObject issueSession(const UserRecord& user, const QString& sessionId = {});
    QString mailToken(const UserRecord& user, const QString& column, const QString& sentColumn);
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
};

} // namespace ovra::server
