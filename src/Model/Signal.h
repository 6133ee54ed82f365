#pragma once

#include "DecisionKey.h"
#include "SignalSource.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QUrl>
#include <optional>
#include <vector>

namespace ovra {

struct UnifiedItem;

/// One item from a source: what the engine gathers, filters, scores and the caches store.
struct Signal
{
    DecisionKey key;
    SignalSource source = SignalSource::gmail;
    QString title;
    std::optional<QString> snippet;
    QDateTime timestamp;
    QStringList participants;
    std::optional<QUrl> url;
    std::optional<QDateTime> meetingDate;
    std::optional<QDateTime> deadlineDate;
    bool isDirectMention = false;
    bool isDM = false;
    bool requiresResponse = false;
    bool isPromotional = false;
    bool isBulk = false;
    bool hasListUnsubscribe = false;
    std::optional<QString> senderDomain;
    QString sourceId;
    std::optional<QString> sourceThreadId;
    std::optional<QString> accountId;
    std::optional<QString> accountEmail;

    /// The key's stable string.
    QString id() const { return key.stableString(); }

    /// The older item record as a signal; its key is the one the ledger files that item under.
    static Signal fromLegacyItem(const UnifiedItem& item);

    /// Field names as keys, absent optionals left out, dates as seconds since 2001-01-01.
    QJsonObject toJson() const;
    /// Throws DecodeError on a missing/null required field, a wrong type or an unknown source.
    static Signal fromJson(const QJsonObject& object);
    static QJsonArray listToJson(const QList<Signal>& signalList);
    /// One bad element fails the whole array.
    static QList<Signal> listFromJson(const QJsonArray& array);
    /// The parts in order as one list, sized once. A lone part is handed on as it is; a part
    /// held only here is moved, one its source still shares is copied.
    static QList<Signal> joined(std::vector<QList<Signal>> parts);

    friend bool operator==(const Signal& a, const Signal& b);
};

size_t qHash(const Signal& signal, size_t seed = 0);

} // namespace ovra
