#include "PhraseTable.h"

#include <cstring>

namespace ovra {
namespace {

constexpr char kPlaceholder = '\x01';

} // namespace

PhraseTable::PhraseTable(std::initializer_list<const char*> phrases)
    : m_phrases(phrases.begin(), phrases.end())
{}

// Scoring passes run thousands of texts against a hundred phrases: bytes searched with
// memchr/memcmp are several times quicker than QString's Unicode-aware case folding and search.
std::string PhraseTable::matchable(QStringView text)
{
    std::string out;
    out.reserve(size_t(text.size()));
    bool ascii = true;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x80) {
            ascii = false;
            break;
        }
        out.push_back(u >= 'A' && u <= 'Z' ? char(u - 'A' + 'a') : char(u));
    }
    if (ascii)
        return out;
    // Some letters outside ASCII lower-case into ASCII ones (the Kelvin sign into "k").
    out.clear();
    for (const QChar c : text.toString().toLower())
        out.push_back(c.unicode() < 0x80 ? char(c.unicode()) : kPlaceholder);
    return out;
}

const std::string* PhraseTable::find(std::string_view text) const
{
    for (const std::string& phrase : m_phrases) {
        if (memmem(text.data(), text.size(), phrase.data(), phrase.size()))
            return &phrase;
    }
    return nullptr;
}

std::optional<QString> PhraseTable::firstIn(std::string_view text) const
{
    const std::string* phrase = find(text);
    if (!phrase)
        return std::nullopt;
    return QString::fromLatin1(phrase->data(), qsizetype(phrase->size()));
}

bool PhraseTable::prefixes(std::string_view text) const
{
    for (const std::string& phrase : m_phrases) {
        if (text.starts_with(phrase))
            return true;
    }
    return false;
}

} // namespace ovra
