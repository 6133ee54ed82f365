#include "IntentClassifier.h"

#include "CachePruning.h"
#include "ChatClient.h"
#include "ClassificationError.h"
#include "Clock.h"
#include "DamagedFile.h"
#include "HttpClient.h"
#include "Json.h"
#include "JsonMap.h"
#include "Log.h"
#include "PhraseTable.h"
#include "Text.h"
#include "UserDefaults.h"

#include <QFile>
#include <QJsonDocument>
#include <algorithm>

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("IntentClassifier");

const PhraseTable kSocialPhrases = {
    "thanks",  "thank you", "appreciated", "got it",  "sounds good",
    "perfect", "great",     "awesome",     "will do",
};

const PhraseTable kWaitingPhrases = {
    "following up",  "checking in",          "any update",   "circling back",       "haven't heard",
    "awaiting your", "still waiting",        "reminder",     "wanted to follow up", "just checking",
    "touching base", "did you get a chance", "any progress", "where are we",
};

const PhraseTable kRequestPhrases = {
    "can you", "could you", "would you",     "please",  "need you to", "i need",  "we need",
    "approve", "review",    "sign",          "confirm", "let me know", "send me", "share",
    "update",  "complete",  "by end of day", "by eod",  "asap",        "urgent",  "deadline",
};

const PhraseTable kSchedulingPhrases = {
    "meeting", "calendar", "schedule", "available", "free time", "let's meet", "can we meet",
    "call",    "sync up",  "catch up", "what time", "when can",  "slot",       "book",
};

const PhraseTable kDelegationPhrases = {
    "i'll handle", "i've got this", "taken care of", "already done", "no need",    "don't worry",
    "i'm on it",   "assigned to",   "forwarding to", "passing to",   "looping in",
};

const PhraseTable kInformationPhrases = {
    "fyi",
    "for your information",
    "just wanted to share",
    "heads up",
    "letting you know",
    "attached",
    "see below",
    "for reference",
    "no action needed",
    "no response needed",
};

// Deadlines of a heuristic request, first match wins.
const PhraseTable kFridayPhrases = {"by friday", "by end of week"};
const PhraseTable kTomorrowPhrases = {"by tomorrow"};
const PhraseTable kEndOfDayPhrases = {"by end of day", "by eod", "today"};

/// A text field of the model's answer that means something: not empty and not "null".
std::optional<QString> meaningfulString(const QJsonObject& o, const QString& key)
{
    const QJsonValue v = o.value(key);
    if (!v.isString() || v.toString().isEmpty() || v.toString() == QStringLiteral("null"))
        return std::nullopt;
    return v.toString();
}

} // namespace

struct IntentClassifier::ModelAnswer
{
    std::optional<ClassificationResult> result;
    /// Why there is no result, for the log.
    QString failure;
    /// The endpoint would refuse every other message alike.
    bool endpointUnusable = false;

    static ModelAnswer failed(ClassificationError::Kind kind, int status = 0)
    {
        using Kind = ClassificationError::Kind;
        return {std::nullopt, ClassificationError{kind, status}.description(),
                kind == Kind::invalidAPIKey || kind == Kind::rateLimited};
    }
};

IntentClassifier::IntentClassifier(HttpClient& http, UserDefaults& defaults, const Clock& clock,
                                   KeyProvider apiKey, QString cacheFilePath, Settings settings)
    : m_chat(http), m_defaults(defaults), m_clock(clock), m_apiKey(std::move(apiKey)),
      m_cacheFilePath(std::move(cacheFilePath)), m_settings(std::move(settings)),
      m_saver(m_settings.saveDelay, [this] { saveCache(); })
{
    if (!isEndpointSafe())
        log::error(kComponent,
                   QStringLiteral("Model endpoint is not https; using heuristics only"));
    loadCache();
}

IntentClassifier::IntentClassifier(HttpClient& http, UserDefaults& defaults, const Clock& clock,
                                   KeyProvider apiKey, QString cacheFilePath)
    : IntentClassifier(http, defaults, clock, std::move(apiKey), std::move(cacheFilePath),
                       Settings{})
{}

IntentClassifier::~IntentClassifier()
{
    m_saver.flush();
}

QString IntentClassifier::systemPrompt()
{
    return QStringLiteral(
        "Classify this email's intent. Respond with JSON only.\n"
        "\n"
        "Categories:\n"
        "- direct_request: Someone asking the recipient to do something\n"
        "- waiting_on_you: Follow-up, sender is blocked on recipient\n"
        "- fyi_no_action: Informational only, no action needed\n"
        "- scheduling: Meeting or calendar coordination\n"
        "- delegation_away: Someone else is handling this\n"
        "- social_niceties: Thanks, acknowledgments, pleasantries\n"
        "- unclear: Cannot determine\n"
        "\n"
        "Respond with this exact JSON format:\n"
        "{\"intent\": \"category\", \"confidence\": 0.0-1.0, \"deadline\": \"ISO date or null\", "
        "\"ask\": \"the request in 10 words or null\"}");
}

IntentClassifier::Pass IntentClassifier::beginPass()
{
    return Pass{usableKey()};
}

// Message content goes to a third party only while the user's AI switch is on.
std::optional<QString> IntentClassifier::usableKey()
{
    const std::optional<QString> key =
        isAIEnabled() && isEndpointSafe() ? m_apiKey() : std::nullopt;
    if (!key || key->isEmpty())
        return std::nullopt;
    return key;
}

QCoro::Task<ClassificationResult> IntentClassifier::classify(QString body,
                                                             std::optional<QString> subject,
                                                             QString sender, QString messageId,
                                                             Pass* pass)
{
    if (const auto it = m_cache.constFind(messageId); it != m_cache.cend()) {
        if (log::category(kComponent).isDebugEnabled())
            log::debug(kComponent, QStringLiteral("Cache hit for %1").arg(messageId));
        co_return *it;
    }

    std::optional<QString> key;
    if (!pass)
        key = usableKey();
    else if (!pass->modelUnavailable)
        key = pass->key;
    if (key && isBackingOff(messageId))
        key.reset();
    if (key) {
        const quint64 generation = m_cacheGeneration;
        ModelAnswer answer = co_await classifyWithModel(*key, body, subject, sender);
        if (answer.result && generation != m_cacheGeneration)
            co_return *answer.result;
        if (answer.result) {
            m_failedAt.remove(messageId);
            m_cache.insert(messageId, *answer.result);
            pruneCache(m_cache, m_clock.now(), qint64(kMaxCacheAgeSeconds),
                       m_settings.maxCacheEntries,
                       [](const ClassificationResult& r) { return r.classifiedAt; });
            m_saver.schedule();
            log::info(kComponent, QStringLiteral("API classified %1 as %2")
                                      .arg(messageId, rawValue(answer.result->intent)));
            co_return *answer.result;
        }
        log::error(
            kComponent,
            QStringLiteral("API failed, falling back to heuristics: %1").arg(answer.failure));
        noteFailure(messageId);
        if (pass && answer.endpointUnusable && !pass->modelUnavailable) {
            pass->modelUnavailable = true;
            log::error(kComponent, QStringLiteral("Model unavailable; heuristics for the rest "
                                                  "of this pass"));
        }
    }

    // Heuristic answers are not cached, so the model is asked again once it is reachable (for a
    // message it failed on, after the back-off).
    ClassificationResult result = classifyWithHeuristics(body, subject);
    // One line per message of a scoring pass: built only when the category's info level is on.
    if (log::category(kComponent).isInfoEnabled())
        log::info(kComponent, QStringLiteral("Heuristics classified %1 as %2")
                                  .arg(messageId, rawValue(result.intent)));
    co_return result;
}

QCoro::Task<IntentClassifier::ModelAnswer>
IntentClassifier::classifyWithModel(QString apiKey, QString body, std::optional<QString> subject,
                                    QString sender)
{
    QString user;
    if (subject && !subject->isEmpty())
        user += QStringLiteral("Subject: ") + *subject + QLatin1Char('\n');
    user += QStringLiteral("From: ") + sender + QLatin1Char('\n');
    user += QStringLiteral("Body: ") + text::graphemePrefix(body, kMaxBodyCharacters);

    ChatRequest request;
    request.url = m_settings.endpoint;
    request.headers = {{"Authorization", "Bearer " + apiKey.toUtf8()}};
    request.model = QString::fromLatin1(kModel);
    request.messages = {ChatMessage::system(systemPrompt()), ChatMessage::user(user)};
    request.maxTokens = 100;
    request.temperature = 0.1;
    request.jsonObject = true;
    request.timeout = m_settings.timeout;

    const HttpResult response = co_await m_chat.send(std::move(request));
    if (response.isTransportError())
        co_return ModelAnswer{std::nullopt, HttpClient::errorName(*response.error), true};
    if (response.status == 429)
        co_return ModelAnswer::failed(ClassificationError::Kind::rateLimited);
    if (response.status == 401)
        co_return ModelAnswer::failed(ClassificationError::Kind::invalidAPIKey);
    if (!response.isSuccess())
        co_return ModelAnswer::failed(ClassificationError::Kind::apiError, response.status);

    const std::optional<QString> content = ChatClient::content(response.body);
    if (!content)
        co_return ModelAnswer::failed(ClassificationError::Kind::invalidResponse);
    co_return parseClassification(*content);
}

// A message the model could not classify (its text may be what fails) would otherwise cost one
// request at every sync.
bool IntentClassifier::isBackingOff(const QString& messageId) const
{
    const auto it = m_failedAt.constFind(messageId);
    return it != m_failedAt.cend() &&
           it->secsTo(m_clock.now()) < qint64(m_settings.retryAfterFailure.count());
}

void IntentClassifier::noteFailure(const QString& messageId)
{
    const QDateTime now = m_clock.now();
    m_failedAt.insert(messageId, now);
    pruneCache(m_failedAt, now, qint64(m_settings.retryAfterFailure.count()),
               m_settings.maxCacheEntries, [](const QDateTime& at) { return at; });
}

IntentClassifier::ModelAnswer IntentClassifier::parseClassification(const QString& content) const
{
    const QJsonDocument document =
        QJsonDocument::fromJson(ChatClient::stripCodeFences(content).toUtf8());
    const QJsonValue intent = document.object().value(QStringLiteral("intent"));
    if (!document.isObject() || !intent.isString())
        return ModelAnswer::failed(ClassificationError::Kind::parsingFailed);
    const QJsonObject o = document.object();

    ClassificationResult result;
    result.intent = messageIntentFromAPIString(intent.toString());
    const QJsonValue confidence = o.value(QStringLiteral("confidence"));
    result.confidence = std::clamp(confidence.isDouble() ? confidence.toDouble() : 0.7, 0.0, 1.0);
    // A date without a time is due by the end of that day in the user's own time zone: taken
    // as its first moment, a request due today would read as overdue all morning.
    if (const auto deadline = meaningfulString(o, QStringLiteral("deadline"))) {
        if (const auto day = json::parseDateOnly(*deadline))
            result.extractedDeadline = m_clock.at(*day, QTime(23, 59, 59));
    }
    result.extractedAsk = meaningfulString(o, QStringLiteral("ask"));
    result.classifiedAt = m_clock.now();
    return {result, {}};
}

ClassificationResult
IntentClassifier::classifyWithHeuristics(const QString& body,
                                         const std::optional<QString>& subject) const
{
    std::string text;
    if (subject) {
        text = PhraseTable::matchable(*subject);
        text.push_back(' ');
    }
    PhraseTable::appendMatchable(text, body);
    ClassificationResult r;
    r.classifiedAt = m_clock.now();
    const auto set = [&r](MessageIntent intent, double confidence) {
        r.intent = intent;
        r.confidence = confidence;
        return r;
    };
    if ((body.size() < 100 || text::graphemeCount(body) < 100) && kSocialPhrases.anyIn(text))
        return set(MessageIntent::socialNiceties, 0.7);
    if (kWaitingPhrases.anyIn(text))
        return set(MessageIntent::waitingOnYou, 0.7);
    if (kRequestPhrases.anyIn(text)) {
        r.extractedDeadline = heuristicDeadline(text);
        return set(MessageIntent::directRequest, 0.65);
    }
    if (kSchedulingPhrases.anyIn(text))
        return set(MessageIntent::scheduling, 0.65);
    if (kDelegationPhrases.anyIn(text))
        return set(MessageIntent::delegationAway, 0.6);
    if (kInformationPhrases.anyIn(text))
        return set(MessageIntent::fyiNoAction, 0.6);
    return set(MessageIntent::unclear, 0.3);
}

std::optional<QDateTime> IntentClassifier::heuristicDeadline(std::string_view text) const
{
    if (kFridayPhrases.anyIn(text))
        return nextWeekdayDate(Qt::Friday);
    if (kTomorrowPhrases.anyIn(text))
        return m_clock.addDays(m_clock.now(), 1);
    if (kEndOfDayPhrases.anyIn(text))
        return m_clock.at(m_clock.today(), QTime(17, 0));
    return std::nullopt;
}

// The start of the next day with that weekday, strictly after now (a week ahead on that day).
std::optional<QDateTime> IntentClassifier::nextWeekdayDate(int weekday) const
{
    const QDate today = m_clock.today();
    for (int days = 1; days <= 7; ++days) {
        const QDate date = today.addDays(days);
        if (date.dayOfWeek() == weekday)
            return m_clock.startOfDay(date);
    }
    return std::nullopt;
}

// A scoring pass asks for thousands of messages; a settings read each time would cost more than
// the classification. A switch flipped by the user takes effect within a second.
bool IntentClassifier::isAIEnabled()
{
    if (!m_aiEnabledReadAt.isValid() || m_aiEnabledReadAt.hasExpired(kAISwitchRereadMs)) {
        m_aiEnabled = m_defaults.boolean(QString::fromLatin1(kAIEnabledKey)).value_or(true);
        m_aiEnabledReadAt.start();
    }
    return m_aiEnabled;
}

bool IntentClassifier::isEndpointSafe() const
{
    return ChatClient::carriesKeySafely(m_settings.endpoint);
}

void IntentClassifier::setCacheFile(QString path)
{
    m_saver.flush();
    ++m_cacheGeneration;
    m_cache.clear();
    m_failedAt.clear();
    m_cacheFilePath = std::move(path);
    loadCache();
}

void IntentClassifier::loadCache()
{
    if (!QFile::exists(m_cacheFilePath))
        return;
    QFile file(m_cacheFilePath);
    try {
        if (!file.open(QIODevice::ReadOnly))
            throw DecodeError({}, file.errorString());
        const QJsonObject root = json::parseObject(file.readAll());
        const QDateTime now = m_clock.now();
        QHash<QString, ClassificationResult> kept =
            json::decodeObject<ClassificationResult>(root, ClassificationResult::fromJson);
        kept.removeIf([&](const auto& entry) {
            return entry.value().classifiedAt.msecsTo(now) >= qint64(kMaxCacheAgeSeconds * 1000);
        });
        m_cache = std::move(kept);
        log::info(kComponent,
                  QStringLiteral("Loaded %1 cached classifications").arg(m_cache.size()));
    } catch (const DecodeError& e) {
        log::error(kComponent,
                   QStringLiteral("Failed to load cache: %1 (%2)").arg(e.message, e.path));
        file.close();
        moveDamagedFileAside(m_cacheFilePath, kComponent);
    }
}

void IntentClassifier::saveCache()
{
    if (m_cacheFilePath.isEmpty())
        return;
    QJsonObject root;
    for (auto it = m_cache.cbegin(); it != m_cache.cend(); ++it)
        root.insert(it.key(), it->toJson());
    const QString error = DebouncedSaver::writeAtomically(
        m_cacheFilePath, QJsonDocument(root).toJson(QJsonDocument::Indented));
    if (error.isEmpty())
        log::debug(kComponent, QStringLiteral("Saved %1 classifications").arg(m_cache.size()));
    else
        log::error(kComponent, QStringLiteral("Failed to save cache: %1").arg(error));
}

} // namespace ovra
