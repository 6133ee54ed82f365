#pragma once

#include <QString>

namespace ovra::mime {

/// Visible text of an HTML body for a preview: tags dropped, the content of script, style,
/// head and title left out, entities decoded, runs of white space collapsed, block ends as
/// line ends. Nothing the markup names is ever loaded (no style sheet, image or link), no
/// element stack is kept, and each character is looked at a bounded number of times; the
/// work stops once `maxOutput` characters are written.
QString htmlToText(QStringView html, qsizetype maxOutput);

} // namespace ovra::mime
