#include "DecisionLedger.h"

#include "Clock.h"
#include "Json.h"
#include "Log.h"
#include "PersistenceController.h"
#include "Sqlite.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace ovra {

namespace {

const QString kComponent = QStringLiteral("DecisionLedger");

std::optional<qint64> optionalInteger(const SqliteStatement& row, int column)
{
    return row.isNull(column) ? std::nullopt : std::optional<qint64>(row.integer(column));
}

// The value of each hex digit, -1 for every other byte.
constexpr std::array<signed char, 256> kHexValue = [] {
    std::array<signed char, 256> table{};
    table.fill(-1);
    for (int i = 0; i < 10; ++i)
        table[size_t('0' + i)] = char(i);
    for (int i = 0; i < 6; ++i) {
        table[size_t('a' + i)] = char(10 + i);
        table[size_t('A' + i)] = char(10 + i);
    }
    return table;
}();

// Where each of the sixteen bytes starts in "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx".
constexpr std::array<qsizetype, 16> kUuidBytePositions{0,  2,  4,  6,  9,  11, 14, 16,
                                                       19, 21, 24, 26, 28, 30, 32, 34};

// The 36-character form of a UUID, in either case; the nil UUID is refused, as no decision ever
// carries it. Read by hand: QUuid::fromString costs several times more, and every loaded row
// has one.
std::optional<QUuid> parseDecisionId(QByteArrayView text)
{
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' ||
        text[23] != '-')
        return std::nullopt;
    std::array<char, 16> bytes{};
    for (size_t i = 0; i < bytes.size(); ++i) {
        const int high = kHexValue[uchar(text[kUuidBytePositions[i]])];
        const int low = kHexValue[uchar(text[kUuidBytePositions[i] + 1])];
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes[i] = char(high << 4 | low);
    }
    const QUuid id = QUuid::fromRfc4122(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    return id.isNull() ? std::nullopt : std::optional<QUuid>(id);
}

struct TextHash
{
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// Reads stored rows into decisions. Raw values, account ids and participant lists repeat from
// row to row, so each distinct text is decoded once and shared by every decision holding it.
class RowReader
{
public:
    // Columns: rowid, decisionId, decisionType, keySource, keyAccountId, keyPrimaryId,
    // keyThreadId, timestamp, snoozeUntil, reminderId, signalTitle, signalSnippet, participants.
    std::optional<Decision> read(const SqliteStatement& row)
    {
        const auto id = parseDecisionId(row.utf8(1));
        const auto type = decisionTypeFromRawValue(shared(row.utf8(2)));
        const auto source = signalSourceFromRawValue(shared(row.utf8(3)));
        const auto primaryId = row.optionalText(5);
        const auto timestamp = PersistenceController::decodeDate(optionalInteger(row, 7));
        const auto title = row.optionalText(10);
        if (!id || !type || !source || !primaryId || !timestamp || !title)
            return std::nullopt;
        Decision d;
        d.id = *id;
        d.key =
            DecisionKey{*source, row.isNull(4) ? QStringLiteral("default") : shared(row.utf8(4)),
                        *primaryId, row.optionalText(6)};
        d.type = *type;
        d.timestamp = *timestamp;
        d.snoozeUntil = PersistenceController::decodeDate(optionalInteger(row, 8));
        d.reminderId = row.optionalText(9);
        d.signalTitle = *title;
        d.signalSnippet = row.optionalText(11);
        if (!row.isNull(12))
            d.participants = participants(row.utf8(12));
        return d;
    }

private:
    const QString& shared(QByteArrayView utf8)
    {
        const std::string_view text(utf8.data(), size_t(utf8.size()));
        auto it = m_texts.find(text);
        if (it == m_texts.end())
            it = m_texts.emplace(std::string(text), QString::fromUtf8(utf8)).first;
        return it->second;
    }

    const QStringList& participants(QByteArrayView utf8)
    {
        const std::string_view text(utf8.data(), size_t(utf8.size()));
        auto it = m_lists.find(text);
        if (it == m_lists.end()) {
            const QStringList list =
                PersistenceController::decodeStringList(QString::fromUtf8(utf8));
            it = m_lists.emplace(std::string(text), list).first;
        }
        return it->second;
    }

    std::unordered_map<std::string, QString, TextHash, std::equal_to<>> m_texts;
    std::unordered_map<std::string, QStringList, TextHash, std::equal_to<>> m_lists;
};

std::optional<qint64> encodeOptionalDate(const std::optional<QDateTime>& t)
{
    return t ? std::optional<qint64>(PersistenceController::encodeDate(*t)) : std::nullopt;
}

// Deletes the rows of one key: those filed under its stable string, and those the cache knows
// by row id (a row stored with another key text, such as one without an account id).
template <typename RowIds>
void deleteRows(SqliteDatabase& db, const QString& stableString, const RowIds& rowIds)
{
    db.prepare(QStringLiteral("DELETE FROM DecisionEntity WHERE keyStableString = ?1"))
        .bind(1, stableString)
        .run();
    if (rowIds.isEmpty())
        return;
    SqliteStatement byRow =
        db.prepare(QStringLiteral("DELETE FROM DecisionEntity WHERE rowid = ?1"));
    for (qint64 rowId : rowIds) {
        byRow.bind(1, rowId).run();
        byRow.reset();
    }
}

qint64 insertRow(SqliteDatabase& db, const Decision& d)
{
    db.prepare(QStringLiteral(
                   "INSERT INTO DecisionEntity (decisionId, decisionType, keySource, keyAccountId,"
                   " keyPrimaryId, keyThreadId, keyStableString, timestamp, snoozeUntil,"
                   " reminderId, signalTitle, signalSnippet, participants)"
                   " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)"))
        .bind(1, json::uuidString(d.id))
        .bind(2, rawValue(d.type))
        .bind(3, rawValue(d.key.source))
        .bind(4, d.key.accountId)
        .bind(5, d.key.primaryId)
        .bind(6, d.key.threadId)
        .bind(7, d.key.stableString())
        .bind(8, PersistenceController::encodeDate(d.timestamp))
        .bind(9, encodeOptionalDate(d.snoozeUntil))
        .bind(10, d.reminderId)
        .bind(11, d.signalTitle)
        .bind(12, d.signalSnippet)
        .bind(13, PersistenceController::encodeStringList(d.participants))
        .run();
    return db.lastInsertRowId();
}

// The runs of characters that make up the stable string of a key, in order.
class StableParts
{
public:
    explicit StableParts(const DecisionKey& key) : m_raw(rawValue(key.source))
    {
        add(m_raw);
        add(kColon);
        add(key.accountId);
        add(kColon);
        add(key.primaryId);
        if (key.threadId) {
            add(kColon);
            add(*key.threadId);
        }
    }

    qsizetype size() const { return m_size; }
    auto begin() const { return m_parts.begin(); }
    auto end() const { return m_parts.begin() + m_count; }

private:
    static constexpr QStringView kColon = u":";

    void add(QStringView part)
    {
        m_parts[m_count++] = part;
        m_size += part.size();
    }

    QString m_raw;
    std::array<QStringView, 7> m_parts;
    size_t m_count = 0;
    qsizetype m_size = 0;
};

} // namespace

size_t DecisionLedger::stableHash(const DecisionKey& key)
{
    // FNV-1a over the characters, so keys whose parts split one text differently hash alike.
    quint64 hash = 14695981039346656037ULL;
    for (QStringView part : StableParts(key)) {
        for (QChar c : part)
            hash = (hash ^ c.unicode()) * 1099511628211ULL;
    }
    return size_t(hash);
}

bool DecisionLedger::sameStableString(const DecisionKey& a, const DecisionKey& b)
{
    if (a.source == b.source && a.accountId == b.accountId && a.primaryId == b.primaryId &&
        a.threadId == b.threadId)
        return true;
    const StableParts x(a);
    const StableParts y(b);
    if (x.size() != y.size())
        return false;
    // Walk both texts run by run; a colon may sit inside a part of one key and between parts
    // of the other.
    auto i = x.begin();
    auto j = y.begin();
    qsizetype p = 0;
    qsizetype q = 0;
    while (i != x.end() && j != y.end()) {
        const qsizetype n = std::min(i->size() - p, j->size() - q);
        if (i->sliced(p, n) != j->sliced(q, n))
            return false;
        p += n;
        q += n;
        if (p == i->size()) {
            ++i;
            p = 0;
        }
        if (q == j->size()) {
            ++j;
            q = 0;
        }
    }
    return true;
}

DecisionLedger::DecisionLedger(PersistenceController& persistence, const Clock& clock)
    : m_persistence(persistence), m_clock(clock)
{}

void DecisionLedger::loadCache()
{
    try {
        SqliteStatement counter =
            m_persistence.database().prepare(QStringLiteral("SELECT count(*) FROM DecisionEntity"));
        counter.step();
        m_cache.reserve(m_cache.size() + size_t(counter.integer(0)));
        SqliteStatement rows = m_persistence.database().prepare(QStringLiteral(
            "SELECT rowid, decisionId, decisionType, keySource, keyAccountId, keyPrimaryId,"
            " keyThreadId, timestamp, snoozeUntil, reminderId, signalTitle, signalSnippet,"
            " participants FROM DecisionEntity ORDER BY rowid"));
        RowReader reader;
        while (rows.step()) {
            auto decision = reader.read(rows);
            if (!decision)
                continue;
            const qint64 rowId = rows.integer(0);
            const auto it = m_cache.find(decision->key);
            if (it == m_cache.end()) {
                m_cache.insert(Entry{std::move(*decision), {rowId}});
                continue;
            }
            // Of the rows sharing a key the newest decision stands, the later row on a tie, so
            // the outcome never depends on the order the rows were written in.
            if (decision->timestamp >= it->decision.timestamp)
                it->decision = std::move(*decision);
            if (!it->rowIds.contains(rowId))
                it->rowIds.append(rowId);
        }
    } catch (const SqliteError& e) {
        log::error(kComponent,
                   QStringLiteral("Failed to load cache: ") + QString::fromUtf8(e.what()));
        m_cacheLoaded = true;
        return;
    }
    m_cacheLoaded = true;
    log::info(kComponent, QStringLiteral("Loaded %1 decisions from Core Data").arg(m_cache.size()));
}

void DecisionLedger::reload()
{
    m_cache.clear();
    m_cacheLoaded = false;
    loadCache();
}

bool DecisionLedger::apply(const Decision& decision)
{
    const bool stored = persist(decision, entryFor(decision));
    log::info(kComponent, QStringLiteral("Applied %1 to %2")
                              .arg(rawValue(decision.type), decision.key.stableString()));
    return stored;
}

// Sets or replaces the cached decision of its key.
const DecisionLedger::Entry& DecisionLedger::entryFor(const Decision& decision)
{
    const auto it = m_cache.find(decision.key);
    if (it == m_cache.end())
        return *m_cache.insert(Entry{decision, {}}).first;
    it->decision = decision;
    return *it;
}

bool DecisionLedger::persist(const Decision& decision, const Entry& entry)
{
    try {
        SqliteDatabase& db = m_persistence.database();
        // Delete and insert commit together, so a failure never leaves the key without a row.
        SqliteTransaction transaction(db);
        deleteRows(db, decision.key.stableString(), entry.rowIds);
        const qint64 rowId = insertRow(db, decision);
        transaction.commit();
        entry.rowIds = {rowId};
        return true;
    } catch (const SqliteError& e) {
        log::error(kComponent,
                   QStringLiteral("Failed to persist decision: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

bool DecisionLedger::remove(const DecisionKey& key)
{
    QVarLengthArray<qint64, 1> rowIds;
    if (const auto it = m_cache.find(key); it != m_cache.end()) {
        rowIds = it->rowIds;
        m_cache.erase(it);
    }
    try {
        SqliteDatabase& db = m_persistence.database();
        SqliteTransaction transaction(db);
        deleteRows(db, key.stableString(), rowIds);
        transaction.commit();
        return true;
    } catch (const SqliteError& e) {
        log::error(kComponent,
                   QStringLiteral("Failed to remove decision: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

std::optional<Decision> DecisionLedger::decision(const DecisionKey& key)
{
    if (!m_cacheLoaded)
        loadCache();
    const auto it = m_cache.find(key);
    if (it == m_cache.end())
        return std::nullopt;
    return it->decision;
}

QList<Decision> DecisionLedger::decisions(const QDateTime& since)
{
    if (!m_cacheLoaded)
        loadCache();
    // Sorting pointers keeps the large records from being moved around.
    std::vector<const Decision*> matching;
    for (const Entry& entry : m_cache) {
        if (entry.decision.timestamp >= since)
            matching.push_back(&entry.decision);
    }
    std::sort(matching.begin(), matching.end(),
              [](const Decision* a, const Decision* b) { return a->timestamp > b->timestamp; });
    QList<Decision> result;
    result.reserve(qsizetype(matching.size()));
    for (const Decision* d : matching)
        result.append(*d);
    return result;
}

void DecisionLedger::reopen(const DecisionKey& key)
{
    const auto existing = decision(key);
    if (!existing) {
        log::info(kComponent,
                  QStringLiteral("Cannot reopen - no existing decision for ") + key.stableString());
        return;
    }
    Decision reopened;
    reopened.id = QUuid::createUuid();
    reopened.key = key;
    reopened.type = DecisionType::reopened;
    reopened.timestamp = m_clock.now();
    reopened.signalTitle = existing->signalTitle;
    reopened.signalSnippet = existing->signalSnippet;
    reopened.participants = existing->participants;
    apply(reopened);
    log::info(kComponent,
              QStringLiteral("Reopened %1 - item can now resurface").arg(key.stableString()));
}

void DecisionLedger::clearExpiredSnoozes()
{
    const QDateTime now = m_clock.now();
    if (!m_cacheLoaded)
        loadCache();
    QList<DecisionKey> expired;
    for (const Entry& entry : m_cache) {
        const Decision& d = entry.decision;
        if (d.type == DecisionType::snoozed && d.snoozeUntil && *d.snoozeUntil <= now)
            expired.append(d.key);
    }
    for (const DecisionKey& key : expired)
        remove(key);
    if (!expired.isEmpty())
        log::info(kComponent, QStringLiteral("Cleared %1 expired snoozes").arg(expired.size()));
}

} // namespace ovra
