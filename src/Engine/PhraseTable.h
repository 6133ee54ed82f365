#pragma once

#include <QString>
#include <QStringView>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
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

    /// The first phrase of the table that occurs in `text` (a matchable() string).
    std::optional<QString> firstIn(std::string_view text) const;
    bool anyIn(std::string_view text) const { return find(text) != nullptr; }
    /// Whether `text` (a matchable() string) begins with one of the phrases.
    bool prefixes(std::string_view text) const;

private:
    const std::string* find(std::string_view text) const;

    std::vector<std::string> m_phrases;
};

} // namespace ovra
