#pragma once

#include <QString>

namespace ovra {

/// How a source's last sync went.
class SyncStatus
{
public:
    enum class Kind
    {
        ok,
        needsReauth,
        disabled,
        syncing,
        neverSynced,
        error,
    };

    SyncStatus() = default;
    static SyncStatus ok() { return SyncStatus(Kind::ok); }
    static SyncStatus needsReauth() { return SyncStatus(Kind::needsReauth); }
    static SyncStatus disabled() { return SyncStatus(Kind::disabled); }
    static SyncStatus syncing() { return SyncStatus(Kind::syncing); }
    static SyncStatus neverSynced() { return SyncStatus(Kind::neverSynced); }
    static SyncStatus error(const QString& message) { return SyncStatus(Kind::error, message); }

    Kind kind() const { return m_kind; }
    /// The message of an error status; empty for the others.
    QString message() const { return m_message; }

    /// User-facing text: "OK", "Syncing...", "Error: <message>", ...
    QString description() const;
    /// Plain form for log lines: the case name, or `error("<message>")`.
    QString debugText() const;

    friend bool operator==(const SyncStatus& a, const SyncStatus& b)
    {
        return a.m_kind == b.m_kind && a.m_message == b.m_message;
    }

private:
    explicit SyncStatus(Kind kind, QString message = {})
        : m_kind(kind), m_message(std::move(message))
    {}

    Kind m_kind = Kind::neverSynced;
    QString m_message;
};

} // namespace ovra
