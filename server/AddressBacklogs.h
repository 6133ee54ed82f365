#pragma once

#include <QHash>
#include <QString>
#include <memory>

namespace ovra::server {

class AddressBacklog;

/// The backlog of each client address with peers, shared by those peers: it lives as long as
/// one of them holds it, and is forgotten with the last.
class AddressBacklogs : public std::enable_shared_from_this<AddressBacklogs>
{
public:
    explicit AddressBacklogs(qint64 budget) : m_budget(budget) {}

    std::shared_ptr<AddressBacklog> of(const QString& address);

private:
    qint64 m_budget;
    QHash<QString, std::weak_ptr<AddressBacklog>> m_backlogs;
};

} // namespace ovra::server
