#include "SettingsScreenModel.h"

#include "AISettingsViewModel.h"
#include "AccountSectionViewModel.h"
#include "AccountsViewModel.h"
#include "LocalFeaturePanelViewModel.h"
#include "SyncHealthViewModel.h"
#include "UrlOpener.h"

#include <QPointer>
#include <QQmlEngine>
#include <QUrl>

namespace ovra {

SettingsScreenModel::SettingsScreenModel(Parts parts, const UrlOpener& opener, QObject* parent)
    : QObject(parent), m_parts(parts), m_opener(opener)
{
    for (QObject* part :
         {static_cast<QObject*>(m_parts.accounts), static_cast<QObject*>(m_parts.syncHealth),
          static_cast<QObject*>(m_parts.ai), static_cast<QObject*>(m_parts.account)})
        part->setParent(this);
    for (LocalFeaturePanelViewModel* panel : m_parts.localFeatures)
        panel->setParent(this);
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

QList<QObject*> SettingsScreenModel::localFeatures() const
{
    return {m_parts.localFeatures.begin(), m_parts.localFeatures.end()};
}

void SettingsScreenModel::contactSupport() const
{
    m_opener.openMail(QUrl(QStringLiteral("mailto:") + kSupportAddress));
}

void SettingsScreenModel::setPreferenceSheet(const QString& providerId, PreferenceSheet sheet)
{
    m_sheets.insert(providerId, std::move(sheet));
}

QString SettingsScreenModel::preferenceSheetView(const QString& providerId) const
{
    return m_sheets.value(providerId).view;
}

QObject* SettingsScreenModel::newPreferenceSheet(const QString& providerId,
                                                 const QString& accountId,
                                                 const QString& accountName)
{
    const auto sheet = m_sheets.constFind(providerId);
    if (sheet == m_sheets.cend())
        return nullptr;
    QPointer<SettingsScreenModel> self(this);
    QObject* model = sheet->makeModel(
        accountId, accountName,
        [self, accountId] {
            if (self)
                Q_EMIT self->preferenceSheetDismissed(accountId);
        },
        [self, accountId] {
            if (self)
                self->m_parts.accounts->disconnectAccount(accountId);
        });
    if (model)
        QQmlEngine::setObjectOwnership(model, QQmlEngine::JavaScriptOwnership);
    return model;
}

} // namespace ovra
