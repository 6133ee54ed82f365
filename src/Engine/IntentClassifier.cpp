#include "IntentClassifier.h"

#include "AIKeyLookup.h"
#include "AppPaths.h"
#include "ClassificationError.h"
#include "Clock.h"
#include "HttpClient.h"
#include "Json.h"
#include "Keychain.h"
#include "Log.h"
#include "Text.h"
#include "UserDefaults.h"

#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <algorithm>
#include <span>

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("IntentClassifier");

using Phrases = std::span<const QLatin1String>;

const QLatin1String kSocialPhrases[] = {
    QLatin1String("thanks"), QLatin1String("thank you"),   QLatin1String("appreciated"),
    QLatin1String("got it"), QLatin1String("sounds good"), QLatin1String("perfect"),
    QLatin1String("great"),  QLatin1String("awesome"),     QLatin1String("will do"),
};

const QLatin1String kWaitingPhrases[] = {
    QLatin1String("following up"),        QLatin1String("checking in"),
    QLatin1String("any update"),          QLatin1String("circling back"),
    QLatin1String("haven't heard"),       QLatin1String("awaiting your"),
    QLatin1String("still waiting"),       QLatin1String("reminder"),
    QLatin1String("wanted to follow up"), QLatin1String("just checking"),
    QLatin1String("touching base"),       QLatin1String("did you get a chance"),
    QLatin1String("any progress"),        QLatin1String("where are we"),
};

const QLatin1String kRequestPhrases[] = {
    QLatin1String("can you"),  QLatin1String("could you"),     QLatin1String("would you"),
    QLatin1String("please"),   QLatin1String("need you to"),   QLatin1String("i need"),
    QLatin1String("we need"),  QLatin1String("approve"),       QLatin1String("review"),
    QLatin1String("sign"),     QLatin1String("confirm"),       QLatin1String("let me know"),
    QLatin1String("send me"),  QLatin1String("share"),         QLatin1String("update"),
    QLatin1String("complete"), QLatin1String("by end of day"), QLatin1String("by eod"),
    QLatin1String("asap"),     QLatin1String("urgent"),        QLatin1String("deadline"),
};

const QLatin1String kSchedulingPhrases[] = {
    QLatin1String("meeting"),     QLatin1String("calendar"),  QLatin1String("schedule"),
    QLatin1String("available"),   QLatin1String("free time"), QLatin1String("let's meet"),
    QLatin1String("can we meet"), QLatin1String("call"),      QLatin1String("sync up"),
    QLatin1String("catch up"),    QLatin1String("what time"), QLatin1String("when can"),
    QLatin1String("slot"),        QLatin1String("book"),
};

const QLatin1String kDelegationPhrases[] = {
    QLatin1String("i'll handle"),  QLatin1String("i've got this"), QLatin1String("taken care of"),
    QLatin1String("already done"), QLatin1String("no need"),       QLatin1String("don't worry"),
    QLatin1String("i'm on it"),    QLatin1String("assigned to"),   QLatin1String("forwarding to"),
    QLatin1String("passing to"),   QLatin1String("looping in"),
};

const QLatin1String kInformationPhrases[] = {
    QLatin1String("fyi"),
    QLatin1String("for your information"),
    QLatin1String("just wanted to share"),
    QLatin1String("heads up"),
    QLatin1String("letting you know"),
    QLatin1String("attached"),
    QLatin1String("see below"),
    QLatin1String("for reference"),
    QLatin1String("no action needed"),
    QLatin1String("no response needed"),
};

bool containsAny(const QString& text, Phrases phrases)
{
    return std::any_of(phrases.begin(), phrases.end(),
                       [&text](const QLatin1String& phrase) { return text.contains(phrase); });
}

/// A text field of the model's answer that means something: not empty and not "null".
std::optional<QString> meaningfulString(const QJsonObject& o, const QString& key)
{
    const QJsonValue v = o.value(key);
    if (!v.isString() || v.toString().isEmpty() || v.toString() == QLatin1String("null"))
        return std::nullopt;
    return v.toString();
}

} // namespace

struct IntentClassifier::ModelAnswer
{
    std::optional<ClassificationResult> result;
    /// Why there is no result, for the log.
    QString failure;

    static ModelAnswer failed(ClassificationError::Kind kind, int status = 0)
    {
        return {std::nullopt, ClassificationError{kind, status}.description()};
    }
};

IntentClassifier::IntentClassifier(HttpClient& http, UserDefaults& defaults, const Clock& clock,
                                   KeyProvider apiKey, QString cacheFilePath, Settings settings)
    : m_http(http), m_defaults(defaults), m_clock(clock), m_apiKey(std::move(apiKey)),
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

IntentClassifier& IntentClassifier::shared()
{
    static AIKeyLookup keys(Keychain::shared());
    static IntentClassifier classifier(
        HttpClient::shared(), UserDefaults::standard(), Clock::system(),
        [] { return keys.effectiveAPIKey(); },
        AppPaths::dataFile(QStringLiteral("intent_cache.json")));
    return classifier;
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

QCoro::Task<ClassificationResult> IntentClassifier::classify(QString body,
                                                             std::optional<QString> subject,
                                                             QString sender, QString messageId)
{
    if (const auto it = m_cache.constFind(messageId); it != m_cache.cend()) {
        log::debug(kComponent, QStringLiteral("Cache hit for %1").arg(messageId));
        co_return *it;
    }

    // Message content goes to a third party only while the user's AI switch is on.
    const bool aiEnabled = m_defaults.boolean(QString::fromLatin1(kAIEnabledKey)).value_or(true);
    const std::optional<QString> key = aiEnabled && isEndpointSafe() ? m_apiKey() : std::nullopt;
    if (key && !key->isEmpty()) {
        ModelAnswer answer = co_await classifyWithModel(*key, body, subject, sender);
        if (answer.result) {
            m_cache.insert(messageId, *answer.result);
            m_saver.schedule();
            log::info(kComponent, QStringLiteral("API classified %1 as %2")
                                      .arg(messageId, rawValue(answer.result->intent)));
            co_return *answer.result;
        }
        log::error(
            kComponent,
            QStringLiteral("API failed, falling back to heuristics: %1").arg(answer.failure));
    }

    // Heuristic answers are not cached, so the model is asked again once it is reachable.
    ClassificationResult result = classifyWithHeuristics(body, subject);
    log::info(
        kComponent,
        QStringLiteral("Heuristics classified %1 as %2").arg(messageId, rawValue(result.intent)));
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

    const QJsonObject payload{
        {QStringLiteral("model"), QString::fromLatin1(kModel)},
        {QStringLiteral("messages"),
         QJsonArray{
             QJsonObject{{QStringLiteral("role"), QStringLiteral("system")},
                         {QStringLiteral("content"), systemPrompt()}},
             QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                         {QStringLiteral("content"), user}},
         }},
        {QStringLiteral("max_tokens"), 100},
        {QStringLiteral("temperature"), 0.1},
        {QStringLiteral("response_format"),
         QJsonObject{{QStringLiteral("type"), QStringLiteral("json_object")}}},
    };
    HttpRequest request;
    request.method = "POST";
    request.url = m_settings.endpoint;
    request.timeout = m_settings.timeout;
    request.headers = {{"Authorization", "Bearer " + apiKey.toUtf8()},
                       {"Content-Type", "application/json"}};
    request.body = QJsonDocument(payload).toJson(QJsonDocument::Compact);

    const HttpResult response = co_await m_http.send(std::move(request));
    if (response.isTransportError())
        co_return ModelAnswer{std::nullopt, HttpClient::errorName(*response.error)};
    if (response.status == 429)
        co_return ModelAnswer::failed(ClassificationError::Kind::rateLimited);
    if (response.status == 401)
        co_return ModelAnswer::failed(ClassificationError::Kind::invalidAPIKey);
    if (!response.isSuccess())
        co_return ModelAnswer::failed(ClassificationError::Kind::apiError, response.status);

    // choices[0].message.content must be a string.
    const QJsonDocument document = QJsonDocument::fromJson(response.body);
    const QJsonArray choices = document.object().value(QStringLiteral("choices")).toArray();
    const QJsonValue content = choices.first()
                                   .toObject()
                                   .value(QStringLiteral("message"))
                                   .toObject()
                                   .value(QStringLiteral("content"));
    if (!document.isObject() || choices.isEmpty() || !content.isString())
        co_return ModelAnswer::failed(ClassificationError::Kind::invalidResponse);
    co_return parseClassification(content.toString());
}

IntentClassifier::ModelAnswer IntentClassifier::parseClassification(const QString& content) const
{
    QString text = content.trimmed();
    if (text.startsWith(QLatin1String("```json")))
        text.remove(0, 7);
    if (text.startsWith(QLatin1String("```")))
        text.remove(0, 3);
    if (text.endsWith(QLatin1String("```")))
        text.chop(3);
    text = text.trimmed();

    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    const QJsonValue intent = document.object().value(QStringLiteral("intent"));
    if (!document.isObject() || !intent.isString())
        return ModelAnswer::failed(ClassificationError::Kind::parsingFailed);
    const QJsonObject o = document.object();

    ClassificationResult result;
    result.intent = messageIntentFromAPIString(intent.toString());
    const QJsonValue confidence = o.value(QStringLiteral("confidence"));
    result.confidence = std::clamp(confidence.isDouble() ? confidence.toDouble() : 0.7, 0.0, 1.0);
    // A date without a time is that day in the user's own time zone.
    if (const auto deadline = meaningfulString(o, QStringLiteral("deadline"))) {
        if (const auto day = json::parseDateOnly(*deadline))
            result.extractedDeadline = m_clock.startOfDay(*day);
    }
    result.extractedAsk = meaningfulString(o, QStringLiteral("ask"));
    result.classifiedAt = m_clock.now();
    return {result, {}};
}

ClassificationResult
IntentClassifier::classifyWithHeuristics(const QString& body,
                                         const std::optional<QString>& subject) const
{
    const QString text = (subject ? *subject + QLatin1Char(' ') + body : body).toLower();
    ClassificationResult r;
    r.classifiedAt = m_clock.now();
    const auto set = [&r](MessageIntent intent, double confidence) {
        r.intent = intent;
        r.confidence = confidence;
        return r;
    };
    if (text::graphemeCount(body) < 100 && containsAny(text, kSocialPhrases))
        return set(MessageIntent::socialNiceties, 0.7);
    if (containsAny(text, kWaitingPhrases))
        return set(MessageIntent::waitingOnYou, 0.7);
    if (containsAny(text, kRequestPhrases)) {
        r.extractedDeadline = heuristicDeadline(text);
        return set(MessageIntent::directRequest, 0.65);
    }
    if (containsAny(text, kSchedulingPhrases))
        return set(MessageIntent::scheduling, 0.65);
    if (containsAny(text, kDelegationPhrases))
        return set(MessageIntent::delegationAway, 0.6);
    if (containsAny(text, kInformationPhrases))
        return set(MessageIntent::fyiNoAction, 0.6);
    return set(MessageIntent::unclear, 0.3);
}

std::optional<QDateTime> IntentClassifier::heuristicDeadline(const QString& text) const
{
    const QDateTime now = m_clock.now();
    if (text.contains(QLatin1String("by friday")) || text.contains(QLatin1String("by end of week")))
        return nextWeekdayDate(Qt::Friday);
    if (text.contains(QLatin1String("by tomorrow")))
        return m_clock.addDays(now, 1);
    if (text.contains(QLatin1String("by end of day")) || text.contains(QLatin1String("by eod")) ||
        text.contains(QLatin1String("today")))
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

// The bearer key must never travel in clear; loopback stays allowed for local fakes and proxies.
bool IntentClassifier::isEndpointSafe() const
{
    const QUrl& url = m_settings.endpoint;
    if (url.scheme() == QLatin1String("https"))
        return true;
    return url.scheme() == QLatin1String("http") && QHostAddress(url.host()).isLoopback();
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
        QHash<QString, ClassificationResult> kept;
        for (auto it = root.begin(); it != root.end(); ++it) {
            if (!it->isObject())
                throw DecodeError(it.key(), QStringLiteral("entry is not an object"));
            const ClassificationResult result = ClassificationResult::fromJson(it->toObject());
            if (result.classifiedAt.msecsTo(now) < qint64(kMaxCacheAgeSeconds * 1000))
                kept.insert(it.key(), result);
        }
        m_cache = std::move(kept);
        log::info(kComponent,
                  QStringLiteral("Loaded %1 cached classifications").arg(m_cache.size()));
    } catch (const DecodeError& e) {
        log::error(kComponent,
                   QStringLiteral("Failed to load cache: %1 (%2)").arg(e.message, e.path));
    }
}

void IntentClassifier::saveCache()
{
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
