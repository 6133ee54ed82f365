#include "SlackKeychainManager.h"

#include "Json.h"
#include "Keychain.h"
#include "Log.h"
#include "SlackWorkspaceJson.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("SlackKeychain");
/// Names the ids of workspaces made from the older items.
const QUuid kLegacyNamespace(QStringLiteral("{6f1c2a58-3d0e-4b7a-9c55-1e8f2d4b7a90}"));

QByteArray compact(const QJsonValue& value)
{
    return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                           : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

template <typename T>
std::optional<T> decodeObject(const std::optional<QByteArray>& data,
                              T (*fromJson)(const QJsonObject&))
{
    if (!data)
        return std::nullopt;
    try {
        return fromJson(json::parseObject(*data));
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}

} // namespace

SlackKeychainManager::SlackKeychainManager(Keychain& keychain) : m_keychain(keychain) {}

QString SlackKeychainManager::tokenKey(const QUuid& workspaceId)
{
    return kTokenPrefix + json::uuidString(workspaceId);
}

bool SlackKeychainManager::put(const QByteArray& data, const QString& key) const
{
    try {
        m_keychain.save(kService, key, data);
        return true;
    } catch (const KeychainError& e) {
        log::error(kComponent,
                   QStringLiteral("Could not write an item: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

std::optional<QByteArray> SlackKeychainManager::loadData(const QString& key) const
{
    try {
        return m_keychain.load(kService, key);
    } catch (const KeychainError& e) {
        log::error(kComponent,
                   QStringLiteral("Could not read an item: ") + QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

bool SlackKeychainManager::erase(const QString& key) const
{
    try {
        m_keychain.remove(kService, key);
        return true;
    } catch (const KeychainError& e) {
        log::error(kComponent,
                   QStringLiteral("Could not delete an item: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

std::optional<QList<SlackWorkspace>> SlackKeychainManager::readList() const
{
    std::optional<QByteArray> data;
    try {
        data = m_keychain.load(kService, kWorkspacesKey);
    } catch (const KeychainError& e) {
        // A locked or unreachable store is no empty list: nothing may be written over it.
        log::error(kComponent, QStringLiteral("Could not read the workspace list: ") +
                                   QString::fromUtf8(e.what()));
        return std::nullopt;
    }
    if (data) {
        try {
            return json::decodeArray<SlackWorkspace>(json::parseArray(*data),
                                                     &slackJson::workspaceFromJson);
        } catch (const DecodeError&) {
            // Kept for whoever can mend it; only then is the list item free to be replaced.
            log::warning(kComponent, QStringLiteral("Workspace list unreadable, set aside"));
            if (!put(*data, kSetAsideKey) || !erase(kWorkspacesKey))
                return std::nullopt;
        }
    }
    const std::optional<SlackWorkspace> migrated = migrateLegacyWorkspace();
    if (!migrated)
        return QList<SlackWorkspace>();
    const QList<SlackWorkspace> list{*migrated};
    writeList(list);
    return list;
}

bool SlackKeychainManager::writeList(const QList<SlackWorkspace>& workspaces) const
{
    QJsonArray array;
    for (const SlackWorkspace& workspace : workspaces)
        array.append(slackJson::toJson(workspace));
    return put(compact(array), kWorkspacesKey);
}

std::optional<SlackWorkspace> SlackKeychainManager::migrateLegacyWorkspace() const
{
    const std::optional<SlackTokens> tokens = legacyTokens();
    if (!tokens)
        return std::nullopt;
    const std::optional<SlackUserInfo> user = legacyUserInfo();
    if (!user)
        return std::nullopt;
    SlackWorkspace workspace;
    workspace.id = QUuid::createUuidV5(kLegacyNamespace, tokens->teamId);
    workspace.teamId = tokens->teamId;
    workspace.teamName = tokens->teamName;
    workspace.userId = user->userId;
    workspace.userEmail = user->email;
    workspace.userName = user->name;
    workspace.addedAt = QDateTime::currentDateTimeUtc();
    const SlackWorkspaceTokens token{workspace.id, tokens->accessToken,
                                     SlackWorkspaceTokens::typeOf(tokens->accessToken),
                                     std::nullopt};
    if (!put(compact(slackJson::toJson(token)), tokenKey(workspace.id)))
        return std::nullopt;
    log::info(kComponent,
              QStringLiteral("Migrated legacy workspace: ") + redact::text(tokens->teamName));
    return workspace;
}

QList<SlackWorkspace> SlackKeychainManager::loadWorkspaces() const
{
    return readList().value_or(QList<SlackWorkspace>());
}

std::optional<SlackWorkspace> SlackKeychainManager::workspace(const QString& teamId) const
{
    for (const SlackWorkspace& w : loadWorkspaces()) {
        if (w.teamId == teamId)
            return w;
    }
    return std::nullopt;
}

std::optional<SlackWorkspace> SlackKeychainManager::workspace(const QUuid& id) const
{
    for (const SlackWorkspace& w : loadWorkspaces()) {
        if (w.id == id)
            return w;
    }
    return std::nullopt;
}

bool SlackKeychainManager::saveWorkspace(const SlackWorkspace& workspace)
{
    std::optional<QList<SlackWorkspace>> list = readList();
    if (!list)
        return false;
    const auto found = std::find_if(list->begin(), list->end(),
                                    [&](const SlackWorkspace& w) { return w.id == workspace.id; });
    if (found != list->end())
        *found = workspace;
    else
        list->append(workspace);
    return writeList(*list);
}

bool SlackKeychainManager::deleteWorkspace(const QUuid& id)
{
    std::optional<QList<SlackWorkspace>> list = readList();
    if (!list)
        return false;
    QStringList teams;
    for (const SlackWorkspace& w : std::as_const(*list)) {
        if (w.id == id)
            teams.append(w.teamId);
    }
    list->removeIf([&](const SlackWorkspace& w) { return w.id == id; });
    bool done = writeList(*list) && erase(tokenKey(id));
    // The older items hold a copy of the team's token: it goes with the workspace.
    if (const auto legacy = legacyTokens(); legacy && teams.contains(legacy->teamId))
        done = erase(kLegacyTokensKey) && erase(kLegacyUserInfoKey) && done;
    return done;
}

QCoro::Task<> SlackKeychainManager::deleteAll()
{
    try {
        co_await m_keychain.removeAllAsync(kService);
    } catch (const KeychainError& e) {
        log::error(kComponent, QStringLiteral("Could not delete the workspaces: ") +
                                   QString::fromUtf8(e.what()));
    }
}

bool SlackKeychainManager::saveTokens(const SlackWorkspaceTokens& tokens)
{
    return put(compact(slackJson::toJson(tokens)), tokenKey(tokens.workspaceId));
}

std::optional<SlackWorkspaceTokens> SlackKeychainManager::tokens(const QUuid& workspaceId) const
{
    return decodeObject(loadData(tokenKey(workspaceId)), &slackJson::tokensFromJson);
}

std::optional<SlackTokens> SlackKeychainManager::legacyTokens() const
{
    return decodeObject(loadData(kLegacyTokensKey), &SlackTokens::fromJson);
}

std::optional<SlackUserInfo> SlackKeychainManager::legacyUserInfo() const
{
    return decodeObject(loadData(kLegacyUserInfoKey), &SlackUserInfo::fromJson);
}

bool SlackKeychainManager::saveLegacyItems(const SlackTokens& tokens, const SlackUserInfo& user)
{
    return put(compact(tokens.toJson()), kLegacyTokensKey) &&
           put(compact(user.toJson()), kLegacyUserInfoKey);
}

} // namespace ovra
