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
                                 MessagesDBReader::NameLookup names, QObject* parent)
    : QObject(parent), m_index(index), m_defaults(defaults), m_clock(clock),
      m_names(std::move(names))
{
    connect(&m_index, &MessagesIndex::statusChanged, this, &MessagesService::statusChanged);
}

MessagesFeatureStatus MessagesService::status() const
{
    return m_index.status();
}

QString MessagesService::databasePath() const
{
    return m_defaults.string(kPathKey).value_or(QString());
}

void MessagesService::setDatabasePath(const QString& path)
{
    if (path == databasePath())
        return;
    m_defaults.setString(kPathKey, path);
    Q_EMIT databasePathChanged();
}

QCoro::Task<MessagesFeatureStatus> MessagesService::enable()
{
    QPointer<MessagesService> self(this);
    log::info(kComponent, QStringLiteral("Enabling with user consent..."));
    if (m_contactsAccess) {
        co_await m_contactsAccess();
        if (!self)
            co_return MessagesFeatureStatus(LocalFeatureStatus::Kind::disabled);
    }
    m_index.enableWithConsent();
    QFuture<MessagesRead> testing =
        readMessagesBatch(databasePath(), m_clock, m_names, std::nullopt, 0);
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
    if (m_isSyncing) {
        log::info(kComponent, QStringLiteral("Sync skipped - a sync is running"));
        co_return;
    }
    QPointer<MessagesService> self(this);
    setSyncing(true);
    m_index.setStatus(MessagesFeatureStatus(LocalFeatureStatus::Kind::syncing));
    std::optional<MessagesFeatureStatus> failure;
    for (;;) {
        QFuture<MessagesRead> reading = readMessagesBatch(
            databasePath(), m_clock, m_names, m_index.syncState().lastRowId, kBatchSize);
        const MessagesRead read = co_await reading;
        if (!self)
            co_return;
        // Data deleted or the feature switched off meanwhile: nothing of this read is kept.
        if (!m_index.isFeatureEnabled())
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
        }
        // Progress follows the last row this batch stepped over, so the next batch goes on
        // from there and no row is skipped.
        if (read.batch.lastRowId)
            m_index.setLastRowId(*read.batch.lastRowId);
        if (read.batch.rowCount < kBatchSize)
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
    if (!m_lastError && m_index.isFeatureEnabled())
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

void MessagesService::setSyncing(bool syncing)
{
    if (syncing == m_isSyncing)
        return;
    m_isSyncing = syncing;
    Q_EMIT isSyncingChanged();
}

void MessagesService::setLastError(const std::optional<QString>& error)
{
    if (error == m_lastError)
        return;
    m_lastError = error;
    Q_EMIT lastErrorChanged();
}

} // namespace ovra
