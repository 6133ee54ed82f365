#include "MessagesRead.h"

#include "LocalDatabaseFile.h"
#include "Log.h"
#include "Sqlite.h"

#include <QtConcurrent/QtConcurrentRun>

namespace ovra {
namespace {

constexpr int kRecentHours = 48;
constexpr int kRecentLimit = 200;

template <typename Read>
MessagesRead readNow(const QString& path, const Clock& clock,
                     const MessagesDBReader::NameLookup& names, Read read)
{
    MessagesDBReader reader(path, clock, names);
    MessagesRead result{reader.openConnection(), {}, {}};
    if (result.status.kind() != LocalFeatureStatus::Kind::ready)
        return result;
    try {
        read(reader, result);
    } catch (const SqliteError& e) {
        log::warning(QStringLiteral("MessagesDB"),
                     QStringLiteral("Read failed: ") + QString::fromUtf8(e.what()));
        // A lock or damage met while reading is told as such; any other failure is the query's.
        const bool general = localDatabase::openFailure(e) == localDatabase::OpenFailure::noAccess;
        return {general ? MessagesFeatureStatus(LocalFeatureStatus::Kind::error,
                                                kMessagesReadFailedText)
                        : MessagesDBReader::failureStatus(e),
                {},
                {}};
    }
    return result;
}

} // namespace

QFuture<MessagesRead> readMessagesBatch(const QString& path, const Clock& clock,
                                        const MessagesDBReader::NameLookup& names,
                                        std::optional<qint64> sinceRowId, int limit)
{
    return QtConcurrent::run([path, &clock, names, sinceRowId, limit] {
        return readNow(path, clock, names, [&](MessagesDBReader& reader, MessagesRead& result) {
            if (limit > 0)
                result.batch = reader.fetchMessages(sinceRowId, limit);
        });
    });
}

QFuture<MessagesRead> readRecentMessages(const QString& path, const Clock& clock,
                                         const MessagesDBReader::NameLookup& names)
{
    return QtConcurrent::run([path, &clock, names] {
        return readNow(path, clock, names, [](MessagesDBReader& reader, MessagesRead& result) {
            result.recent = reader.fetchRecentMessages(kRecentHours, kRecentLimit);
        });
    });
}

} // namespace ovra
