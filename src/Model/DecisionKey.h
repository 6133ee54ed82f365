#pragma once

#include "SignalSource.h"

#include <QJsonObject>
#include <QString>
#include <optional>

namespace ovra {

/// The lasting identity of an item; its stable string names the item everywhere
/// (ledger, `Signal::id()`, focus items).
struct DecisionKey
{
    SignalSource source = SignalSource::gmail;
    QString accountId;
    QString primaryId;
    std::optional<QString> threadId;

    /// "source:accountId:primaryId[:threadId]", parts joined as they are (no escaping).
    QString stableString() const;

    QJsonObject toJson() const;
    /// Throws DecodeError when a required key is missing/null or "source" is unknown.
    static DecisionKey fromJson(const QJsonObject& object);

    /// Keys are equal exactly when their stable strings are.
    friend bool operator==(const DecisionKey& a, const DecisionKey& b)
    {
        return a.stableString() == b.stableString();
    }
};

size_t qHash(const DecisionKey& key, size_t seed = 0);

} // namespace ovra
