#include "LocalDataOwner.h"

#include "UserDefaults.h"

namespace ovra {

std::optional<QString> LocalDataOwner::userId() const
{
    const auto id = m_defaults.string(kKey);
    if (!id || id->isEmpty())
        return std::nullopt;
    return id;
}

bool LocalDataOwner::belongsToAnother(const QString& userId) const
{
    const auto owner = this->userId();
    return owner && owner->compare(userId, Qt::CaseInsensitive) != 0;
}

void LocalDataOwner::set(const QString& userId)
{
    if (this->userId() == userId)
        return;
    m_defaults.tryTransaction(QStringLiteral("the owner of the local data"),
                              [&] { m_defaults.setString(kKey, userId); });
}

void LocalDataOwner::clear()
{
    m_defaults.tryTransaction(QStringLiteral("the owner of the local data"),
                              [&] { m_defaults.remove(kKey); });
}

std::optional<QString> LocalDataOwner::sessionUserId() const
{
    const auto id = m_defaults.string(kSessionUserKey);
    if (!id || id->isEmpty())
        return userId();
    return id;
}

void LocalDataOwner::setSessionUser(const QString& userId)
{
    if (m_defaults.string(kSessionUserKey) == userId)
        return;
    m_defaults.tryTransaction(QStringLiteral("the user of the last session"),
                              [&] { m_defaults.setString(kSessionUserKey, userId); });
}

} // namespace ovra
