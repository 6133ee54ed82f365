#pragma once

// Makes a SQLite store fail under the code that uses it, as a damaged or locked file would:
// a statement reading the named table is refused when it is prepared (SQLITE_AUTH), so the
// code's own prepare() throws SqliteError.
//
//   StoreFault fault(server.server().database(), "auth_refresh_tokens");
//   ... every request that reads the table now meets a failing store, until `fault` is gone
//   StoreFault once(db, "auth_refresh_tokens", StoreFault::When::FirstReadAfterCommit);
//   ... reads pass until a write commits; the first read after it fails, the later ones pass

#include <QString>

struct sqlite3;

namespace ovra {
class SqliteDatabase;
}

namespace ovra::test {

class StoreFault
{
public:
    enum class When
    {
        EveryRead,
        /// Only the first read of the table after the next committed write.
        FirstReadAfterCommit
    };

    StoreFault(SqliteDatabase& db, QString table, When when = When::EveryRead);
    ~StoreFault();
    StoreFault(const StoreFault&) = delete;
    StoreFault& operator=(const StoreFault&) = delete;

    /// Statements refused so far.
    int refused() const { return m_refused; }

private:
    static int authorize(void* self, int action, const char* table, const char*, const char*,
                         const char*);
    static int committed(void* self);

    sqlite3* m_db;
    QString m_table;
    When m_when;
    bool m_armed;
    int m_refused = 0;
};

} // namespace ovra::test
