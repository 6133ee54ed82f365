#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

namespace ovra::server {

/// The literal text of the numbers in a table request's body, for the int8 columns that a
/// number parsed as a double would round (beyond 2^53).
namespace JsonNumberText {

/// Per row (the body object, or each object of the body array, in order): member name ->
/// number literal as sent. Members that are no number are left out; a malformed body gives
/// what was read up to the fault.
QList<QHash<QString, QByteArray>> ofRows(const QByteArray& body);

} // namespace JsonNumberText
} // namespace ovra::server
