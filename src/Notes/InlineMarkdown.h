#pragma once

#include <QString>

namespace ovra {

/// Inline Markdown (emphasis, strong emphasis, code spans, strikethrough, links) as the rich
/// text subset a text view draws. Block syntax stays as typed and every blank and line break
/// stays in place. Everything else is escaped text: no image, style or other resource is ever
/// named, so drawing the result loads nothing; an image shows as its description.
namespace inlineMarkdown {

QString toRichText(const QString& markdown);

} // namespace inlineMarkdown
} // namespace ovra
