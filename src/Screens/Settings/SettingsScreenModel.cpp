#include "SettingsScreenModel.h"

#include "AISettingsViewModel.h"
#include "AccountSectionViewModel.h"
#include "AccountsViewModel.h"
#include "SyncHealthViewModel.h"
#include "UrlOpener.h"

#include <QUrl>

namespace ovra {

SettingsScreenModel::SettingsScreenModel(Parts parts, const UrlOpener& opener, QObject* parent)
    : QObject(parent), m_parts(parts), m_opener(opener)
{
    for (QObject* part :
         {static_cast<QObject*>(m_parts.accounts), static_cast<QObject*>(m_parts.syncHealth),
          static_cast<QObject*>(m_parts.ai), static_cast<QObject*>(m_parts.account)})
        part->setParent(this);
}

QObject* SettingsScreenModel::accounts() const
{
    return m_parts.accounts;
}

QObject* SettingsScreenModel::syncHealth() const
{
    return m_parts.syncHealth;
}

QObject* SettingsScreenModel::ai() const
{
    return m_parts.ai;
}

QObject* SettingsScreenModel::account() const
{
    return m_parts.account;
}

void SettingsScreenModel::contactSupport() const
{
    m_opener.openMail(QUrl(QStringLiteral("mailto:") + kSupportAddress));
}

} // namespace ovra
