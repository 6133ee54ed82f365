#include "PhraseList.h"

namespace ovra {

PhraseList::PhraseList(const QString& barSeparated) : m_phrases(barSeparated.split(u'|')) {}

std::optional<QString> PhraseList::firstIn(const QString& text) const
{
    for (const QString& phrase : m_phrases) {
        if (text.contains(phrase))
            return phrase;
    }
    return std::nullopt;
}

} // namespace ovra
