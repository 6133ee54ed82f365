#pragma once

#include "Signal.h"

#include <QDateTime>
#include <QString>

namespace ovra::test {

inline QDateTime utc(const char* iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs);
}

/// A bare signal of `source` with a key of its own; tests set the fields a rule looks at.
inline Signal signalOf(SignalSource source, const QString& id = QStringLiteral("m1"),
                       const QString& account = QStringLiteral("acct"))
{
    Signal s;
    s.key = {source, account, id, std::nullopt};
    s.source = source;
    s.title = QStringLiteral("Status");
    s.timestamp = utc("2025-03-14T09:00:00Z");
    s.sourceId = id;
    s.accountId = account;
    return s;
}

} // namespace ovra::test
