#include "MessagesService.h"

#include "Log.h"
#include "MessagesIndex.h"
#include "MessagesRead.h"
#include "UserDefaults.h"

#include <QCoro/QCoroFuture>
#include <QPointer>

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("MessagesService");

} // namespace

const QString MessagesService::kPathKey = QStringLiteral("messagesDatabasePath");

MessagesService::MessagesService(MessagesIndex& index, UserDefaults& defaults, const Clock& clock,
                                 NameLookup names, QObject* parent)
    : LocalDatabaseFeature(defaults, clock, kPathKey, std::move(names), parent), m_index(index)
{
    for (auto signal : {&MessagesIndex::statusChanged, &MessagesIndex::syncStateChanged,
                        &MessagesIndex::messagesChanged})
        connect(&m_index, signal, this, &MessagesService::changed);
    // Row numbers of one file say nothing about another's.
    connect(this, &LocalDatabaseFeature::databasePathChanged, &m_index,
            &MessagesIndex::resetProgress);
}

MessagesFeatureStatus MessagesService::status() const
{
    return m_index.status();
}

bool MessagesService::isSwitchedOn() const
{
    return m_index.isFeatureEnabled();
}

bool MessagesService::hasUserConsent() const
{
    return m_index.syncState().hasUserConsent;
}

int MessagesService::messageCount() const
{
    // Until the stored list is open, the count kept with the progress stands for it.
    return m_index.isOpen() ? int(m_index.messages().size()) : m_index.syncState().messageCount;
}

std::optional<QDateTime> MessagesService::lastSyncTime() const
{
    return m_index.syncState().lastSyncTimestamp;
}

QCoro::Task<LocalFeatureStatus> MessagesService::enable()
{
    QPointer<MessagesService> self(this);
    log::info(kComponent, QStringLiteral("Enabling with user consent..."));
    if (contactsAccess()) {
        co_await contactsAccess()();
        if (!self)
            co_return LocalFeatureStatus(LocalFeatureStatus::Kind::disabled);
    }
    m_index.enableWithConsent();
    // The key is made now, on a worker, and the stored list is in before anything is added.
    co_await m_index.open();
    if (!self)
        co_return LocalFeatureStatus(LocalFeatureStatus::Kind::disabled);
    QFuture<MessagesRead> testing =
        readMessagesBatch(databasePath(), m_clock, names(), std::nullopt, 0);
    const MessagesRead test = co_await testing;
    if (!self)
        co_return test.status;
    if (test.status.kind() != LocalFeatureStatus::Kind::ready) {
        m_index.setStatus(test.status);
        co_return test.status;
    }
    m_index.setStatus(MessagesFeatureStatus(LocalFeatureStatus::Kind::ready));
    co_await sync();
    co_return self ? status() : test.status;
}

QCoro::Task<> MessagesService::sync()
{
    if (!m_index.isFeatureEnabled()) {
        log::info(kComponent, QStringLiteral("Sync skipped - feature disabled"));
        co_return;
    }
    if (isSyncing()) {
        log::info(kComponent, QStringLiteral("Sync skipped - a sync is running"));
        co_return;
    }
    QPointer<MessagesService> self(this);
    setSyncing(true);
    m_index.setStatus(MessagesFeatureStatus(LocalFeatureStatus::Kind::syncing));
    // Opening may find the stored list unreadable and reset the progress read below.
    co_await m_index.open();
    if (!self)
        co_return;
    std::optional<MessagesFeatureStatus> failure;
    // Data deleted, the feature switched off or another file chosen meanwhile: nothing more of
    // this sync is kept.
    const QString path = databasePath();
    const quint64 generation = m_index.generation();
    const auto stillWanted = [this, generation, path] {
        return m_index.isFeatureEnabled() && m_index.generation() == generation &&
               databasePath() == path;
    };
    for (;;) {
        QFuture<MessagesRead> reading =
            readMessagesBatch(path, m_clock, names(), m_index.syncState().lastRowId, m_batchSize);
        const MessagesRead read = co_await reading;
        if (!self)
            co_return;
        if (!stillWanted())
            break;
        if (read.status.kind() != LocalFeatureStatus::Kind::ready) {
            failure = read.status;
            break;
        }
        if (!read.batch.messages.isEmpty()) {
            QCoro::Task<> adding = m_index.addMessages(read.batch.messages);
            co_await adding;
            if (!self)
                co_return;
            if (!stillWanted())
                break;
        }
        // Progress follows the last row this batch stepped over, so the next batch goes on
        // from there and no row is skipped.
        if (read.batch.lastRowId)
            m_index.setLastRowId(*read.batch.lastRowId);
        if (read.batch.rowCount < m_batchSize)
            break;
    }
    if (failure) {
        setLastError(failure->displayText());
        m_index.setStatus(*failure);
    } else {
        setLastError(std::nullopt);
        log::info(
            kComponent,
            QStringLiteral("Sync complete. Total messages: %1").arg(m_index.messages().size()));
    }
    setSyncing(false);
    if (!lastError() && m_index.isFeatureEnabled())
        m_index.setStatus(MessagesFeatureStatus(LocalFeatureStatus::Kind::ready));
}

void MessagesService::disable()
{
    log::info(kComponent, QStringLiteral("Disabling feature..."));
    m_index.disable();
    setLastError(std::nullopt);
}

void MessagesService::deleteAllData()
{
    log::info(kComponent, QStringLiteral("Deleting all message data..."));
    m_index.deleteAllData();
    setLastError(std::nullopt);
}

} // namespace ovra
