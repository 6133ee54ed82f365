#include "RowFootprint.h"

#include "Sqlite.h"

#include <algorithm>

namespace ovra::server::RowFootprint {

namespace {
// Measured with glibc's malloc statistics on what RowCodec::row makes (Qt 6.4): a value takes
// 16 bytes in its array or object; a string 8 more and its text rounded up to 8; an array or
// object with anything in it about 128 bytes of its own. Each of those grows by doubling, so it
// may hold up to twice what it uses.
constexpr qint64 kGrowth = 2;
constexpr qint64 kValue = 16;
constexpr qint64 kStringHead = 16;
constexpr qint64 kContainer = 128;
// The row's own object, and what a write keeps beside it: its row id, and its change.
constexpr qint64 kRow = 1024;

// A string's text, as Qt keeps it: ASCII as it is, anything else as UTF-8 or UTF-16, whichever
// the value came from.
struct StringText
{
    qint64 bytes = 0;
    qint64 utf16Units = 0;
    bool ascii = true;

    void take(char c)
    {
        const auto byte = uchar(c);
        ++bytes;
        if (byte < 0x80) {
            ++utf16Units;
            return;
        }
        ascii = false;
        // A lead byte starts a character; one of four bytes needs a surrogate pair.
        if ((byte & 0xC0) != 0x80)
            ++utf16Units;
        if ((byte & 0xF8) == 0xF0)
            ++utf16Units;
    }

    // A JSON escape: "\uXXXX" stands for one UTF-16 unit, any other for one ASCII byte.
    void takeEscape(QByteArrayView escape)
    {
        bool ok = false;
        const uint unit = escape.size() == 6 ? escape.sliced(2).toByteArray().toUInt(&ok, 16) : 0;
        ++utf16Units;
        bytes += !ok || unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
        ascii = ascii && (!ok || unit < 0x80);
    }

    qint64 held() const { return kStringHead + (ascii ? bytes : std::max(bytes, 2 * utf16Units)); }
};

// The length of the JSON escape at `at` in `text`.
qsizetype escapeLength(QByteArrayView text, qsizetype at)
{
    return std::min<qsizetype>(text.size() - at, text.sliced(at).startsWith("\\u") ? 6 : 2);
}

// What a string of `utf8` holds, its value aside.
qint64 ofString(QByteArrayView utf8)
{
    StringText text;
    for (const char c : utf8)
        text.take(c);
    return kGrowth * text.held();
}

// What a Json or TextArray column stored as `text` holds once parsed, its value aside.
qint64 ofJson(QByteArrayView text)
{
    qint64 held = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        switch (text[i]) {
        case '"': {
            StringText string;
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                if (text[i] != '\\') {
                    string.take(text[i]);
                    continue;
                }
                const qsizetype length = escapeLength(text, i);
                string.takeEscape(text.sliced(i, length));
                i += length - 1;
            }
            held += string.held();
            break;
        }
        case '[':
        case '{':
            // An empty array or object is a value alone; any other has a container, which holds
            // its first member.
            if (i + 1 < text.size() && (text[i + 1] == ']' || text[i + 1] == '}'))
                ++i;
            else
                held += kContainer + kValue;
            break;
        case ',':
        case ':':
            held += kValue;
            break;
        default:
            break;
        }
    }
    return kGrowth * held;
}

} // namespace

qint64 of(const TableDef& table, const SqliteStatement& statement, int first)
{
    qint64 held = kRow;
    for (qsizetype i = 0; i < table.columns.size(); ++i) {
        const Column& column = table.columns[i];
        const int index = int(first + i);
        // The column's name and its value in the row's object.
        held += kGrowth * (2 * kValue + kStringHead + column.name.size());
        if (statement.isNull(index) || column.type == ColumnType::Integer ||
            column.type == ColumnType::Boolean)
            continue;
        const QByteArrayView text = statement.utf8(index);
        held += column.type == ColumnType::Json || column.type == ColumnType::TextArray
                    ? ofJson(text)
                    : ofString(text);
    }
    return held;
}

} // namespace ovra::server::RowFootprint
