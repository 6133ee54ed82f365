#pragma once

#include "CancelToken.h"
#include "SlackConversation.h"
#include "SlackHistoryMessage.h"
#include "SlackMentionItem.h"
#include "SlackUserProfile.h"
#include "SlackWorkspace.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QUrl>
#include <exception>

namespace ovra {

class Clock;
class HttpClient;
class SlackKeychainManager;
struct HttpResult;

/// Reads the Slack Web API for one workspace with that workspace's own token: conversations,
/// their recent messages, permalinks and user names, and on these the mention scan. One
/// request at a time, each sent once. Throws APIError (unauthorized also for Slack's ok:false
/// answers that refuse the token, rateLimited for its "ratelimited" and for HTTP 429),
/// DecodeError or the transport's Error.
class SlackAPIClient
{
public:
    static inline const QString kDefaultBaseUrl = QStringLiteral("https://slack.com/api");
    static constexpr std::chrono::milliseconds kRequestTimeout{60000};

    /// SLACK_API_URL from the configuration, else the public Web API.
    static QUrl configuredBaseUrl();
    /// True for the `error` texts with which Slack refuses a token.
    static bool isAuthError(const QString& code);

    SlackAPIClient(HttpClient& http, QUrl baseUrl, SlackWorkspace workspace,
                   const SlackKeychainManager& keychain, const Clock& clock,
                   CancelToken cancel = {});

    /// The workspace's token; the older layout's token only when it is this team's. Throws
    /// APIError::unauthorized when there is none.
    QString accessToken() const;

    QCoro::Task<QList<SlackConversation>> fetchConversations(QString token, QString types,
                                                             int limit);
    /// The messages without a subtype, in the order received. Throws Error when Slack would not
    /// give them (ok:false).
    QCoro::Task<QList<SlackHistoryMessage>> fetchHistory(QString channelId, QString token,
                                                         QDateTime oldest, int limit);
    QCoro::Task<std::optional<QUrl>> permalink(QString channelId, QString messageTs, QString token);
    QCoro::Task<SlackUserProfile> fetchUserInfo(QString userId, QString token);
    /// The user's name, looked up once per client; "Unknown" when none or the lookup failed.
    QCoro::Task<QString> userName(std::optional<QString> userId, QString token);

    /// Recent direct messages to the user and channel messages that mention them or the whole
    /// channel, newest first, at most `limit`. Only channels the user is a member of are read;
    /// a channel list that fails keeps the direct messages, a conversation that cannot be read
    /// is skipped, but a scan that could read none of its conversations fails, and a refused
    /// token or a rate limit fails the whole scan; authors and links are looked up for the
    /// items returned only.
    QCoro::Task<QList<SlackMentionItem>> fetchMentions(int limit, int hoursBack);

private:
    /// A message the scan keeps, before its author and link are looked up.
    struct Candidate
    {
        SlackConversation conversation;
        SlackHistoryMessage message;
        QDateTime timestamp;
        SlackMentionType mentionType;
    };

    QCoro::Task<HttpResult> get(QString method, QList<QPair<QString, QString>> query,
                                QString token);
    /// The answer's object; throws APIError::unauthorized for a refused token.
    static QJsonObject slackAnswer(const HttpResult& reply);
    /// Conversations whose history the scan asked for, and how many of them failed.
    struct Tally
    {
        int read = 0;
        int failed = 0;
        std::exception_ptr lastFailure;
    };

    QCoro::Task<QList<Candidate>> gatherDirectMessages(QString token, int hoursBack);
    /// The conversation's messages; none when it could not be read (counted in the tally).
    /// Throws what ends the whole scan.
    QCoro::Task<std::optional<QList<SlackHistoryMessage>>>
    readConversation(SlackConversation conversation, QString token, QDateTime oldest, int limit);
    QCoro::Task<QList<Candidate>> gatherChannelMentions(QString token, int hoursBack);
    QCoro::Task<SlackMentionItem> resolve(Candidate candidate, QString token);
    QDateTime messageTime(const QString& ts) const;

    HttpClient& m_http;
    QUrl m_baseUrl;
    SlackWorkspace m_workspace;
    const SlackKeychainManager& m_keychain;
    const Clock& m_clock;
    CancelToken m_cancel;
    QHash<QString, SlackUserProfile> m_userCache;
    Tally m_tally;
};

} // namespace ovra
