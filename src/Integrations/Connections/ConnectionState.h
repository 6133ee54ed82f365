#pragma once

#include <QString>

namespace ovra {

/// Where a provider's connections stand, as the screens show it.
struct ConnectionState
{
    enum class Kind
    {
        disconnected,
        connecting,
        /// `count` rows were loaded (at least one).
        connected,
        /// `message` says why the last connect failed.
        error,
    };

    Kind kind = Kind::disconnected;
    qsizetype count = 0;
    QString message;

    static ConnectionState disconnected() { return {}; }
    static ConnectionState connecting() { return {Kind::connecting, 0, {}}; }
    static ConnectionState connected(qsizetype count) { return {Kind::connected, count, {}}; }
    static ConnectionState error(const QString& message) { return {Kind::error, 0, message}; }

    friend bool operator==(const ConnectionState&, const ConnectionState&) = default;
};

} // namespace ovra
