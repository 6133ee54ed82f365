#include "ReflectionPrompt.h"

#include "Clock.h"
#include "Text.h"

#include <QLocale>

namespace ovra {

namespace {

const QString kSystem = QStringLiteral(
    "You are a thoughtful assistant writing a brief evening reflection for someone reviewing "
    "their day.\n"
    "\n"
    "Write 2-3 sentences that:\n"
    "- Summarize what they accomplished in a warm, human way\n"
    "- Notice any patterns (e.g., \"meeting-heavy afternoon\", \"cleared your inbox\")\n"
    "- End with something encouraging but not cheesy\n"
    "\n"
    "Be concise and genuine. No bullet points. No emojis. Just a calm, reflective paragraph.");

} // namespace

ReflectionPrompt::ReflectionPrompt(const Clock& clock) : m_clock(clock) {}

ChatMessages ReflectionPrompt::buildReflectionMessages(const QList<CompletedItem>& items) const
{
    const QLocale locale;
    QString text = QStringLiteral(
        "Write an evening reflection for someone who completed these items today:\n\n");
    for (const CompletedItem& item : items) {
        text += QStringLiteral("- ") + item.title + QStringLiteral(" (") + rawValue(item.source) +
                QStringLiteral(", ") +
                text::shortTime(m_clock.local(item.completedAt).time(), locale) +
                QStringLiteral(")\n");
    }
    text += QStringLiteral("\nTotal: ") + QString::number(items.size()) + QStringLiteral(" items");
    return {ChatMessage::system(kSystem), ChatMessage::user(text)};
}

} // namespace ovra
