#pragma once

#include "ChatClient.h"
#include "DraftModification.h"
#include "GmailFullMessage.h"

#include <QCoro/QCoroTask>
#include <QUrl>
#include <functional>
#include <optional>

namespace ovra {

class AIKeychain;

/// Writes a reply to a received mail, or rewrites a draft, with one chat-completions request
/// sent straight to OpenAI with the user's own key. Keeps nothing between calls. Failures are
/// thrown as DraftingError, transport failures as the transport's Error.
class DraftingService
{
public:
    /// The tone of a reply; the raw value is its label in the composer.
    enum class Tone
    {
        professional,
        friendly,
        formal,
        concise,
    };
    /// How long a reply should be.
    enum class Length
    {
        short_,
        medium,
        detailed,
    };

    static constexpr const char* kModel = "gpt-4o-mini";
    static constexpr int kMaxTokens = 800;
    static constexpr double kTemperature = 0.7;
    /// Received text beyond this many characters is left out of the prompt.
    static constexpr int kMaxBodyCharacters = 3000;
    static constexpr std::chrono::seconds kTimeout{30};

    /// `aiEnabled` is the user's AI switch: while it is off nothing is sent. Nor is anything sent
    /// to a `chatUrl` the key cannot travel to safely.
    DraftingService(HttpClient& http, const AIKeychain& keychain, std::function<bool()> aiEnabled,
                    QUrl chatUrl);

    QCoro::Task<QString> generateReply(GmailFullMessage email, Tone tone, Length length,
                                       std::optional<QString> intent) const;
    QCoro::Task<QString> modifyDraft(QString draft, GmailFullMessage email,
                                     DraftModification modification) const;

    static ChatMessages buildReplyMessages(const GmailFullMessage& email, Tone tone, Length length,
                                           const std::optional<QString>& intent);
    static ChatMessages buildModificationMessages(const QString& draft,
                                                  const GmailFullMessage& email,
                                                  DraftModification modification);

    /// Sends one conversation; the answer's text without surrounding white space.
    QCoro::Task<QString> complete(ChatMessages messages) const;

private:
    /// The key to send with, or aiNotConfigured (also while the AI is switched off).
    QString requireKey() const;

    ChatClient m_chat;
    const AIKeychain& m_keychain;
    std::function<bool()> m_aiEnabled;
    QUrl m_chatUrl;
};

QString rawValue(DraftingService::Tone tone);
QString promptPhrase(DraftingService::Tone tone);
std::optional<DraftingService::Tone> toneFromRawValue(const QString& raw);
QList<DraftingService::Tone> allTones();

QString rawValue(DraftingService::Length length);
QString promptPhrase(DraftingService::Length length);
std::optional<DraftingService::Length> lengthFromRawValue(const QString& raw);
QList<DraftingService::Length> allLengths();

} // namespace ovra
