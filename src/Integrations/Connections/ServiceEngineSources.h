#pragma once

#include "AccountSourceFactory.h"
#include "CachedAccountSource.h"
#include "ConnectionManager.h"
#include "ServiceAccount.h"

#include <functional>

namespace ovra {

/// One connected service's accounts and sources as the engine's step sees them: one source per
/// row in the manager's order, named in health keys by the id `describe` gives it.
template <typename Record> class ServiceEngineSources : public AccountSourceFactory
{
public:
    /// The records of the manager's last load.
    using Records = std::function<QList<Record>()>;
    /// What the engine sees of a record.
    using Describe = std::function<SourceAccount(const Record&)>;
    /// A new source of a record.
    using MakeSource = std::function<std::shared_ptr<CachedAccountSource>(const Record&)>;

    ServiceEngineSources(ConnectionManager& connections, Records records, Describe describe,
                         MakeSource make)
        : m_connections(connections), m_records(std::move(records)),
          m_describe(std::move(describe)), m_make(std::move(make))
    {}

    QCoro::Task<> ready() override { return m_connections.firstLoad(); }

    QList<SourceAccount> accounts() const override
    {
        QList<SourceAccount> list;
        for (const Record& record : m_records())
            list.append(m_describe(record));
        return list;
    }

    /// A new source with its stored cache loaded; null when the account is gone.
    std::shared_ptr<SignalSourceProtocol> makeSource(const SourceAccount& account) override
    {
        for (const Record& connected : m_records()) {
            if (m_describe(connected).id != account.id)
                continue;
            std::shared_ptr<CachedAccountSource> source = m_make(connected);
            source->loadCache();
            return source;
        }
        return nullptr;
    }

    /// An account known by its service user: named by the user's id, name and e-mail.
    static SourceAccount describeUser(const ServiceAccount& account)
    {
        SourceAccount entry;
        entry.id = account.serviceUserId;
        entry.name = account.serviceUserName;
        entry.email = account.serviceUserEmail;
        entry.lastSyncAt = account.lastSyncAt;
        return entry;
    }

private:
    ConnectionManager& m_connections;
    Records m_records;
    Describe m_describe;
    MakeSource m_make;
};

} // namespace ovra
