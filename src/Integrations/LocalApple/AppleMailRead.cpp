#include "AppleMailRead.h"

#include "LocalDatabaseFile.h"
#include "Log.h"
#include "Sqlite.h"

#include <QtConcurrent/QtConcurrentRun>

namespace ovra {
namespace {

constexpr int kHours = 48;

AppleMailRead readNow(const QString& path, const Clock& clock,
                      const AppleMailDBReader::NameLookup& names, int limit)
{
    AppleMailDBReader reader(path, clock, names);
    AppleMailRead read{reader.openConnection(), {}, std::nullopt};
    if (read.status.kind() != LocalFeatureStatus::Kind::ready || limit == 0)
        return read;
    try {
        read.messages = reader.fetchActionableMessages(kHours, limit);
        read.maxRowId = reader.maxRowId();
    } catch (const SqliteError& e) {
        log::warning(QStringLiteral("AppleMailDB"),
                     QStringLiteral("Read failed: ") + QString::fromUtf8(e.what()));
        // A lock or damage met while reading is told as such; any other failure is the query's.
        const bool general = localDatabase::openFailure(e) == localDatabase::OpenFailure::noAccess;
        return {general
                    ? AppleMailFeatureStatus(LocalFeatureStatus::Kind::error, kMailReadFailedText)
                    : AppleMailDBReader::failureStatus(e),
                {},
                std::nullopt};
    }
    return read;
}

} // namespace

QFuture<AppleMailRead> readAppleMail(const QString& envelopePath, const Clock& clock,
                                     const AppleMailDBReader::NameLookup& names, int limit)
{
    return QtConcurrent::run(
        [path = envelopePath, &clock, names, limit] { return readNow(path, clock, names, limit); });
}

} // namespace ovra
