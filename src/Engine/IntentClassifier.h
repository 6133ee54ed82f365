#pragma once

#include "ChatClient.h"
#include "ClassificationResult.h"
#include "DebouncedSaver.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>
#include <string_view>

namespace ovra {

class Clock;
class HttpClient;
class UserDefaults;
struct ClassificationError;

/// Decides what a message wants from the user: a chat-completions model when the user has a
/// key and AI switched on, fixed phrase tables otherwise or when the model fails. Model answers
/// are cached per signal for seven days, at most `Settings::maxCacheEntries` of them.
class IntentClassifier
{
public:
    using KeyProvider = std::function<std::optional<QString>()>;

    struct Settings
    {
        /// Must be https unless on loopback.
        QUrl endpoint = ChatClient::providerChatUrl();
        std::chrono::milliseconds timeout{15000};
        std::chrono::milliseconds saveDelay = DebouncedSaver::kDefaultInterval;
        /// The cache's bound: beyond it the oldest classifications are dropped.
        int maxCacheEntries = 5000;
        /// A message the model failed on is not sent to it again before this has passed.
        std::chrono::seconds retryAfterFailure{3600};
    };

    static constexpr double kMaxCacheAgeSeconds = 604800.0;
    static constexpr int kMaxBodyCharacters = 500;
    /// The user's AI switch in UserDefaults; on when unset.
    static constexpr const char* kAIEnabledKey = "ai_enabled";
    static constexpr const char* kModel = "gpt-4o-mini";

    /// Loads the cache file, keeping entries younger than seven days.
    IntentClassifier(HttpClient& http, UserDefaults& defaults, const Clock& clock,
                     KeyProvider apiKey, QString cacheFilePath, Settings settings);
    IntentClassifier(HttpClient& http, UserDefaults& defaults, const Clock& clock,
                     KeyProvider apiKey, QString cacheFilePath);
    /// Writes a save still pending.
    ~IntentClassifier();

    /// One scoring pass: the key is read once, at its start, and once the model could not be
    /// reached (no answer, a time-out, a refused key or rate limit) the rest of the pass uses
    /// the phrase tables.
    struct Pass
    {
        std::optional<QString> key;
        bool modelUnavailable = false;
    };
    Pass beginPass();

    /// Never fails. `messageId` is the cache key: the signal's stable id. Without a pass the
    /// key is read for this call alone.
    QCoro::Task<ClassificationResult> classify(QString body, std::optional<QString> subject,
                                               QString sender, QString messageId,
                                               Pass* pass = nullptr);
    /// The phrase tables alone.
    ClassificationResult classifyWithHeuristics(const QString& body,
                                                const std::optional<QString>& subject) const;

    static QString systemPrompt();
    int cacheSize() const { return int(m_cache.size()); }
    /// Writes a pending save to the file in use, then keeps the cache in `path` (loaded now);
    /// an empty path keeps it in memory only. Answers of passes begun before are not cached.
    void setCacheFile(QString path);
    bool isSavePending() const { return m_saver.isPending(); }

private:
    struct ModelAnswer;
    std::optional<QString> usableKey();
    QCoro::Task<ModelAnswer> classifyWithModel(QString apiKey, QString body,
                                               std::optional<QString> subject, QString sender);
    ModelAnswer parseClassification(const QString& content) const;
    std::optional<QDateTime> heuristicDeadline(std::string_view text) const;
    std::optional<QDateTime> nextWeekdayDate(int weekday) const;
    bool isBackingOff(const QString& messageId) const;
    void noteFailure(const QString& messageId);
    bool isAIEnabled();
    bool isEndpointSafe() const;
    void loadCache();
    void saveCache();

    ChatClient m_chat;
    UserDefaults& m_defaults;
    const Clock& m_clock;
    KeyProvider m_apiKey;
    QHash<QString, ClassificationResult> m_cache;
    /// When the model last failed on a message; kept in memory only.
    QHash<QString, QDateTime> m_failedAt;
    QString m_cacheFilePath;
    /// Raised at each change of the cache file.
    quint64 m_cacheGeneration = 0;
    const Settings m_settings;
    DebouncedSaver m_saver;
    static constexpr qint64 kAISwitchRereadMs = 1000;
    QElapsedTimer m_aiEnabledReadAt;
    bool m_aiEnabled = true;
};

} // namespace ovra
