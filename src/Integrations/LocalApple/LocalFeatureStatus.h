#pragma once

#include <QString>

namespace ovra {

/// The state of a feature that reads another application's database, as its panel shows it.
/// Each feature words the states in its own status type.
class LocalFeatureStatus
{
public:
    enum class Kind
    {
        error,
        disabled,
        pendingConsent,
        noAccess,
        schemaChanged,
        ready,
        syncing,
    };

    LocalFeatureStatus() = default;
    LocalFeatureStatus(Kind kind, QString message = {})
        : m_kind(kind), m_message(std::move(message))
    {}

    Kind kind() const { return m_kind; }
    /// The message of an error; empty for the other states.
    QString message() const { return m_message; }
    /// The name of the state for log lines and view models ("noAccess").
    QString name() const;

    friend bool operator==(const LocalFeatureStatus& a, const LocalFeatureStatus& b)
    {
        return a.m_kind == b.m_kind && a.m_message == b.m_message;
    }

private:
    Kind m_kind = Kind::disabled;
    QString m_message;
};

} // namespace ovra
