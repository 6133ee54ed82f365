#pragma once

#include <QString>
#include <exception>
#include <stdexcept>

namespace ovra {

/// What sort of failure an error is, so a boundary can map any of ours to a status without
/// knowing its type.
enum class ErrorKind
{
    /// No usable answer from a peer: offline, refused, reset.
    Network,
    /// A peer or a wait did not answer in time.
    Timeout,
    /// Credentials missing, refused or expired; retrying as is will not help.
    Auth,
    /// Data that cannot be read: a record, a reply, a file.
    Decode,
    /// A local store (database, file, secret store) failed.
    Storage,
    /// A request we should not have made: bad input, nothing configured.
    Invalid,
    /// The work was called off.
    Cancelled,
    /// Anything else, including exceptions that are not ours.
    Internal,
};

/// The base of every error type of ours. what() is the error's own text.
class Error : public std::runtime_error
{
public:
    Error(ErrorKind kind, const QString& message);

    ErrorKind errorKind() const noexcept { return m_kind; }

private:
    ErrorKind m_kind;
};

/// "network", "timeout", "auth", ...
QString errorKindName(ErrorKind kind);

/// The kind of `error`: its own for ours, Internal for any other exception.
ErrorKind errorKindOf(const std::exception_ptr& error);

/// "<kind>: <what>" for log lines (our errors' texts carry no secrets).
QString describeError(const std::exception_ptr& error);

} // namespace ovra
