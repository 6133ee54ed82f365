#pragma once

#include "TableSchema.h"

namespace ovra {
class SqliteStatement;
}

namespace ovra::server {

/// What a row takes in memory once RowCodec::row has read it, told from its stored text before
/// it is parsed: JSON columns take many times the text they are stored as.
namespace RowFootprint {

/// The bytes RowCodec::row(table, statement, first) would hold, and what a write keeps beside
/// the row: never below what it takes, mostly up to twice that (more for text outside ASCII).
qint64 of(const TableDef& table, const SqliteStatement& statement, int first);

} // namespace RowFootprint
} // namespace ovra::server
