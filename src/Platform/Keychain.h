#pragma once

#include "Error.h"

#include <QByteArray>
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
/// Implementations are safe to call from any thread. On the GUI thread a call may turn the event
/// loop while it waits, so timers and replies (not user input) can be handled before it returns.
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
};

} // namespace ovra
