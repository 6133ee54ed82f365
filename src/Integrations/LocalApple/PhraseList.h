#pragma once

#include <QStringList>
#include <optional>

namespace ovra {

/// A table of lower-case phrases looked for inside a lower-cased text. It is written as one
/// text with a bar between phrases, in the order in which they are tried. Unlike the engine's
/// PhraseTable, which matches ASCII only, it holds any text (the message tables list emoji) and
/// also answers whether a whole text is one of its phrases.
class PhraseList
{
public:
    explicit PhraseList(const QString& barSeparated);

    /// The first phrase of the table that the text contains.
    std::optional<QString> firstIn(const QString& text) const;
    bool anyIn(const QString& text) const { return firstIn(text).has_value(); }
    /// The text is one of the phrases.
    bool isOneOf(const QString& text) const { return m_phrases.contains(text); }

private:
    QStringList m_phrases;
};

} // namespace ovra
