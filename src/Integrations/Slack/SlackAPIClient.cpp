#include "SlackAPIClient.h"

#include "APIError.h"
#include "Clock.h"
#include "HttpClient.h"
#include "Json.h"
#include "Log.h"
#include "ServiceRequest.h"
#include "SlackKeychainManager.h"

#include <QLocale>
#include <QUrlQuery>
#include <algorithm>
#include <cmath>

namespace ovra {
namespace {

using Query = QList<QPair<QString, QString>>;

const QString kComponent = QStringLiteral("SlackAPI");
const QString kListMethod = QStringLiteral("conversations.list");
const QString kHistoryMethod = QStringLiteral("conversations.history");
const QString kPermalinkMethod = QStringLiteral("chat.getPermalink");
const QString kUserMethod = QStringLiteral("users.info");
const QString kDirectTypes = QStringLiteral("im,mpim");
const QString kChannelTypes = QStringLiteral("public_channel,private_channel");
constexpr int kDirectConversations = 15;
constexpr int kDirectMessages = 5;
constexpr int kChannels = 20;
constexpr int kChannelMessages = 20;

/// A refused token, a rate limit or a called-off scan holds for every request of the scan: it
/// ends the scan instead of skipping one conversation.
bool endsTheScan(const std::exception_ptr& error)
{
    if (errorKindOf(error) == ErrorKind::Cancelled)
        return true;
    try {
        std::rethrow_exception(error);
    } catch (const APIError& e) {
        return e.errorCase() == APIError::Case::unauthorized ||
               e.errorCase() == APIError::Case::rateLimited;
    } catch (...) {
        return false;
    }
}

QString errorCode(const QJsonObject& answer)
{
    return json::optionalString(answer, QStringLiteral("error"))
        .value_or(QStringLiteral("unknown"));
}

} // namespace

QUrl SlackAPIClient::configuredBaseUrl()
{
    return serviceRequest::configuredBaseUrl(QStringLiteral("SLACK_API_URL"), kDefaultBaseUrl);
}

bool SlackAPIClient::isAuthError(const QString& code)
{
    // Slack answers these with HTTP 200 and ok:false.
    static const QStringList refusals{QStringLiteral("invalid_auth"),
                                      QStringLiteral("token_revoked"), QStringLiteral("not_authed"),
                                      QStringLiteral("account_inactive")};
    return refusals.contains(code);
}

SlackAPIClient::SlackAPIClient(HttpClient& http, QUrl baseUrl, SlackWorkspace workspace,
                               const SlackKeychainManager& keychain, const Clock& clock,
                               CancelToken cancel)
    : m_http(http), m_baseUrl(std::move(baseUrl)), m_workspace(std::move(workspace)),
      m_keychain(keychain), m_clock(clock), m_cancel(std::move(cancel))
{}

QString SlackAPIClient::accessToken() const
{
    if (const auto tokens = m_keychain.tokens(m_workspace.id))
        return tokens->accessToken;
    log::info(kComponent, QStringLiteral("No token found for workspace %1, trying legacy...")
                              .arg(json::uuidString(m_workspace.id)));
    // The older layout holds one team's token: never sent on another team's behalf.
    if (const auto legacy = m_keychain.legacyTokens();
        legacy && legacy->teamId == m_workspace.teamId) {
        log::info(kComponent, QStringLiteral("Using legacy token"));
        return legacy->accessToken;
    }
    log::info(kComponent, QStringLiteral("No legacy token found - unauthorized"));
    throw APIError::unauthorized();
}

QCoro::Task<HttpResult> SlackAPIClient::get(QString method, QList<QPair<QString, QString>> query,
                                            QString token)
{
    QUrl url = serviceRequest::join(m_baseUrl, QLatin1Char('/') + method);
    QUrlQuery items;
    for (const auto& [name, value] : std::as_const(query))
        items.addQueryItem(name, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    url.setQuery(items);
    HttpRequest request;
    request.url = url;
    request.headers = {{"Authorization", "Bearer " + token.toUtf8()}};
    request.timeout = kRequestTimeout;
    HttpResult reply = co_await m_http.send(std::move(request), m_cancel);
    if (reply.isTransportError())
        throw HttpClient::transportFailure(*reply.error);
    co_return reply;
}

QJsonObject SlackAPIClient::slackAnswer(const HttpResult& reply)
{
    const auto rateLimited = [&] {
        bool ok = false;
        const int seconds = reply.header("Retry-After").trimmed().toInt(&ok);
        return APIError::rateLimited(ok && seconds >= 0 ? std::optional<int>(seconds)
                                                        : std::nullopt);
    };
    if (reply.status == 429)
        throw rateLimited();
    QJsonObject answer = json::parseObject(reply.body);
    json::requireBool(answer, QStringLiteral("ok"));
    if (!answer.value(QStringLiteral("ok")).toBool()) {
        const QString code = errorCode(answer);
        if (isAuthError(code))
            throw APIError::unauthorized();
        if (code == QLatin1String("ratelimited"))
            throw rateLimited();
    }
    return answer;
}

QCoro::Task<QList<SlackConversation>> SlackAPIClient::fetchConversations(QString token,
                                                                         QString types, int limit)
{
    // Named values: g++ cannot take literals in a brace list across co_await.
    const Query query{{QStringLiteral("types"), types},
                      {QStringLiteral("exclude_archived"), QStringLiteral("true")},
                      {QStringLiteral("limit"), QString::number(limit)}};
    const HttpResult reply = co_await get(kListMethod, query, token);
    if (reply.status == 401)
        throw APIError::unauthorized();
    const QJsonObject answer = slackAnswer(reply);
    if (!answer.value(QStringLiteral("ok")).toBool()) {
        log::error(kComponent, QStringLiteral("conversations.list error: ") + errorCode(answer));
        throw APIError::httpError(reply.status);
    }
    co_return json::decodeArray<SlackConversation>(
        answer.value(QStringLiteral("channels")).toArray(), &SlackConversation::fromJson);
}

QCoro::Task<QList<SlackHistoryMessage>>
SlackAPIClient::fetchHistory(QString channelId, QString token, QDateTime oldest, int limit)
{
    const double seconds = double(oldest.toMSecsSinceEpoch()) / 1000.0;
    const Query query{
        {QStringLiteral("channel"), channelId},
        {QStringLiteral("limit"), QString::number(limit)},
        {QStringLiteral("oldest"), QString::number(seconds, 'f', QLocale::FloatingPointShortest)}};
    const HttpResult reply = co_await get(kHistoryMethod, query, token);
    const QJsonObject answer = slackAnswer(reply);
    // Not "no messages": the conversation could not be read (missing_scope,
    // channel_not_found).
    if (!answer.value(QStringLiteral("ok")).toBool())
        throw Error(ErrorKind::Network,
                    QStringLiteral("conversations.history error: ") + errorCode(answer));
    QList<SlackHistoryMessage> messages = json::decodeArray<SlackHistoryMessage>(
        answer.value(QStringLiteral("messages")).toArray(), &SlackHistoryMessage::fromJson);
    // Joins, edits and bot posts carry a subtype; only what people wrote counts.
    messages.removeIf([](const SlackHistoryMessage& m) { return m.subtype.has_value(); });
    co_return messages;
}

QCoro::Task<std::optional<QUrl>> SlackAPIClient::permalink(QString channelId, QString messageTs,
                                                           QString token)
{
    const Query query{{QStringLiteral("channel"), channelId},
                      {QStringLiteral("message_ts"), messageTs}};
    const HttpResult reply = co_await get(kPermalinkMethod, query, token);
    const QJsonObject answer = slackAnswer(reply);
    const std::optional<QString> link =
        answer.value(QStringLiteral("ok")).toBool()
            ? json::optionalString(answer, QStringLiteral("permalink"))
            : std::nullopt;
    if (!link)
        co_return std::nullopt;
    const QUrl url(*link, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        co_return std::nullopt;
    co_return url;
}

QCoro::Task<SlackUserProfile> SlackAPIClient::fetchUserInfo(QString userId, QString token)
{
    const Query query{{QStringLiteral("user"), userId}};
    const HttpResult reply = co_await get(kUserMethod, query, token);
    const QJsonObject answer = slackAnswer(reply);
    const QJsonValue user = answer.value(QStringLiteral("user"));
    if (!answer.value(QStringLiteral("ok")).toBool() || !user.isObject())
        throw APIError::invalidResponse();
    co_return SlackUserProfile::fromJson(user.toObject());
}

QCoro::Task<QString> SlackAPIClient::userName(std::optional<QString> userId, QString token)
{
    if (!userId)
        co_return QStringLiteral("Unknown");
    if (const auto cached = m_userCache.constFind(*userId); cached != m_userCache.constEnd())
        co_return cached->name;
    try {
        const SlackUserProfile profile = co_await fetchUserInfo(*userId, token);
        m_userCache.insert(*userId, profile);
        co_return profile.name;
    } catch (const std::exception&) {
        // Asked again next time.
        co_return QStringLiteral("Unknown");
    }
}

QDateTime SlackAPIClient::messageTime(const QString& ts) const
{
    bool ok = false;
    const double seconds = ts.toDouble(&ok);
    if (!ok || !std::isfinite(seconds))
        return m_clock.now();
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)), Qt::UTC);
}

QCoro::Task<QList<SlackMentionItem>> SlackAPIClient::fetchMentions(int limit, int hoursBack)
{
    const QString token = accessToken();
    m_tally = {};
    QList<Candidate> candidates = co_await gatherDirectMessages(token, hoursBack);
    try {
        candidates += co_await gatherChannelMentions(token, hoursBack);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (endsTheScan(error))
            throw;
        // The direct messages gathered so far still need the user.
        log::error(kComponent, QStringLiteral("Channel scan failed, keeping direct messages: ") +
                                   describeError(error));
    }
    // Nothing could be read: that is no "no messages", and the cache is worth keeping.
    if (m_tally.failed > 0 && m_tally.failed == m_tally.read)
        std::rethrow_exception(m_tally.lastFailure);
    // Equal times keep the scan's order: direct messages first.
    std::stable_sort(
        candidates.begin(), candidates.end(),
        [](const Candidate& a, const Candidate& b) { return a.timestamp > b.timestamp; });
    if (candidates.size() > limit)
        candidates.resize(std::max(limit, 0));
    QList<SlackMentionItem> items;
    for (Candidate& candidate : candidates) {
        // The lookups absorb their failures, a called-off scan's included.
        if (m_cancel.isCancelled())
            throw HttpClient::transportFailure(TransportError::Cancelled);
        items.append(co_await resolve(std::move(candidate), token));
    }
    co_return items;
}

QCoro::Task<QList<SlackAPIClient::Candidate>> SlackAPIClient::gatherDirectMessages(QString token,
                                                                                   int hoursBack)
{
    const QList<SlackConversation> conversations =
        co_await fetchConversations(token, kDirectTypes, kDirectConversations);
    const QDateTime oldest = m_clock.now().addSecs(-qint64(hoursBack) * 3600);
    QList<Candidate> out;
    for (const SlackConversation& conversation : conversations) {
        const std::optional<QList<SlackHistoryMessage>> messages =
            co_await readConversation(conversation, token, oldest, kDirectMessages);
        if (!messages)
            continue;
        const SlackMentionType type = conversation.isMpim.value_or(false)
                                          ? SlackMentionType::groupDM
                                          : SlackMentionType::dmMessage;
        for (const SlackHistoryMessage& message : *messages) {
            if (message.user == m_workspace.userId)
                continue;
            out.append({conversation, message, messageTime(message.ts), type});
        }
    }
    co_return out;
}

QCoro::Task<QList<SlackAPIClient::Candidate>> SlackAPIClient::gatherChannelMentions(QString token,
                                                                                    int hoursBack)
{
    const QList<SlackConversation> conversations =
        co_await fetchConversations(token, kChannelTypes, kChannels);
    const QDateTime oldest = m_clock.now().addSecs(-qint64(hoursBack) * 3600);
    const QString mention = QStringLiteral("<@") + m_workspace.userId + QLatin1Char('>');
    QList<Candidate> out;
    for (const SlackConversation& conversation : conversations) {
        // The list names public channels the user never joined; their talk is not theirs.
        if (!conversation.isMember.value_or(false))
            continue;
        const std::optional<QList<SlackHistoryMessage>> messages =
            co_await readConversation(conversation, token, oldest, kChannelMessages);
        if (!messages)
            continue;
        for (const SlackHistoryMessage& message : *messages) {
            const bool direct = message.text.contains(mention);
            if (!direct && !message.text.contains(QLatin1String("<!channel>")) &&
                !message.text.contains(QLatin1String("<!here>")))
                continue;
            if (message.user == m_workspace.userId)
                continue;
            out.append(
                {conversation, message, messageTime(message.ts),
                 direct ? SlackMentionType::directMention : SlackMentionType::channelMention});
        }
    }
    co_return out;
}

QCoro::Task<std::optional<QList<SlackHistoryMessage>>>
SlackAPIClient::readConversation(SlackConversation conversation, QString token, QDateTime oldest,
                                 int limit)
{
    ++m_tally.read;
    try {
        co_return co_await fetchHistory(conversation.id, token, oldest, limit);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (endsTheScan(error))
            throw;
        ++m_tally.failed;
        m_tally.lastFailure = error;
        log::error(kComponent,
                   QStringLiteral("Error fetching history for %1: %2")
                       .arg(conversation.name.value_or(conversation.id), describeError(error)));
    }
    co_return std::nullopt;
}

QCoro::Task<SlackMentionItem> SlackAPIClient::resolve(Candidate candidate, QString token)
{
    SlackMentionItem item;
    item.authorName = co_await userName(candidate.message.user, token);
    try {
        item.permalink = co_await permalink(candidate.conversation.id, candidate.message.ts, token);
    } catch (const std::exception&) {
        item.permalink = std::nullopt;
    }
    const bool directConversation = candidate.mentionType == SlackMentionType::dmMessage ||
                                    candidate.mentionType == SlackMentionType::groupDM;
    item.workspaceId = m_workspace.teamId;
    item.workspaceName = m_workspace.teamName;
    item.channelId = candidate.conversation.id;
    item.channelName = candidate.conversation.name;
    if (!item.channelName && directConversation)
        item.channelName = item.authorName;
    item.messageTs = candidate.message.ts;
    item.threadTs = candidate.message.threadTs;
    item.authorId = candidate.message.user.value_or(QStringLiteral("unknown"));
    item.text = candidate.message.text;
    item.timestamp = candidate.timestamp;
    item.mentionType = candidate.mentionType;
    co_return item;
}

} // namespace ovra
