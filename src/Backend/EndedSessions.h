#pragma once

#include <QString>
#include <QStringList>

namespace ovra {

class UserDefaults;

/// The sessions signed out on this machine whose stored copy may still be in the secret store
/// (it refused the removal, or had not answered yet). Each is known by a hash of its refresh
/// token, never the token itself. A stored session found here is ended again, never resumed.
/// A mark goes only once the stored item is known to be gone or replaced.
class EndedSessions
{
public:
    static inline const QString kKey = QStringLiteral("endedSessions");

    explicit EndedSessions(UserDefaults& defaults) : m_defaults(defaults) {}

    /// The marks now kept.
    QStringList marks() const;
    /// The mark of the session with `refreshToken`.
    static QString markOf(const QString& refreshToken);
    bool contains(const QString& refreshToken) const;
    /// Marks the sessions with these refresh tokens as ended. A write that fails is logged.
    void add(const QStringList& refreshTokens);
    /// Forgets `marks` (their item was removed) and keeps any added since.
    void forget(const QStringList& marks);
    /// The stored item now holds the session with `refreshToken`: every other mark is moot.
    void keepOnly(const QString& refreshToken);

private:
    void write(const QStringList& marks);

    UserDefaults& m_defaults;
};

} // namespace ovra
