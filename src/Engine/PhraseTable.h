#pragma once

#include <QString>
#include <QStringView>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ovra {

/// A fixed list of lower-case ASCII phrases matched by plain substring containment, in list
/// order, without regard to word boundaries ("sign" is found in "design").
class PhraseTable
{
public:
    PhraseTable(std::initializer_list<const char*> phrases);

    /// `text` lower-cased for matching. Characters outside ASCII, which no phrase holds, become
    /// a placeholder byte, so a match can neither include nor span them.
    static std::string matchable(QStringView text);
    /// matchable() of `text` added to the end of `out`.
    static void appendMatchable(std::string& out, QStringView text);

    /// The first phrase of the table that occurs in `text` (a matchable() string).
    std::optional<QString> firstIn(std::string_view text) const;
    bool anyIn(std::string_view text) const { return find(text, true) < m_phrases.size(); }
    /// Whether `text` (a matchable() string) begins with one of the phrases.
    bool prefixes(std::string_view text) const;

private:
    /// List position of the first phrase found (the earliest in the list unless `any`), or
    /// the list's size when none occurs.
    std::size_t find(std::string_view text, bool any) const;

    std::vector<std::string> m_phrases;
    // Phrases of two or more bytes by their first two bytes, then list position.
    std::vector<std::pair<std::uint16_t, std::uint32_t>> m_byPair;
    // A bit per leading pair, so most text positions are passed over with one test.
    std::array<std::uint64_t, 256> m_pairBits{};
    // One-byte phrases, with their list positions.
    std::vector<std::pair<char, std::uint32_t>> m_singleBytes;
    // The list position of the first empty phrase, which occurs in every text.
    std::size_t m_firstEmpty;
};

} // namespace ovra
