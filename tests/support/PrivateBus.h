#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace ovra::test {

/// A session bus of its own, as each login has: a new id, and unique names given from the start.
class PrivateBus
{
public:
    PrivateBus() = default;
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;
    ~PrivateBus();

    /// Starts the bus; true once it takes connections at `address`.
    bool start();

    QString address;

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
};

} // namespace ovra::test
