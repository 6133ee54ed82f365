#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace ovra {

/// Where the back-end client keeps its signed-in session between runs. The key and the bytes
/// are the client's own; a storage treats both as opaque. Failures throw. Writes are awaited:
/// they may wait for the store, and nothing else runs inside them.
class SessionStorage
{
public:
    virtual ~SessionStorage() = default;
    /// Stores `data` under `key`, replacing any earlier value.
    virtual QCoro::Task<> save(QString key, QByteArray data) = 0;
    /// The stored bytes, or nullopt when there are none.
    virtual std::optional<QByteArray> load(const QString& key) = 0;
    /// load(), awaited: it suspends only the caller while the store answers.
    virtual QCoro::Task<std::optional<QByteArray>> loadAsync(QString key) = 0;
    /// Removes the value; a missing one is not an error.
    virtual QCoro::Task<> remove(QString key) = 0;
};

} // namespace ovra
