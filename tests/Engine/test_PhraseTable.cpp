#include "PhraseTable.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>

using namespace ovra;

namespace {

// What a table must answer: the first phrase in list order that occurs anywhere in the text.
std::optional<QString> naiveFirstIn(const std::vector<std::string>& phrases, std::string_view text)
{
    for (const std::string& phrase : phrases) {
        if (text.find(phrase) != std::string_view::npos)
            return QString::fromStdString(phrase);
    }
    return std::nullopt;
}

} // namespace

TEST(PhraseTable, FindsTheEarliestListedPhraseWhereverItSits)
{
    const PhraseTable table = {"zeta", "alpha", "x", "ab"};
    const struct
    {
        std::string_view text;
        std::optional<QString> first;
    } cases[] = {
        {"alpha then zeta", QStringLiteral("zeta")},
        {"alpha", QStringLiteral("alpha")},
        {"the x", QStringLiteral("x")}, // one byte, at the very end
        {"x", QStringLiteral("x")},     // the whole text
        {"\xe1"
         "b only",
         std::nullopt},                 // shares a filter slot with "ab", not the phrase
        {"zet alph", std::nullopt},     // prefixes of phrases
        {"grab", QStringLiteral("ab")}, // at the end
        {"", std::nullopt},
        {"alphab", QStringLiteral("alpha")}, // overlapping matches
    };
    for (const auto& c : cases) {
        EXPECT_EQ(table.firstIn(c.text), c.first) << c.text;
        EXPECT_EQ(table.anyIn(c.text), c.first.has_value()) << c.text;
    }
}

TEST(PhraseTable, AgreesWithAPlainSearchOnGeneratedTexts)
{
    // A small alphabet makes phrases share leading pairs and overlap often.
    std::mt19937 random(20250314);
    const auto word = [&random](int minLength, int maxLength) {
        std::string s(size_t(std::uniform_int_distribution(minLength, maxLength)(random)), ' ');
        for (char& c : s)
            c = "abcde "[std::uniform_int_distribution(0, 5)(random)];
        return s;
    };
    for (int round = 0; round < 200; ++round) {
        std::vector<std::string> phrases;
        for (int i = 0; i < 6; ++i)
            phrases.push_back(word(1, 4));
        std::vector<const char*> raw;
        for (const std::string& p : phrases)
            raw.push_back(p.c_str());
        // The table copies its phrases; `raw` only has to outlive the constructor.
        const PhraseTable table = {raw[0], raw[1], raw[2], raw[3], raw[4], raw[5]};
        for (int i = 0; i < 20; ++i) {
            const std::string text = word(0, 24);
            ASSERT_EQ(table.firstIn(text), naiveFirstIn(phrases, text))
                << "text '" << text << "' round " << round;
            ASSERT_EQ(table.anyIn(text), naiveFirstIn(phrases, text).has_value());
        }
    }
}

TEST(PhraseTable, MatchableTextsJoinAsTheirJoinedText)
{
    for (const QString& piece :
         {QStringLiteral("Re: Budget"), QStringLiteral("Caf\u00e9 KELVIN \u212a"), QString()}) {
        std::string joined = PhraseTable::matchable(QStringLiteral("Hello "));
        PhraseTable::appendMatchable(joined, piece);
        EXPECT_EQ(joined, PhraseTable::matchable(QStringLiteral("Hello ") + piece));
    }
    EXPECT_EQ(PhraseTable::matchable(QStringLiteral("\u212a")), "k");
}
