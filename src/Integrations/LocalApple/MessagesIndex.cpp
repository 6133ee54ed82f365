#include "MessagesIndex.h"

#include "Clock.h"
#include "Crypto.h"
#include "Json.h"
#include "Keychain.h"
#include "Log.h"
#include "UserDefaults.h"

#include <QCoro/QCoroFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("MessagesIndex");

QByteArray encodeMessages(const QList<LocalMessage>& messages)
{
    QJsonArray array;
    for (const LocalMessage& message : messages)
        array.append(message.toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

} // namespace

const QString MessagesIndex::kMessagesKey = QStringLiteral("ovra_messages_index");
const QString MessagesIndex::kStateKey = QStringLiteral("ovra_messages_sync_state");
const QString MessagesIndex::kUnreadableKey = QStringLiteral("ovra_messages_index_unreadable");
const QString MessagesIndex::kKeychainService = QStringLiteral("com.ovra.messages");
const QString MessagesIndex::kKeychainAccount = QStringLiteral("com.ovra.messages.encryptionkey");

MessagesIndex::MessagesIndex(UserDefaults& defaults, Keychain& keychain, const Clock& clock,
                             QObject* parent)
    : QObject(parent), m_defaults(defaults), m_keychain(keychain), m_clock(clock)
{
    loadState();
    // The secret store and the decryption wait until the feature is used; a user who never
    // switched it on never meets either.
    if (m_syncState.hasUserConsent || m_defaults.contains(kMessagesKey))
        startOpening();
}

MessagesIndex::~MessagesIndex()
{
    m_reading.waitForFinished();
}

QCoro::Task<> MessagesIndex::open()
{
    startOpening();
    QFuture<void> opening = *m_opening;
    co_await opening;
}

void MessagesIndex::startOpening()
{
    if (m_opening)
        return;
    std::optional<QByteArray> box = m_defaults.data(kMessagesKey);
    m_reading =
        QtConcurrent::run([&keychain = m_keychain, box] { return openStored(keychain, box); });
    m_opening = m_reading.then(this, [this, box, generation = m_generation](const Opened& opened) {
        finishOpening(opened, box, generation);
    });
}

MessagesIndex::Opened MessagesIndex::openStored(Keychain& keychain, std::optional<QByteArray> box)
{
    Opened opened;
    try {
        const std::optional<QByteArray> stored = keychain.load(kKeychainService, kKeychainAccount);
        if (stored && stored->size() != Crypto::kAesKeySize) {
            // Someone else's item under our name: never overwrite it, and never seal under it.
            log::warning(kComponent, QStringLiteral("Stored key has the wrong length"));
            return opened;
        }
        if (stored) {
            opened.key = *stored;
        } else {
            opened.key = Crypto::randomBytes(Crypto::kAesKeySize);
            keychain.save(kKeychainService, kKeychainAccount, opened.key);
        }
        opened.keyUsable = true;
    } catch (const Error& e) {
        // Without a stored key a sealed list could never be opened again: keep it in memory.
        log::warning(kComponent,
                     QStringLiteral("Index key unavailable: ") + QString::fromUtf8(e.what()));
        return opened;
    }
    if (!box)
        return opened;
    try {
        opened.messages = json::decodeArray<LocalMessage>(
            json::parseArray(Crypto::open(opened.key, *box)), LocalMessage::fromJson);
    } catch (const Error& e) {
        log::warning(kComponent,
                     QStringLiteral("Decryption failed: ") + QString::fromUtf8(e.what()));
        opened.unreadable = true;
    }
    return opened;
}

void MessagesIndex::finishOpening(const Opened& opened, const std::optional<QByteArray>& box,
                                  quint64 generation)
{
    m_key = opened.key;
    m_keyUsable = opened.keyUsable;
    m_isOpen = true;
    // Deleted while it was opening: what was stored then is gone.
    if (generation != m_generation)
        return;
    if (opened.unreadable && box) {
        // Kept aside rather than overwritten, and the rows are read again.
        m_defaults.setData(kUnreadableKey, *box);
        m_defaults.remove(kMessagesKey);
        m_syncState.lastRowId.reset();
        m_syncState.messageCount = 0;
        saveState();
    }
    // Nothing is merged before the list is open (addMessages waits for it).
    m_messages = opened.messages;
    Q_EMIT messagesChanged();
    log::info(kComponent, QStringLiteral("Loaded %1 messages from disk").arg(m_messages.size()));
}

void MessagesIndex::loadState()
{
    if (const std::optional<QByteArray> state = m_defaults.data(kStateKey)) {
        try {
            m_syncState = MessagesSyncState::fromJson(json::parseObject(*state));
        } catch (const DecodeError&) {
            // The empty state stays.
        }
    }
    if (m_syncState.hasUserConsent)
        m_status =
            MessagesFeatureStatus(m_syncState.isEnabled ? LocalFeatureStatus::Kind::ready
                                                        : LocalFeatureStatus::Kind::disabled);
    else
        m_status =
            MessagesFeatureStatus(m_syncState.isEnabled ? LocalFeatureStatus::Kind::pendingConsent
                                                        : LocalFeatureStatus::Kind::disabled);
}

void MessagesIndex::setStatus(const MessagesFeatureStatus& status)
{
    if (status == m_status)
        return;
    m_status = status;
    Q_EMIT statusChanged();
}

void MessagesIndex::enableWithConsent()
{
    m_syncState.isEnabled = true;
    m_syncState.hasUserConsent = true;
    m_syncState.consentDate = m_clock.now();
    saveState();
    log::info(kComponent, QStringLiteral("Feature enabled with user consent"));
}

void MessagesIndex::disable()
{
    m_syncState.isEnabled = false;
    setStatus(MessagesFeatureStatus(LocalFeatureStatus::Kind::disabled));
    saveState();
    log::info(kComponent, QStringLiteral("Feature disabled"));
}

void MessagesIndex::deleteAllData()
{
    ++m_generation;
    m_messages.clear();
    m_syncState = MessagesSyncState();
    saveState();
    m_defaults.remove(kMessagesKey);
    m_defaults.remove(kUnreadableKey);
    Q_EMIT messagesChanged();
    log::info(kComponent, QStringLiteral("All message data deleted"));
}

QCoro::Task<> MessagesIndex::addMessages(QList<LocalMessage> batch)
{
    if (!m_isOpen) {
        QPointer<MessagesIndex> self(this);
        co_await open();
        if (!self)
            co_return;
    }
    QSet<QString> known;
    for (const LocalMessage& message : std::as_const(m_messages))
        known.insert(message.id);
    int fresh = 0;
    for (LocalMessage& message : batch) {
        if (known.contains(message.id))
            continue;
        known.insert(message.id);
        m_messages.append(std::move(message));
        ++fresh;
    }
    if (m_messages.size() > kMaxMessages)
        m_messages.remove(0, m_messages.size() - kMaxMessages);
    m_syncState.messageCount = int(m_messages.size());
    m_syncState.lastSyncTimestamp = m_clock.now();
    saveState();
    Q_EMIT messagesChanged();
    log::info(kComponent,
              QStringLiteral("Added %1 new messages, total: %2").arg(fresh).arg(m_messages.size()));
    co_await saveMessages();
}

void MessagesIndex::setLastRowId(qint64 rowId)
{
    m_syncState.lastRowId = rowId;
    saveState();
}

void MessagesIndex::resetProgress()
{
    if (!m_syncState.lastRowId)
        return;
    m_syncState.lastRowId.reset();
    saveState();
}

void MessagesIndex::saveState()
{
    m_defaults.setData(kStateKey,
                       QJsonDocument(m_syncState.toJson()).toJson(QJsonDocument::Compact));
    Q_EMIT syncStateChanged();
}

QCoro::Task<> MessagesIndex::saveMessages()
{
    if (!m_keyUsable)
        co_return;
    QPointer<MessagesIndex> self(this);
    const quint64 generation = m_generation;
    // Named, not a temporary of the co_await: g++ 12 destroys such temporaries twice.
    QFuture<QByteArray> sealing =
        QtConcurrent::run([key = m_key, messages = m_messages]() -> QByteArray {
            try {
                return Crypto::seal(key, encodeMessages(messages));
            } catch (const CryptoError& e) {
                log::warning(kComponent,
                             QStringLiteral("Encryption failed: ") + QString::fromUtf8(e.what()));
                return {};
            }
        });
    const QByteArray box = co_await sealing;
    if (!self || box.isEmpty() || generation != m_generation)
        co_return;
    m_defaults.setData(kMessagesKey, box);
}

} // namespace ovra
