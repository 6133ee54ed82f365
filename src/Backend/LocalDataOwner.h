#pragma once

#include <QString>
#include <optional>

namespace ovra {

class UserDefaults;

/// Which user the accounts, tokens and caches on this machine belong to. Recorded when a
/// user's session begins on a machine that holds nobody else's, and cleared only once the
/// sign-out wipe has removed everything, so a record found while nobody is signed in, or while
/// another user signs in, is a wipe left undone. Apart from it, the user whose session began
/// last.
class LocalDataOwner
{
public:
    static inline const QString kKey = QStringLiteral("localDataOwner");
    static inline const QString kSessionUserKey = QStringLiteral("localDataSessionUser");

    explicit LocalDataOwner(UserDefaults& defaults) : m_defaults(defaults) {}

    /// Upper-case UUID text of the owner; none when the data is nobody's (or predates the
    /// record, and so goes with the next user who signs in).
    std::optional<QString> userId() const;
    /// True when the data is recorded as someone other than `userId`'s.
    bool belongsToAnother(const QString& userId) const;
    /// A write that fails is logged: the caller's step goes on.
    void set(const QString& userId);
    void clear();

    /// The user whose session began last (their work left in shared stores when the app ended
    /// is theirs), also once their wipe has cleared the owner; the owner when none was
    /// recorded yet.
    std::optional<QString> sessionUserId() const;
    void setSessionUser(const QString& userId);

private:
    UserDefaults& m_defaults;
};

} // namespace ovra
