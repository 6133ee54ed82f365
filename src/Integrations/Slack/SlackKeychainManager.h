#pragma once

#include "SlackTokens.h"
#include "SlackUserInfo.h"
#include "SlackWorkspaceStore.h"

#include <QByteArray>
#include <QString>
#include <QUuid>
#include <memory>
#include <optional>

namespace ovra {

class Keychain;

/// The connected Slack workspaces and their tokens in the secret store, service
/// "com.ovra.slack": the list under "workspaces", one token item per workspace under "token:"
/// and its id, and the two items of the older single-workspace layout ("tokens", "userInfo"),
/// from which a list is made once when there is none. Every call reads the store afresh.
/// A list that cannot be read is never taken for an empty one: a store that cannot be reached
/// fails the write, and a damaged list item is set aside under "workspaces.unreadable" before
/// anything is written over it. The writes await the store; the reads use its plain calls.
class SlackKeychainManager : public SlackWorkspaceStore
{
public:
    static inline const QString kService = QStringLiteral("com.ovra.slack");
    static inline const QString kLegacyTokensKey = QStringLiteral("tokens");
    static inline const QString kLegacyUserInfoKey = QStringLiteral("userInfo");
    static inline const QString kWorkspacesKey = QStringLiteral("workspaces");
    static inline const QString kSetAsideKey = QStringLiteral("workspaces.unreadable");
    static inline const QString kTokenPrefix = QStringLiteral("token:");

    explicit SlackKeychainManager(Keychain& keychain);
    ~SlackKeychainManager() override;

    /// "token:" and the id in upper case.
    static QString tokenKey(const QUuid& workspaceId);

    /// Empty when there is no list or it cannot be read.
    QList<SlackWorkspace> loadWorkspaces() const override;
    /// The first workspace of the team (exact match).
    std::optional<SlackWorkspace> workspace(const QString& teamId) const override;
    std::optional<SlackWorkspace> workspace(const QUuid& id) const;
    /// Replaces the workspace with the same id in place, else appends it. False when the list
    /// could not be read or written.
    QCoro::Task<bool> saveWorkspace(SlackWorkspace workspace) override;
    QCoro::Task<bool> saveTokens(SlackWorkspaceTokens tokens) override;
    std::optional<SlackWorkspaceTokens> tokens(const QUuid& workspaceId) const override;
    /// Removes the workspace, its token item and, when they describe its team, the older
    /// layout's items. False when the list could not be read or written.
    QCoro::Task<bool> deleteWorkspace(QUuid id) override;
    /// Removes every item of the service; false when the store refused (logged). Never throws.
    QCoro::Task<bool> deleteAll() override;

    std::optional<SlackTokens> legacyTokens() const;
    std::optional<SlackUserInfo> legacyUserInfo() const;
    /// Writes both items of the older layout for a newly connected team.
    QCoro::Task<bool> saveLegacyItems(SlackTokens tokens, SlackUserInfo user);

private:
    Keychain& m_keychain;
    /// The same store through its plain calls, for the reads.
    std::unique_ptr<Keychain> m_plainCalls;
    /// Wipes begun so far; a write stops once one has begun after it did.
    std::shared_ptr<quint64> m_wipes;
};

} // namespace ovra
