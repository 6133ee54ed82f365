#pragma once

#include <QProcess>
#include <QProcessEnvironment>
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

    /// Starts the bus, in `environment`: what services it starts inherit; true once it takes
    /// connections at `address`.
    bool start(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

    QString address;

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
};

} // namespace ovra::test
