#include "ItemRepository.h"

#include "Clock.h"
#include "Json.h"
#include "Log.h"
#include "PersistenceController.h"
#include "Sqlite.h"

#include <QUuid>

namespace ovra {

namespace {

std::optional<QDateTime> optionalDate(const SqliteStatement& row, int column)
{
    if (row.isNull(column))
        return std::nullopt;
    return PersistenceController::decodeDate(row.integer(column));
}

std::optional<QUrl> optionalUrl(const SqliteStatement& row, int column)
{
    const auto text = row.optionalText(column);
    if (!text)
        return std::nullopt;
    QUrl url(*text, QUrl::StrictMode);
    return url.isValid() && !url.isEmpty() ? std::optional<QUrl>(url) : std::nullopt;
}

} // namespace

ItemRepository::ItemRepository(PersistenceController& persistence, const Clock& clock)
    : m_persistence(persistence), m_clock(clock)
{}

// Rows are never skipped: every absent value reads as its default.
QList<UnifiedItem> ItemRepository::fetchAllItems() const
{
    QList<UnifiedItem> items;
    try {
        SqliteStatement rows = m_persistence.database().prepare(QStringLiteral(
            "SELECT id, source, title, snippet, timestamp, participants, threadId, url,"
            " isDirectMention, isDM, deadlineDate, meetingDate, requiresResponse"
            " FROM CachedItem ORDER BY timestamp DESC"));
        while (rows.step()) {
            UnifiedItem item;
            item.id = rows.optionalText(0).value_or(json::uuidString(QUuid::createUuid()));
            item.source = itemSourceFromRawValue(rows.text(1)).value_or(ItemSource::gmail);
            item.title = rows.text(2);
            item.snippet = rows.optionalText(3);
            item.timestamp = optionalDate(rows, 4).value_or(m_clock.now());
            item.participants = PersistenceController::decodeStringList(rows.optionalText(5));
            item.threadId = rows.optionalText(6);
            item.url = optionalUrl(rows, 7);
            item.isDirectMention = rows.integer(8) != 0;
            item.isDM = rows.integer(9) != 0;
            item.deadlineDate = optionalDate(rows, 10);
            item.meetingDate = optionalDate(rows, 11);
            item.requiresResponse = rows.integer(12) != 0;
            items.append(item);
        }
    } catch (const SqliteError& e) {
        log::error(QStringLiteral("ItemRepository"),
                   QStringLiteral("Failed to fetch items: ") + QString::fromUtf8(e.what()));
        return {};
    }
    return items;
}

} // namespace ovra
