#pragma once

#include <QString>
#include <QUuid>

namespace ovra {

class UserDefaults;

/// The access tokens a provider refused, one per connection row, kept on this machine until
/// the row holds another token (a reconnect). Only a fingerprint of a token is stored.
class RefusedTokens
{
public:
    /// `table` keeps one provider's marks apart from another's.
    RefusedTokens(UserDefaults& defaults, QString table);

    /// The provider refused `accessToken` of the row: it is not to be sent again.
    void mark(const QUuid& id, const QString& accessToken);
    /// True when `accessToken` is the one refused for the row.
    bool isRefused(const QUuid& id, const QString& accessToken) const;
    /// True while any token of the row is marked.
    bool hasMark(const QUuid& id) const;
    void forget(const QUuid& id);
    void forgetAll();

private:
    QString prefix() const;
    QString key(const QUuid& id) const;

    UserDefaults& m_defaults;
    QString m_table;
};

} // namespace ovra
