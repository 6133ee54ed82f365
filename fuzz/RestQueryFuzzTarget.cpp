#include "FuzzTarget.h"

#include "AuthService.h"
#include "Clock.h"
#include "RestError.h"
#include "RestQuery.h"
#include "RestService.h"
#include "Sqlite.h"
#include "TableSchema.h"

namespace ovra::fuzz {
namespace {

using namespace ovra::server;

constexpr auto kUserId = "0f8fad5b-d9cb-469f-a165-70867728950e";

// One in-memory back end for the whole run, emptied after every input so each input starts
// from the same state.
struct Backend
{
    SqliteDatabase db{QStringLiteral(":memory:")};
    ManualClock clock{QDateTime::fromSecsSinceEpoch(1'790'000'000, Qt::UTC), QTimeZone::utc()};
    // A small bound on what one write holds: a few rows fit, and a short input of dense JSON
    // passes it, so that inputs reach both the writes and their refusal.
    RestService rest{db, clock, 16 << 10};

    Backend()
    {
        AuthService::createTables(db);
        AuthService::upgradeTables(db);
        for (const TableDef& table : TableSchema::tables())
            db.exec(table.createSql());
    }

    void clear()
    {
        for (const TableDef& table : TableSchema::tables())
            db.exec(QStringLiteral("DELETE FROM \"%1\"").arg(table.name));
    }
};

QByteArrayView takeLine(QByteArrayView& input)
{
    const qsizetype end = input.indexOf('\n');
    const QByteArrayView line = input.first(end < 0 ? input.size() : end);
    input = end < 0 ? QByteArrayView() : input.sliced(end + 1);
    return line;
}

// One request: "METHOD table?query", the Prefer header, the body, a line each.
void request(Backend& backend, QByteArrayView& input)
{
    const QByteArrayView requestLine = takeLine(input);
    const QByteArrayView prefer = takeLine(input);
    const QByteArray body = takeLine(input).toByteArray();
    const qsizetype space = requestLine.indexOf(' ');
    const QByteArray method = requestLine.first(std::max<qsizetype>(space, 0)).toByteArray();
    const QString target = QString::fromUtf8(requestLine.sliced(space + 1));
    const qsizetype question = target.indexOf(u'?');
    const QString table = question < 0 ? target : target.left(question);
    const QUrlQuery query(question < 0 ? QString() : target.mid(question + 1));

    Prefer::parse(prefer.toByteArray());
    if (const TableDef* def = TableSchema::find(table)) {
        try {
            RestQuery::parse(*def, query);
        } catch (const RestError& e) {
            require(e.status >= 400 && e.status < 500, "a bad query is the client's error");
        }
    }
    Caller caller;
    caller.userId = QString::fromLatin1(kUserId);
    try {
        const ApiResponse answer = backend.rest.handle(method, table, query, prefer.toByteArray(),
                                                       body, caller, prefer.contains("single"));
        require(answer.status >= 200 && answer.status < 500, "a request gets no server error");
    } catch (const SqliteError&) {
        // The server answers 500 "internal database error".
    }
}

} // namespace

// Input: up to eight requests to /rest/v1/<table> as a client sends them, one after the other
// against the same tables.
void fuzzRestQuery(QByteArrayView input)
{
    static Backend backend;
    for (int i = 0; i < 8 && !input.isEmpty(); ++i)
        request(backend, input);
    backend.clear();
}

} // namespace ovra::fuzz
