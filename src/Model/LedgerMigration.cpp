#include "LedgerMigration.h"

#include "AppPaths.h"
#include "Clock.h"
#include "CompletedItem.h"
#include "DecisionLedger.h"
#include "ItemSource.h"
#include "Json.h"
#include "Log.h"
#include "ModelCoding.h"
#include "UserDefaults.h"

#include <QDir>
#include <QJsonDocument>
#include <QSaveFile>
#include <algorithm>
#include <stdexcept>

namespace ovra {

const QString LedgerMigration::migrationKey = QStringLiteral("ovra.ledger.migration.v1.complete");
const QString LedgerMigration::backupFileName = QStringLiteral("OvraLedgerBackup");

namespace {

const QString kComponent = QStringLiteral("LedgerMigration");
const QString kDoneLedgerKey = QStringLiteral("done_ledger_entries");
const QString kCompletedItemsKey = QStringLiteral("ovra.completed.items");

enum class ItemStateLegacy
{
    candidate,
    surfaced,
    done,
    snoozed,
    ignored
};

struct DoneLedgerEntryLegacy
{
    QString id;
    ItemSource source;
    std::optional<QString> threadId;
    std::optional<QString> messageId;
    std::optional<QString> channelId;
    std::optional<QString> eventId;
    QDateTime timestamp;
    ItemStateLegacy state;
    std::optional<QDateTime> snoozeUntil;
    std::optional<QString> lastSenderId;
};

constexpr std::array<const char*, 5> kStateRawValues{"candidate", "surfaced", "done", "snoozed",
                                                     "ignored"};

ItemStateLegacy requireState(const QJsonObject& o, const QString& key)
{
    const QString raw = json::requireString(o, key);
    for (size_t i = 0; i < kStateRawValues.size(); ++i) {
        if (raw == QLatin1String(kStateRawValues[i]))
            return static_cast<ItemStateLegacy>(i);
    }
    throw DecodeError(key, QStringLiteral("unknown state"));
}

DoneLedgerEntryLegacy decodeEntry(const QJsonObject& o)
{
    return {json::requireString(o, QStringLiteral("id")),
            coding::requireItemSource(o, QStringLiteral("source")),
            json::optionalString(o, QStringLiteral("threadId")),
            json::optionalString(o, QStringLiteral("messageId")),
            json::optionalString(o, QStringLiteral("channelId")),
            json::optionalString(o, QStringLiteral("eventId")),
            json::requireDate(o, QStringLiteral("timestamp")),
            requireState(o, QStringLiteral("state")),
            json::optionalDate(o, QStringLiteral("snoozeUntil")),
            json::optionalString(o, QStringLiteral("lastSenderId"))};
}

// Absent, not data, or not decodable: the store counts as empty. One bad entry fails it all.
std::optional<QList<DoneLedgerEntryLegacy>> readDoneLedger(const UserDefaults& defaults)
{
    const auto bytes = defaults.data(kDoneLedgerKey);
    if (!bytes)
        return std::nullopt;
    try {
        QList<DoneLedgerEntryLegacy> entries;
        const QJsonObject object = json::parseObject(*bytes);
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!it.value().isObject())
                throw DecodeError(it.key(), QStringLiteral("entry is not an object"));
            entries.append(decodeEntry(it.value().toObject()));
        }
        return entries;
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}

// The activity log kept the evening report's records, from before they had an originalTimestamp.
std::optional<QList<CompletedItem>> readCompletedItems(const UserDefaults& defaults)
{
    const auto bytes = defaults.data(kCompletedItemsKey);
    if (!bytes)
        return std::nullopt;
    try {
        return json::decodeArray<CompletedItem>(json::parseArray(*bytes), CompletedItem::fromJson);
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}

QJsonValue isoOrNull(const std::optional<QDateTime>& t)
{
    return t ? QJsonValue(json::toIso8601(*t)) : QJsonValue(QJsonValue::Null);
}

QJsonValue stringOrNull(const std::optional<QString>& s)
{
    return s ? QJsonValue(*s) : QJsonValue(QJsonValue::Null);
}

QJsonObject backupForm(const DoneLedgerEntryLegacy& e)
{
    return {{QStringLiteral("id"), e.id},
            {QStringLiteral("source"), rawValue(e.source)},
            {QStringLiteral("threadId"), stringOrNull(e.threadId)},
            {QStringLiteral("messageId"), stringOrNull(e.messageId)},
            {QStringLiteral("channelId"), stringOrNull(e.channelId)},
            {QStringLiteral("eventId"), stringOrNull(e.eventId)},
            {QStringLiteral("timestamp"), json::toIso8601(e.timestamp)},
            {QStringLiteral("state"), QString::fromLatin1(kStateRawValues.at(size_t(e.state)))},
            {QStringLiteral("snoozeUntil"), isoOrNull(e.snoozeUntil)},
            {QStringLiteral("lastSenderId"), stringOrNull(e.lastSenderId)}};
}

QJsonObject backupForm(const CompletedItem& item)
{
    return {{QStringLiteral("id"), item.id},
            {QStringLiteral("title"), item.title},
            {QStringLiteral("source"), rawValue(item.source)},
            {QStringLiteral("completedAt"), json::toIso8601(item.completedAt)},
            {QStringLiteral("reason"), item.reason},
            {QStringLiteral("snippet"), stringOrNull(item.snippet)},
            {QStringLiteral("participants"), QJsonArray::fromStringList(item.participants)}};
}

template <typename T> QString compactList(const std::optional<QList<T>>& records)
{
    QJsonArray array;
    for (const T& record : records.value_or(QList<T>()))
        array.append(backupForm(record));
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

DecisionKey entryKey(const DoneLedgerEntryLegacy& e)
{
    const QString def = QStringLiteral("default");
    switch (e.source) {
    case ItemSource::gmail:
        return {SignalSource::gmail, def, e.threadId.value_or(e.id), std::nullopt};
    case ItemSource::calendar:
        return {SignalSource::calendar, def, QStringLiteral("primary:") + e.eventId.value_or(e.id),
                std::nullopt};
    case ItemSource::slack:
        return {SignalSource::slack, def, e.channelId.value_or(QStringLiteral("unknown")),
                e.messageId.value_or(e.id)};
    case ItemSource::message:
        return {SignalSource::message, QStringLiteral("local"), e.threadId.value_or(e.id),
                std::nullopt};
    }
    Q_UNREACHABLE();
}

// The id's prefix names the source where it has one; otherwise the recorded source decides.
DecisionKey completedItemKey(const CompletedItem& item)
{
    const QString& id = item.id;
    ItemSource source = item.source;
    QString rest = id;
    const std::array<std::pair<const char*, ItemSource>, 4> prefixes{{
        {"gmail_", ItemSource::gmail},
        {"slack_", ItemSource::slack},
        {"cal_", ItemSource::calendar},
        {"msg_", ItemSource::message},
    }};
    for (const auto& [prefix, prefixSource] : prefixes) {
        if (id.startsWith(QLatin1String(prefix))) {
            source = prefixSource;
            rest = id.mid(int(qstrlen(prefix)));
            break;
        }
    }
    const QString def = QStringLiteral("default");
    switch (source) {
    case ItemSource::gmail:
        return {SignalSource::gmail, def, rest, std::nullopt};
    case ItemSource::slack:
        return {SignalSource::slack, def, QStringLiteral("unknown"), rest};
    case ItemSource::calendar:
        return {SignalSource::calendar, def, QStringLiteral("primary:") + rest, std::nullopt};
    case ItemSource::message:
        return {SignalSource::message, QStringLiteral("local"), rest, std::nullopt};
    }
    Q_UNREACHABLE();
}

std::optional<DecisionType> decisionTypeFor(const DoneLedgerEntryLegacy& e, const QDateTime& now)
{
    switch (e.state) {
    case ItemStateLegacy::done:
        return DecisionType::done;
    case ItemStateLegacy::ignored:
        return DecisionType::ignored;
    case ItemStateLegacy::snoozed:
        if (e.snoozeUntil && *e.snoozeUntil > now)
            return DecisionType::snoozed;
        return std::nullopt;
    case ItemStateLegacy::candidate:
    case ItemStateLegacy::surfaced:
        return std::nullopt;
    }
    Q_UNREACHABLE();
}

} // namespace

LedgerMigration::LedgerMigration(DecisionLedger& ledger, UserDefaults& defaults, const Clock& clock,
                                 QString backupFolder)
    : m_ledger(ledger), m_defaults(defaults), m_clock(clock),
      m_backupFolder(std::move(backupFolder))
{}

void LedgerMigration::runIfNeeded()
{
    if (m_defaults.boolean(migrationKey).value_or(false)) {
        log::info(kComponent, QStringLiteral("Migration already complete"));
        return;
    }
    log::info(kComponent, QStringLiteral("Starting migration..."));
    try {
        createBackup();
    } catch (const std::exception& e) {
        log::error(kComponent, QStringLiteral("Migration failed: ") + QString::fromUtf8(e.what()));
        log::info(kComponent, QStringLiteral("Continuing without migration - data will be fresh"));
        return;
    }
    const ImportResult entries = migrateDoneLedgerEntries();
    const ImportResult completed = migrateCompletedItems();
    // A decision that did not reach the store is imported again next time; the decisions that
    // did are then found in the ledger and skipped.
    if (entries.allStored && completed.allStored) {
        m_defaults.setBool(migrationKey, true);
        log::info(kComponent,
                  QStringLiteral("Migration complete: %1 done entries, %2 completed items")
                      .arg(entries.count)
                      .arg(completed.count));
    } else {
        log::error(kComponent, QStringLiteral("Migration incomplete: some decisions were not "
                                              "stored; it will run again at the next start"));
    }
}

QString LedgerMigration::createBackup()
{
    const QDateTime now = m_clock.now();
    const QJsonObject backup{
        {QStringLiteral("exportDate"), json::toIso8601(now)},
        {QStringLiteral("doneLedgerEntries"), compactList(readDoneLedger(m_defaults))},
        {QStringLiteral("completedItems"), compactList(readCompletedItems(m_defaults))}};
    const QString name = backupFileName + QLatin1Char('_') +
                         m_clock.local(now).toString(QStringLiteral("yyyy-MM-dd_HHmmss")) +
                         QStringLiteral(".json");
    const QString path = QDir(m_backupFolder).filePath(name);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QJsonDocument(backup).toJson(QJsonDocument::Indented)) < 0 || !file.commit())
        throw std::runtime_error(file.errorString().toStdString());
    log::info(kComponent, QStringLiteral("Backup written to: ") + path);
    return path;
}

LedgerMigration::ImportResult LedgerMigration::migrateDoneLedgerEntries()
{
    auto entries = readDoneLedger(m_defaults);
    if (!entries) {
        log::info(kComponent, QStringLiteral("No DoneLedger entries to migrate"));
        return {};
    }
    // Newest first, and a key that already holds a decision keeps it: the newest entry of a
    // key wins, and a decision made in this version is never overwritten by an older one.
    std::stable_sort(entries->begin(), entries->end(),
                     [](const auto& a, const auto& b) { return a.timestamp > b.timestamp; });
    const QDateTime now = m_clock.now();
    ImportResult result;
    for (const DoneLedgerEntryLegacy& entry : std::as_const(*entries)) {
        const auto type = decisionTypeFor(entry, now);
        const DecisionKey key = entryKey(entry);
        if (!type || m_ledger.decision(key))
            continue;
        Decision d;
        d.id = QUuid::createUuid();
        d.key = key;
        d.type = *type;
        d.timestamp = entry.timestamp;
        d.snoozeUntil = entry.snoozeUntil;
        d.signalTitle = entry.id;
        if (entry.lastSenderId)
            d.participants = {*entry.lastSenderId};
        result.allStored = m_ledger.apply(d) && result.allStored;
        ++result.count;
    }
    log::info(kComponent, QStringLiteral("Migrated %1 DoneLedger entries").arg(result.count));
    return result;
}

LedgerMigration::ImportResult LedgerMigration::migrateCompletedItems()
{
    const auto items = readCompletedItems(m_defaults);
    if (!items) {
        log::info(kComponent, QStringLiteral("No ActivityLogger items to migrate"));
        return {};
    }
    const QDateTime startOfToday = m_clock.startOfDay(m_clock.now());
    ImportResult result;
    for (const CompletedItem& item : *items) {
        const DecisionKey key = completedItemKey(item);
        if (item.completedAt < startOfToday || m_ledger.decision(key))
            continue;
        Decision d;
        d.id = QUuid::createUuid();
        d.key = key;
        d.type = DecisionType::done;
        d.timestamp = item.completedAt;
        d.signalTitle = item.title;
        d.signalSnippet = item.snippet;
        d.participants = item.participants;
        result.allStored = m_ledger.apply(d) && result.allStored;
        ++result.count;
    }
    log::info(kComponent, QStringLiteral("Migrated %1 ActivityLogger items").arg(result.count));
    return result;
}

} // namespace ovra
