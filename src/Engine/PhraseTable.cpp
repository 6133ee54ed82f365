#include "PhraseTable.h"

#include <algorithm>

namespace ovra {
namespace {

constexpr char kPlaceholder = '\x01';

std::uint16_t pairAt(const char* at)
{
    return std::uint16_t((std::uint16_t(std::uint8_t(at[0])) << 8) | std::uint8_t(at[1]));
}

// Seven bits of each byte: exact for the ASCII that matchable text holds; other pairs that share
// a slot are told apart by the lookup.
std::size_t slotOf(std::uint16_t pair)
{
    return ((pair >> 1) & 0x3f80) | (pair & 0x7f);
}

} // namespace

PhraseTable::PhraseTable(std::initializer_list<const char*> phrases)
    : m_phrases(phrases.begin(), phrases.end()), m_firstEmpty(m_phrases.size())
{
    for (std::size_t i = 0; i < m_phrases.size(); ++i) {
        const std::string& phrase = m_phrases[i];
        if (phrase.empty()) {
            m_firstEmpty = std::min(m_firstEmpty, i);
        } else if (phrase.size() == 1) {
            m_singleBytes.emplace_back(phrase[0], std::uint32_t(i));
        } else {
            const std::uint16_t pair = pairAt(phrase.data());
            m_byPair.emplace_back(pair, std::uint32_t(i));
            m_pairBits[slotOf(pair) / 64] |= std::uint64_t(1) << (slotOf(pair) % 64);
        }
    }
    std::sort(m_byPair.begin(), m_byPair.end());
}

// Scoring passes run thousands of texts against a hundred phrases: one pass over the bytes,
// where a bit test rules out almost every position, replaces a search per phrase.
std::size_t PhraseTable::find(std::string_view text, bool any) const
{
    std::size_t best = m_firstEmpty;
    if (any && best < m_phrases.size())
        return best;
    const char* data = text.data();
    for (std::size_t at = 0; at + 1 < text.size() && best > 0; ++at) {
        const std::uint16_t pair = pairAt(data + at);
        const std::size_t slot = slotOf(pair);
        if (!(m_pairBits[slot / 64] & (std::uint64_t(1) << (slot % 64))))
            continue;
        const std::string_view rest = text.substr(at);
        // Within one pair the candidates come in list order: the first that fits is the earliest.
        for (auto it = std::lower_bound(m_byPair.begin(), m_byPair.end(),
                                        std::pair<std::uint16_t, std::uint32_t>(pair, 0));
             it != m_byPair.end() && it->first == pair && it->second < best; ++it) {
            if (rest.starts_with(m_phrases[it->second])) {
                best = it->second;
                if (any)
                    return best;
                break;
            }
        }
    }
    for (const auto& [byte, index] : m_singleBytes) {
        if (index < best && text.find(byte) != std::string_view::npos) {
            best = index;
            if (any)
                return best;
        }
    }
    return best;
}

std::string PhraseTable::matchable(QStringView text)
{
    std::string out;
    appendMatchable(out, text);
    return out;
}

void PhraseTable::appendMatchable(std::string& out, QStringView text)
{
    const std::size_t start = out.size();
    out.resize(start + std::size_t(text.size()));
    char* to = out.data() + start;
    const char16_t* from = text.utf16();
    // Written without a branch per character, so the loop runs over many at once.
    char16_t seen = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = from[i];
        seen |= u;
        to[i] = char(u + (char16_t(u - u'A') < 26 ? 32 : 0));
    }
    if (seen < 0x80)
        return;
    // Some letters outside ASCII lower-case into ASCII ones (the Kelvin sign into "k").
    out.resize(start);
    for (const QChar lower : text.toString().toLower())
        out.push_back(lower.unicode() < 0x80 ? char(lower.unicode()) : kPlaceholder);
}

std::optional<QString> PhraseTable::firstIn(std::string_view text) const
{
    const std::size_t index = find(text, false);
    if (index >= m_phrases.size())
        return std::nullopt;
    const std::string& phrase = m_phrases[index];
    return QString::fromLatin1(phrase.data(), qsizetype(phrase.size()));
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
