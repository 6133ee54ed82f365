#include "SlackKeychainManager.h"

#include "Json.h"
#include "Keychain.h"
#include "Log.h"
#include "SlackWorkspaceJson.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <exception>

namespace ovra {
namespace {

using Keys = SlackKeychainManager;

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

std::optional<QList<SlackWorkspace>> decodeList(const QByteArray& data)
{
    try {
        return json::decodeArray<SlackWorkspace>(json::parseArray(data),
                                                 &slackJson::workspaceFromJson);
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}

/// A store's plain calls, also under the names of the awaited ones: a task that awaits only
/// these has ended by the time it returns.
class PlainCalls final : public Keychain
{
public:
    explicit PlainCalls(Keychain& keychain) : m_keychain(keychain) {}

    void save(const QString& service, const QString& account, const QByteArray& data) override
    {
        m_keychain.save(service, account, data);
    }
    std::optional<QByteArray> load(const QString& service, const QString& account) override
    {
        return m_keychain.load(service, account);
    }
    void remove(const QString& service, const QString& account) override
    {
        m_keychain.remove(service, account);
    }
    void removeAll(const QString& service) override { m_keychain.removeAll(service); }

private:
    Keychain& m_keychain;
};

/// The value of a task that has already ended, or its exception thrown again.
template <typename T> T outcomeOf(QCoro::Task<T> task)
{
    Q_ASSERT(task.isReady());
    std::optional<T> value;
    std::exception_ptr error;
    const auto take = [](QCoro::Task<T> ended, std::optional<T>* value,
                         std::exception_ptr* error) -> QCoro::Task<> {
        try {
            value->emplace(co_await std::move(ended));
        } catch (...) {
            *error = std::current_exception();
        }
    };
    const QCoro::Task<> taken = take(std::move(task), &value, &error);
    Q_ASSERT(taken.isReady());
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}

/// The items as one operation reaches them: through the awaited calls for a write, the plain
/// ones for a read. Once a wipe has begun since the operation did, it writes nothing more:
/// what it stored before is the wipe's to take.
class Items
{
public:
    Items(Keychain& keychain, std::shared_ptr<const quint64> wipes)
        : m_keychain(keychain), m_wipes(std::move(wipes)), m_begun(*m_wipes)
    {}

    /// None when the item is missing or the store failed.
    QCoro::Task<std::optional<QByteArray>> load(QString key) const;
    QCoro::Task<bool> put(QByteArray data, QString key) const;
    QCoro::Task<bool> erase(QString key) const;
    /// The list; none when the store cannot be read.
    QCoro::Task<std::optional<QList<SlackWorkspace>>> readList() const;
    QCoro::Task<bool> writeList(QList<SlackWorkspace> workspaces) const;
    QCoro::Task<std::optional<SlackTokens>> legacyTokens() const;

private:
    bool overtaken() const { return *m_wipes != m_begun; }
    /// One workspace from the older items, under an id derived from its team, so a list made
    /// from them again names the same workspace and token item.
    QCoro::Task<std::optional<SlackWorkspace>> migrateLegacyWorkspace() const;

    Keychain& m_keychain;
    std::shared_ptr<const quint64> m_wipes;
    quint64 m_begun;
};

QCoro::Task<std::optional<QByteArray>> Items::load(QString key) const
{
    std::optional<QByteArray> data;
    try {
        data = co_await m_keychain.loadAsync(Keys::kService, key);
    } catch (const KeychainError& e) {
        log::error(kComponent,
                   QStringLiteral("Could not read an item: ") + QString::fromUtf8(e.what()));
    }
    co_return data;
}

QCoro::Task<bool> Items::put(QByteArray data, QString key) const
{
    if (overtaken())
        co_return false;
    try {
        co_await m_keychain.saveAsync(Keys::kService, key, data);
        co_return true;
    } catch (const KeychainError& e) {
        log::error(kComponent,
                   QStringLiteral("Could not write an item: ") + QString::fromUtf8(e.what()));
    }
    co_return false;
}

QCoro::Task<bool> Items::erase(QString key) const
{
    if (overtaken())
        co_return false;
    try {
        co_await m_keychain.removeAsync(Keys::kService, key);
        co_return true;
    } catch (const KeychainError& e) {
        log::error(kComponent,
                   QStringLiteral("Could not delete an item: ") + QString::fromUtf8(e.what()));
    }
    co_return false;
}

QCoro::Task<std::optional<QList<SlackWorkspace>>> Items::readList() const
{
    std::optional<QByteArray> data;
    try {
        data = co_await m_keychain.loadAsync(Keys::kService, Keys::kWorkspacesKey);
    } catch (const KeychainError& e) {
        // A locked or unreachable store is no empty list: nothing may be written over it.
        log::error(kComponent, QStringLiteral("Could not read the workspace list: ") +
                                   QString::fromUtf8(e.what()));
        co_return std::nullopt;
    }
    if (data) {
        if (std::optional<QList<SlackWorkspace>> list = decodeList(*data))
            co_return list;
        // Kept for whoever can mend it; only then is the list item free to be replaced.
        log::warning(kComponent, QStringLiteral("Workspace list unreadable, set aside"));
        if (!co_await put(*data, Keys::kSetAsideKey))
            co_return std::nullopt;
        if (!co_await erase(Keys::kWorkspacesKey))
            co_return std::nullopt;
    }
    const std::optional<SlackWorkspace> migrated = co_await migrateLegacyWorkspace();
    if (!migrated)
        co_return QList<SlackWorkspace>();
    const QList<SlackWorkspace> list{*migrated};
    co_await writeList(list);
    co_return list;
}

QCoro::Task<bool> Items::writeList(QList<SlackWorkspace> workspaces) const
{
    QJsonArray array;
    for (const SlackWorkspace& workspace : workspaces)
        array.append(slackJson::toJson(workspace));
    co_return co_await put(compact(array), Keys::kWorkspacesKey);
}

QCoro::Task<std::optional<SlackTokens>> Items::legacyTokens() const
{
    const std::optional<QByteArray> data = co_await load(Keys::kLegacyTokensKey);
    co_return decodeObject(data, &SlackTokens::fromJson);
}

QCoro::Task<std::optional<SlackWorkspace>> Items::migrateLegacyWorkspace() const
{
    const std::optional<SlackTokens> tokens = co_await legacyTokens();
    if (!tokens)
        co_return std::nullopt;
    const std::optional<QByteArray> userData = co_await load(Keys::kLegacyUserInfoKey);
    const std::optional<SlackUserInfo> user = decodeObject(userData, &SlackUserInfo::fromJson);
    if (!user)
        co_return std::nullopt;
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
    if (!co_await put(compact(slackJson::toJson(token)), Keys::tokenKey(workspace.id)))
        co_return std::nullopt;
    log::info(kComponent,
              QStringLiteral("Migrated legacy workspace: ") + redact::text(tokens->teamName));
    co_return workspace;
}

} // namespace

SlackKeychainManager::SlackKeychainManager(Keychain& keychain)
    : m_keychain(keychain), m_plainCalls(std::make_unique<PlainCalls>(keychain)),
      m_wipes(std::make_shared<quint64>(0))
{}

SlackKeychainManager::~SlackKeychainManager() = default;

QString SlackKeychainManager::tokenKey(const QUuid& workspaceId)
{
    return kTokenPrefix + json::uuidString(workspaceId);
}

QList<SlackWorkspace> SlackKeychainManager::loadWorkspaces() const
{
    const Items read(*m_plainCalls, m_wipes);
    return outcomeOf(read.readList()).value_or(QList<SlackWorkspace>());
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

QCoro::Task<bool> SlackKeychainManager::saveWorkspace(SlackWorkspace workspace)
{
    const Items write(m_keychain, m_wipes);
    std::optional<QList<SlackWorkspace>> list = co_await write.readList();
    if (!list)
        co_return false;
    const auto found = std::find_if(list->begin(), list->end(),
                                    [&](const SlackWorkspace& w) { return w.id == workspace.id; });
    if (found != list->end())
        *found = workspace;
    else
        list->append(workspace);
    co_return co_await write.writeList(*list);
}

QCoro::Task<bool> SlackKeychainManager::deleteWorkspace(QUuid id)
{
    const Items write(m_keychain, m_wipes);
    std::optional<QList<SlackWorkspace>> list = co_await write.readList();
    if (!list)
        co_return false;
    QStringList teams;
    for (const SlackWorkspace& w : std::as_const(*list)) {
        if (w.id == id)
            teams.append(w.teamId);
    }
    list->removeIf([&](const SlackWorkspace& w) { return w.id == id; });
    bool done = co_await write.writeList(*list);
    if (done)
        done = co_await write.erase(tokenKey(id));
    // The older items hold a copy of the team's token: it goes with the workspace.
    const std::optional<SlackTokens> legacy = co_await write.legacyTokens();
    if (legacy && teams.contains(legacy->teamId)) {
        bool erased = co_await write.erase(kLegacyTokensKey);
        if (erased)
            erased = co_await write.erase(kLegacyUserInfoKey);
        done = erased && done;
    }
    co_return done;
}

QCoro::Task<bool> SlackKeychainManager::deleteAll()
{
    // Writes begun before this point store nothing more.
    ++*m_wipes;
    try {
        co_await m_keychain.removeAllAsync(kService);
    } catch (const KeychainError& e) {
        log::error(kComponent, QStringLiteral("Could not delete the workspaces: ") +
                                   QString::fromUtf8(e.what()));
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> SlackKeychainManager::saveTokens(SlackWorkspaceTokens tokens)
{
    const Items write(m_keychain, m_wipes);
    co_return co_await write.put(compact(slackJson::toJson(tokens)), tokenKey(tokens.workspaceId));
}

std::optional<SlackWorkspaceTokens> SlackKeychainManager::tokens(const QUuid& workspaceId) const
{
    const Items read(*m_plainCalls, m_wipes);
    return decodeObject(outcomeOf(read.load(tokenKey(workspaceId))), &slackJson::tokensFromJson);
}

std::optional<SlackTokens> SlackKeychainManager::legacyTokens() const
{
    const Items read(*m_plainCalls, m_wipes);
    return outcomeOf(read.legacyTokens());
}

std::optional<SlackUserInfo> SlackKeychainManager::legacyUserInfo() const
{
    const Items read(*m_plainCalls, m_wipes);
    return decodeObject(outcomeOf(read.load(kLegacyUserInfoKey)), &SlackUserInfo::fromJson);
}

QCoro::Task<bool> SlackKeychainManager::saveLegacyItems(SlackTokens tokens, SlackUserInfo user)
{
    const Items write(m_keychain, m_wipes);
    if (!co_await write.put(compact(tokens.toJson()), kLegacyTokensKey))
        co_return false;
    co_return co_await write.put(compact(user.toJson()), kLegacyUserInfoKey);
}

} // namespace ovra
