#include "AppleMailSettingsViewModel.h"

#include "AppleMailManager.h"

namespace ovra {
namespace {

LocalFeaturePanelViewModel::Texts mailTexts()
{
    return {QObject::tr("Apple Mail Integration"),
            QObject::tr("Surface important emails from Mail.app"),
            QStringLiteral("envelope.fill"),
            QStringLiteral("Mail"),
            {QObject::tr("Reads your local Mail database only"),
             QObject::tr("No data leaves your device"),
             QObject::tr("Subject and sender only - no email body"),
             QObject::tr("Read-only - never sends or modifies emails")},
            QObject::tr("Details go only to the AI service you set up"),
            QObject::tr("Actionable emails"),
            QObject::tr(" emails being tracked"),
            QObject::tr("Delete local mail data"),
            QObject::tr("Delete Mail Data"),
            QObject::tr("This will delete all locally cached mail data. This cannot be undone.")};
}

} // namespace

AppleMailSettingsViewModel::AppleMailSettingsViewModel(AppleMailManager& manager, QObject* parent)
    : LocalFeaturePanelViewModel(mailTexts(), manager.clock(), parent), m_manager(manager)
{
    for (auto signal :
         {&AppleMailManager::statusChanged, &AppleMailManager::isSyncingChanged,
          &AppleMailManager::lastErrorChanged, &AppleMailManager::messageCountChanged,
          &AppleMailManager::lastSyncTimeChanged, &AppleMailManager::databasePathChanged,
          &AppleMailManager::syncStateChanged})
        connect(&manager, signal, this, &LocalFeaturePanelViewModel::changed);
}

bool AppleMailSettingsViewModel::isEnabled() const
{
    return m_manager.syncState().isEnabled;
}

bool AppleMailSettingsViewModel::isSyncing() const
{
    return m_manager.isSyncing();
}

QString AppleMailSettingsViewModel::databasePath() const
{
    return m_manager.databasePath();
}

void AppleMailSettingsViewModel::setDatabasePath(const QString& path)
{
    m_manager.setDatabasePath(path);
}

LocalFeatureStatus AppleMailSettingsViewModel::status() const
{
    return m_manager.status();
}

QString AppleMailSettingsViewModel::statusText() const
{
    return m_manager.status().displayText();
}

std::optional<QString> AppleMailSettingsViewModel::lastError() const
{
    return m_manager.lastError();
}

int AppleMailSettingsViewModel::count() const
{
    return m_manager.messageCount();
}

std::optional<QDateTime> AppleMailSettingsViewModel::lastSync() const
{
    return m_manager.lastSyncTime();
}

bool AppleMailSettingsViewModel::hasConsent() const
{
    return m_manager.syncState().hasUserConsent;
}

QCoro::Task<> AppleMailSettingsViewModel::runEnable()
{
    co_await m_manager.enable();
}

QCoro::Task<> AppleMailSettingsViewModel::runSync()
{
    co_await m_manager.sync();
}

void AppleMailSettingsViewModel::runDisable()
{
    m_manager.disable();
}

void AppleMailSettingsViewModel::runDelete()
{
    m_manager.deleteAllData();
}

} // namespace ovra
