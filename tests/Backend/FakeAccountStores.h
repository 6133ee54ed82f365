#pragma once

// In-memory Google and Slack account stores, standing in for the integrations' own.

#include "GoogleAccountStore.h"
#include "SlackWorkspaceStore.h"

#include <QHash>
#include <algorithm>

namespace ovra::test {

class FakeGoogleStore : public GoogleAccountStore
{
public:
    QList<GoogleAccount> accounts;
    QHash<QUuid, OAuthTokens> tokens;

    QList<GoogleAccount> googleAccounts() const override { return accounts; }
    std::optional<GoogleAccount> account(const QString& providerUserId) const override
    {
        for (const GoogleAccount& a : accounts) {
            if (a.providerUserId == providerUserId)
                return a;
        }
        return std::nullopt;
    }
    QCoro::Task<GoogleAccount> addOrUpdateAccount(QString providerUserId,
                                                  std::optional<QString> email,
                                                  std::optional<QString> displayName,
                                                  OAuthTokens set) override
    {
        for (GoogleAccount& a : accounts) {
            if (a.providerUserId == providerUserId) {
                a.email = email;
                a.displayName = displayName;
                tokens.insert(a.id, set);
                co_return GoogleAccount(a); // a copy: co_return moves from a non-const lvalue
            }
        }
        const GoogleAccount created{QUuid::createUuid(), providerUserId, email, displayName, true};
        accounts.append(created);
        tokens.insert(created.id, set);
        co_return created;
    }
    QCoro::Task<> removeAccount(QUuid id) override
    {
        accounts.removeIf([&](const GoogleAccount& a) { return a.id == id; });
        tokens.remove(id);
        co_return;
    }
    QCoro::Task<bool> removeAllLocalAccounts() override
    {
        accounts.clear();
        tokens.clear();
        co_return true;
    }
    std::optional<OAuthTokens> loadTokens(const QUuid& accountId) const override
    {
        const auto it = tokens.find(accountId);
        return it == tokens.end() ? std::nullopt : std::optional(*it);
    }
};

class FakeSlackStore : public SlackWorkspaceStore
{
public:
    QList<SlackWorkspace> workspaces;
    QHash<QUuid, SlackWorkspaceTokens> tokenItems;
    /// deleteAll() keeps everything, as over a secret store that refuses the removal.
    bool refusesDeleteAll = false;

    QList<SlackWorkspace> loadWorkspaces() const override { return workspaces; }
    std::optional<SlackWorkspace> workspace(const QString& teamId) const override
    {
        for (const SlackWorkspace& w : workspaces) {
            if (w.teamId == teamId)
                return w;
        }
        return std::nullopt;
    }
    QCoro::Task<bool> saveWorkspace(SlackWorkspace workspace) override
    {
        for (SlackWorkspace& w : workspaces) {
            if (w.id == workspace.id) {
                w = workspace;
                co_return true;
            }
        }
        workspaces.append(workspace);
        co_return true;
    }
    QCoro::Task<bool> saveTokens(SlackWorkspaceTokens t) override
    {
        tokenItems.insert(t.workspaceId, t);
        co_return true;
    }
    std::optional<SlackWorkspaceTokens> tokens(const QUuid& workspaceId) const override
    {
        const auto it = tokenItems.find(workspaceId);
        return it == tokenItems.end() ? std::nullopt : std::optional(*it);
    }
    QCoro::Task<bool> deleteWorkspace(QUuid id) override
    {
        workspaces.removeIf([&](const SlackWorkspace& w) { return w.id == id; });
        tokenItems.remove(id);
        co_return true;
    }
    QCoro::Task<bool> deleteAll() override
    {
        if (refusesDeleteAll)
            co_return false;
        workspaces.clear();
        tokenItems.clear();
        co_return true;
    }
};

} // namespace ovra::test
