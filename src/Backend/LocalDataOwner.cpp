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

bool LocalDataOwner::signedOut(const QString& userId) const
{
    const auto id = m_defaults.string(kSignedOutKey);
    return id && id->compare(userId, Qt::CaseInsensitive) == 0;
}

void LocalDataOwner::setSignedOut(const QString& userId)
{
    m_defaults.tryTransaction(QStringLiteral("the user who signed out"),
                              [&] { m_defaults.setString(kSignedOutKey, userId); });
}

void LocalDataOwner::clearSignedOut()
{
    if (!m_defaults.string(kSignedOutKey))
        return;
    m_defaults.tryTransaction(QStringLiteral("the user who signed out"),
                              [&] { m_defaults.remove(kSignedOutKey); });
}

} // namespace ovra
