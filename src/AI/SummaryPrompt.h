#pragma once

#include "ChatMessage.h"

namespace ovra {

class Clock;
struct Signal;
enum class SignalSource;

/// The messages that ask for one item's summary as JSON.
class SummaryPrompt
{
public:
    /// Added after an answer that could not be parsed.
    static const QString kStricterRetryMessage;
    /// Longest part of an item's text that is sent, in user-perceived characters.
    static constexpr int kMaxSnippetCharacters = 2000;

    explicit SummaryPrompt(const Clock& clock);

    /// [system, user]: the instructions with the source's advice, then the item itself.
    ChatMessages buildSummaryMessages(const Signal& signal) const;

    static QString contextBlock(SignalSource source);

private:
    QString userMessage(const Signal& signal) const;

    const Clock& m_clock;
};

} // namespace ovra
