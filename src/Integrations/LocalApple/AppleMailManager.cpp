#include "AppleMailManager.h"

#include "AppleMailRead.h"
#include "Clock.h"
#include "Json.h"
#include "LocalDatabaseFile.h"
#include "Log.h"
#include "UserDefaults.h"

#include <QCoro/QCoroFuture>
#include <QJsonDocument>
#include <QPointer>

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("AppleMailManager");
constexpr int kSyncLimit = 200;

AppleMailSyncState loadState(const UserDefaults& defaults)
{
    const std::optional<QByteArray> data = defaults.data(AppleMailManager::kStateKey);
    if (!data)
        return {};
    try {
        return AppleMailSyncState::fromJson(json::parseObject(*data));
    } catch (const DecodeError&) {
        return {};
    }
}

} // namespace

const QString AppleMailManager::kStateKey = QStringLiteral("appleMailSyncState_v1");
const QString AppleMailManager::kPathKey = QStringLiteral("appleMailDatabasePath");

AppleMailManager::AppleMailManager(UserDefaults& defaults, const Clock& clock, NameLookup names,
                                   QObject* parent)
    : LocalDatabaseFeature(defaults, clock, kPathKey, std::move(names), parent),
      m_syncState(loadState(defaults))
{
    if (!m_syncState.isEnabled)
        return;
    if (!localDatabase::isReadable(databasePath())) {
        m_status = AppleMailFeatureStatus(LocalFeatureStatus::Kind::noAccess);
        return;
    }
    m_status = AppleMailFeatureStatus(LocalFeatureStatus::Kind::ready);
    m_messageCount = m_syncState.messageCount;
    m_lastSyncTime = m_syncState.lastSyncTimestamp;
}

bool AppleMailManager::isReadyToRead() const
{
    const LocalFeatureStatus::Kind kind = m_status.kind();
    return m_syncState.isEnabled &&
           (kind == LocalFeatureStatus::Kind::ready || kind == LocalFeatureStatus::Kind::syncing);
}

QCoro::Task<LocalFeatureStatus> AppleMailManager::enable()
{
    QPointer<AppleMailManager> self(this);
    log::info(kComponent, QStringLiteral("Enabling with user consent..."));
    if (contactsAccess()) {
        co_await contactsAccess()();
        if (!self)
            co_return LocalFeatureStatus(LocalFeatureStatus::Kind::disabled);
    }
    m_syncState.hasUserConsent = true;
    m_syncState.consentDate = m_clock.now();
    m_syncState.isEnabled = true;
    saveSyncState();

    QFuture<AppleMailRead> testing = readAppleMail(databasePath(), m_clock, names(), 0);
    const AppleMailRead test = co_await testing;
    if (!self)
        co_return test.status;
    if (test.status.kind() != LocalFeatureStatus::Kind::ready) {
        setStatus(test.status);
        co_return test.status;
    }
    setStatus(AppleMailFeatureStatus(LocalFeatureStatus::Kind::ready));
    co_await sync();
    co_return self ? status() : test.status;
}

QCoro::Task<> AppleMailManager::sync()
{
    if (!m_syncState.isEnabled) {
        log::info(kComponent, QStringLiteral("Sync skipped - feature disabled"));
        co_return;
    }
    if (isSyncing()) {
        log::info(kComponent, QStringLiteral("Sync skipped - a sync is running"));
        co_return;
    }
    QPointer<AppleMailManager> self(this);
    setSyncing(true);
    setStatus(AppleMailFeatureStatus(LocalFeatureStatus::Kind::syncing));

    QFuture<AppleMailRead> reading = readAppleMail(databasePath(), m_clock, names(), kSyncLimit);
    const AppleMailRead read = co_await reading;
    if (!self)
        co_return;
    // Switched off or deleted during the read: its figures and status are not written back.
    if (!m_syncState.isEnabled) {
        setSyncing(false);
        co_return;
    }
    if (read.status.kind() == LocalFeatureStatus::Kind::ready) {
        const QDateTime now = m_clock.now();
        setCounts(int(read.messages.size()), now);
        m_syncState.lastSyncTimestamp = now;
        m_syncState.messageCount = m_messageCount;
        if (read.maxRowId)
            m_syncState.lastRowId = read.maxRowId;
        saveSyncState();
        setLastError(std::nullopt);
        log::info(kComponent,
                  QStringLiteral("Sync complete. Actionable messages: %1").arg(m_messageCount));
    } else {
        setLastError(read.status.displayText());
        setStatus(read.status);
    }
    setSyncing(false);
    if (!lastError())
        setStatus(AppleMailFeatureStatus(LocalFeatureStatus::Kind::ready));
}

void AppleMailManager::disable()
{
    log::info(kComponent, QStringLiteral("Disabling feature..."));
    m_syncState.isEnabled = false;
    saveSyncState();
    setStatus(AppleMailFeatureStatus(LocalFeatureStatus::Kind::disabled));
    setLastError(std::nullopt);
}

void AppleMailManager::deleteAllData()
{
    log::info(kComponent, QStringLiteral("Deleting all mail data..."));
    m_syncState = AppleMailSyncState();
    saveSyncState();
    setCounts(0, std::nullopt);
    setLastError(std::nullopt);
    setStatus(AppleMailFeatureStatus(LocalFeatureStatus::Kind::disabled));
}

void AppleMailManager::setStatus(const AppleMailFeatureStatus& status)
{
    if (status == m_status)
        return;
    m_status = status;
    Q_EMIT changed();
}

void AppleMailManager::setCounts(int count, const std::optional<QDateTime>& time)
{
    if (count == m_messageCount && time == m_lastSyncTime)
        return;
    m_messageCount = count;
    m_lastSyncTime = time;
    Q_EMIT changed();
}

void AppleMailManager::saveSyncState()
{
    m_defaults.setData(kStateKey,
                       QJsonDocument(m_syncState.toJson()).toJson(QJsonDocument::Compact));
    Q_EMIT changed();
}

} // namespace ovra
