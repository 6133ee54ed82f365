#pragma once

#include "Error.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <optional>
#include <stdexcept>

namespace ovra {

/// The secret store could not be reached or refused an operation. The message never carries
/// the secret itself.
class KeychainError : public Error
{
public:
    explicit KeychainError(const QString& message);
};

/// Secrets by service and account ("com.ovra.imap", "imap:<id>:password") -> bytes.
/// Implementations are safe to call from any thread. On the GUI thread a plain call may turn the
/// event loop while it waits, so timers and replies (not user input) can be handled before it
/// returns: code that must not be entered by other work halfway (a sign-out's wipe, an account
/// write) awaits the `...Async` forms instead, which suspend only the caller and resume it on its
/// own thread. Both forms reach the store in the order they were made.
class Keychain
{
public:
    virtual ~Keychain() = default;

    /// Stores `data` under service and account, replacing the item that is there. Throws
    /// KeychainError.
    virtual void save(const QString& service, const QString& account, const QByteArray& data) = 0;
    /// The stored bytes, or nullopt when there is no such item. Throws KeychainError when the
    /// store cannot be read.
    virtual std::optional<QByteArray> load(const QString& service, const QString& account) = 0;
    /// Deletes the item; a missing item is not an error. Throws KeychainError.
    virtual void remove(const QString& service, const QString& account) = 0;
    /// Deletes every item of `service` and nothing else. Throws KeychainError.
    virtual void removeAll(const QString& service) = 0;

    /// The calls above as tasks: same results, same KeychainError. By default they make the plain
    /// calls, for a store that answers at once (memory); a store that can wait overrides them.
    virtual QCoro::Task<> saveAsync(QString service, QString account, QByteArray data);
    virtual QCoro::Task<std::optional<QByteArray>> loadAsync(QString service, QString account);
    virtual QCoro::Task<> removeAsync(QString service, QString account);
    virtual QCoro::Task<> removeAllAsync(QString service);
};

} // namespace ovra
