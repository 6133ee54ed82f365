#include "DraftingService.h"

#include "AIKeychain.h"
#include "DraftingError.h"
#include "Log.h"
#include "Text.h"

namespace ovra {

namespace {

const QString kComponent = QStringLiteral("DraftingService");
const QString kReplySystemStart = QStringLiteral(
    "You are an email drafting assistant. Write a reply to the email below.\n\nGuidelines:\n- "
    "Tone: ");
const QString kReplySystemEnd = QStringLiteral(
    "\n- Start with an appropriate greeting\n- Address the key points from the original "
    "email\n- End with a professional sign-off (just the closing phrase, no name)\n- Do NOT "
    "include a subject line\n- Do NOT use placeholder text like [Your Name] - leave those "
    "out\n- Write naturally as if you are the person replying");
const QString kModificationSystem = QStringLiteral(
    "You are an email drafting assistant. Modify the draft reply according to the instruction "
    "below.\n\nKeep the general intent but apply the requested change.\nDo NOT include a "
    "subject line.\nDo NOT use placeholder text like [Your Name].");

} // namespace

DraftingService::DraftingService(HttpClient& http, const AIKeychain& keychain,
                                 std::function<bool()> aiEnabled, QUrl chatUrl)
    : m_chat(http), m_keychain(keychain), m_aiEnabled(std::move(aiEnabled)),
      m_chatUrl(std::move(chatUrl))
{
    if (!ChatClient::carriesKeySafely(m_chatUrl))
        log::error(kComponent, QStringLiteral("Model endpoint is not https; drafting is off"));
}

QCoro::Task<QString> DraftingService::generateReply(GmailFullMessage email, Tone tone,
                                                    Length length,
                                                    std::optional<QString> intent) const
{
    requireKey();
    co_return co_await complete(buildReplyMessages(email, tone, length, intent));
}

QCoro::Task<QString> DraftingService::modifyDraft(QString draft, GmailFullMessage email,
                                                  DraftModification modification) const
{
    requireKey();
    co_return co_await complete(buildModificationMessages(draft, email, modification));
}

ChatMessages DraftingService::buildReplyMessages(const GmailFullMessage& email, Tone tone,
                                                 Length length,
                                                 const std::optional<QString>& intent)
{
    const QString system = kReplySystemStart + promptPhrase(tone) + QStringLiteral("\n- Length: ") +
                           promptPhrase(length) + kReplySystemEnd;
    QString user = QStringLiteral("Original email from: ") + email.from +
                   QStringLiteral("\nSubject: ") + email.subject +
                   QStringLiteral("\n\n--- Original Message ---\n") +
                   text::graphemePrefix(email.bodyPlainText, kMaxBodyCharacters) +
                   QStringLiteral("\n--- End Original Message ---\n\nWrite a reply to this email.");
    if (intent && !intent->isEmpty())
        user += QStringLiteral("\n\nAdditional context: ") + *intent;
    return {ChatMessage::system(system), ChatMessage::user(user)};
}

ChatMessages DraftingService::buildModificationMessages(const QString& draft,
                                                        const GmailFullMessage& email,
                                                        DraftModification modification)
{
    const QString user = QStringLiteral("Original email subject: ") + email.subject +
                         QStringLiteral("\nOriginal email from: ") + email.from +
                         QStringLiteral("\n\nCurrent draft:\n---\n") + draft +
                         QStringLiteral("\n---\n\nModification requested: ") +
                         instruction(modification) +
                         QStringLiteral("\n\nRewrite the draft with this modification applied.");
    return {ChatMessage::system(kModificationSystem), ChatMessage::user(user)};
}

QCoro::Task<QString> DraftingService::complete(ChatMessages messages) const
{
    ChatRequest request;
    request.url = m_chatUrl;
    request.headers = {{"Authorization", "Bearer " + requireKey().toUtf8()}};
    request.model = QString::fromLatin1(kModel);
    request.messages = std::move(messages);
    request.maxTokens = kMaxTokens;
    request.temperature = kTemperature;
    request.timeout = kTimeout;
    const HttpResult result = co_await m_chat.send(std::move(request));
    if (result.error)
        throw HttpClient::transportFailure(*result.error);
    switch (result.status) {
    case 0:
        throw DraftingError::networkError();
    case 200:
        break;
    case 401:
        throw DraftingError::invalidAPIKey();
    default:
        throw DraftingError::apiError(result.status);
    }
    const std::optional<QString> content = ChatClient::content(result.body);
    if (!content)
        throw DraftingError::invalidResponse();
    co_return content->trimmed();
}

QString DraftingService::requireKey() const
{
    const bool usable = m_aiEnabled() && ChatClient::carriesKeySafely(m_chatUrl);
    const std::optional<QString> key = usable ? m_keychain.effectiveAPIKey() : std::nullopt;
    if (!key || key->isEmpty())
        throw DraftingError::aiNotConfigured();
    return *key;
}

QString rawValue(DraftingService::Tone tone)
{
    switch (tone) {
    case DraftingService::Tone::professional:
        return QStringLiteral("Professional");
    case DraftingService::Tone::friendly:
        return QStringLiteral("Friendly");
    case DraftingService::Tone::formal:
        return QStringLiteral("Formal");
    case DraftingService::Tone::concise:
        return QStringLiteral("Concise");
    }
    return {};
}

QString promptPhrase(DraftingService::Tone tone)
{
    switch (tone) {
    case DraftingService::Tone::professional:
        return QStringLiteral("professional and clear");
    case DraftingService::Tone::friendly:
        return QStringLiteral("warm and friendly");
    case DraftingService::Tone::formal:
        return QStringLiteral("formal and respectful");
    case DraftingService::Tone::concise:
        return QStringLiteral("brief and to-the-point");
    }
    return {};
}

std::optional<DraftingService::Tone> toneFromRawValue(const QString& raw)
{
    for (DraftingService::Tone t : allTones()) {
        if (rawValue(t) == raw)
            return t;
    }
    return std::nullopt;
}

QList<DraftingService::Tone> allTones()
{
    return {DraftingService::Tone::professional, DraftingService::Tone::friendly,
            DraftingService::Tone::formal, DraftingService::Tone::concise};
}

QString rawValue(DraftingService::Length length)
{
    switch (length) {
    case DraftingService::Length::short_:
        return QStringLiteral("Short");
    case DraftingService::Length::medium:
        return QStringLiteral("Medium");
    case DraftingService::Length::detailed:
        return QStringLiteral("Detailed");
    }
    return {};
}

QString promptPhrase(DraftingService::Length length)
{
    switch (length) {
    case DraftingService::Length::short_:
        return QStringLiteral("2-3 sentences");
    case DraftingService::Length::medium:
        return QStringLiteral("a short paragraph (4-6 sentences)");
    case DraftingService::Length::detailed:
        return QStringLiteral("a detailed response with multiple paragraphs if needed");
    }
    return {};
}

std::optional<DraftingService::Length> lengthFromRawValue(const QString& raw)
{
    for (DraftingService::Length l : allLengths()) {
        if (rawValue(l) == raw)
            return l;
    }
    return std::nullopt;
}

QList<DraftingService::Length> allLengths()
{
    return {DraftingService::Length::short_, DraftingService::Length::medium,
            DraftingService::Length::detailed};
}

} // namespace ovra
