#include "MessagesSettingsViewModel.h"

#include "MessagesIndex.h"
#include "MessagesService.h"

namespace ovra {
namespace {

LocalFeaturePanelViewModel::Texts messagesTexts()
{
    return {QObject::tr("iMessage Integration"),
            QObject::tr("Search your local messages"),
            QStringLiteral("message"),
            QStringLiteral("Messages"),
            {QObject::tr("Reads your local Messages database only"),
             QObject::tr("No data leaves your device"), QObject::tr("Stored encrypted on disk"),
             QObject::tr("Read-only \u2014 never sends or modifies messages")},
            QObject::tr("Details go only to the AI service you set up"),
            QObject::tr("Messages indexed"),
            QObject::tr(" messages stored locally"),
            QObject::tr("Delete local message data"),
            QObject::tr("Delete Message Data"),
            QObject::tr("This will delete all locally indexed message data. This cannot be "
                        "undone.")};
}

} // namespace

MessagesSettingsViewModel::MessagesSettingsViewModel(MessagesService& service, QObject* parent)
    : LocalFeaturePanelViewModel(messagesTexts(), service.clock(), parent), m_service(service)
{
    for (auto signal : {&MessagesService::statusChanged, &MessagesService::isSyncingChanged,
                        &MessagesService::lastErrorChanged, &MessagesService::databasePathChanged})
        connect(&service, signal, this, &LocalFeaturePanelViewModel::changed);
    connect(&service.index(), &MessagesIndex::syncStateChanged, this,
            &LocalFeaturePanelViewModel::changed);
    connect(&service.index(), &MessagesIndex::messagesChanged, this,
            &LocalFeaturePanelViewModel::changed);
}

bool MessagesSettingsViewModel::isEnabled() const
{
    return m_service.index().isFeatureEnabled();
}

bool MessagesSettingsViewModel::isSyncing() const
{
    return m_service.isSyncing();
}

QString MessagesSettingsViewModel::databasePath() const
{
    return m_service.databasePath();
}

void MessagesSettingsViewModel::setDatabasePath(const QString& path)
{
    m_service.setDatabasePath(path);
}

LocalFeatureStatus MessagesSettingsViewModel::status() const
{
    return m_service.status();
}

QString MessagesSettingsViewModel::statusText() const
{
    return m_service.status().displayText();
}

std::optional<QString> MessagesSettingsViewModel::lastError() const
{
    return m_service.lastError();
}

int MessagesSettingsViewModel::count() const
{
    return int(m_service.index().messages().size());
}

std::optional<QDateTime> MessagesSettingsViewModel::lastSync() const
{
    return m_service.index().syncState().lastSyncTimestamp;
}

bool MessagesSettingsViewModel::hasConsent() const
{
    return m_service.index().syncState().hasUserConsent;
}

QCoro::Task<> MessagesSettingsViewModel::runEnable()
{
    co_await m_service.enable();
}

QCoro::Task<> MessagesSettingsViewModel::runSync()
{
    co_await m_service.sync();
}

void MessagesSettingsViewModel::runDisable()
{
    m_service.disable();
}

void MessagesSettingsViewModel::runDelete()
{
    m_service.deleteAllData();
}

} // namespace ovra
