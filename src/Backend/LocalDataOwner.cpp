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

} // namespace ovra
