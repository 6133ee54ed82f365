#pragma once

#include <QString>

namespace ovra::text {

/// The first `count` user-perceived characters (grapheme clusters) of `s`.
QString graphemePrefix(const QString& s, int count);
/// Number of grapheme clusters in `s`.
int graphemeCount(const QString& s);
/// Equality after Unicode NFC normalisation.
bool nfcEquals(const QString& a, const QString& b);

} // namespace ovra::text
