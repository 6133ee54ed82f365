#include "StoreFault.h"

#include "Sqlite.h"

#include <sqlite3.h>

namespace ovra::test {

StoreFault::StoreFault(SqliteDatabase& db, QString table, When when)
    : m_db(db.handle()), m_table(std::move(table)), m_when(when), m_armed(when == When::EveryRead)
{
    sqlite3_set_authorizer(m_db, &StoreFault::authorize, this);
    sqlite3_commit_hook(m_db, &StoreFault::committed, this);
}

StoreFault::~StoreFault()
{
    sqlite3_set_authorizer(m_db, nullptr, nullptr);
    sqlite3_commit_hook(m_db, nullptr, nullptr);
}

int StoreFault::authorize(void* self, int action, const char* table, const char*, const char*,
                          const char*)
{
    auto* fault = static_cast<StoreFault*>(self);
    if (action != SQLITE_READ || !fault->m_armed || fault->m_table != QLatin1String(table))
        return SQLITE_OK;
    ++fault->m_refused;
    // One refusal fails the whole statement; a one-time fault is spent by it.
    if (fault->m_when == When::FirstReadAfterCommit)
        fault->m_armed = false;
    return SQLITE_DENY;
}

int StoreFault::committed(void* self)
{
    auto* fault = static_cast<StoreFault*>(self);
    if (fault->m_when == When::FirstReadAfterCommit && fault->m_refused == 0)
        fault->m_armed = true;
    return 0;
}

} // namespace ovra::test
