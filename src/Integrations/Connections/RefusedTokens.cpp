#include "RefusedTokens.h"

#include "Crypto.h"
#include "Json.h"
#include "UserDefaults.h"

#include <utility>

namespace ovra {

RefusedTokens::RefusedTokens(UserDefaults& defaults, QString table)
    : m_defaults(defaults), m_table(std::move(table))
{}

QString RefusedTokens::prefix() const
{
    return QStringLiteral("refusedCredential_") + m_table + QLatin1Char('_');
}

QString RefusedTokens::key(const QUuid& id) const
{
    return prefix() + json::uuidString(id);
}

void RefusedTokens::mark(const QUuid& id, const QString& accessToken)
{
    m_defaults.setData(key(id), Crypto::sha256(accessToken.toUtf8()));
}

bool RefusedTokens::isRefused(const QUuid& id, const QString& accessToken) const
{
    const std::optional<QByteArray> refused = m_defaults.data(key(id));
    return refused && *refused == Crypto::sha256(accessToken.toUtf8());
}

bool RefusedTokens::hasMark(const QUuid& id) const
{
    return m_defaults.data(key(id)).has_value();
}

void RefusedTokens::forget(const QUuid& id)
{
    m_defaults.remove(key(id));
}

void RefusedTokens::forgetAll()
{
    m_defaults.removeWithPrefix(prefix());
}

} // namespace ovra
