// Inline Markdown to rich text: the inline elements and how they nest, block syntax and blanks
// kept as typed, outside text escaped, and images never named as a resource. Long hostile
// inputs are replayed by the markdown fuzz target.
#include "InlineMarkdown.h"

#include <gtest/gtest.h>

using namespace ovra;

namespace {

QString body(const QString& markdown)
{
    const QString html = inlineMarkdown::toRichText(markdown);
    const QString open = QStringLiteral("<span style=\"white-space:pre-wrap\">");
    EXPECT_TRUE(html.startsWith(open) && html.endsWith(QStringLiteral("</span>")));
    return html.mid(open.size(), html.size() - open.size() - 7);
}

} // namespace

TEST(InlineMarkdown, RendersTheInlineElements)
{
    const struct
    {
        const char* markdown;
        const char* html;
    } cases[] = {
        {"**bold** and *it*", "<b>bold</b> and <i>it</i>"},
        {"a `x < y` b", "a <code>x &lt; y</code> b"},
        {"~~gone~~", "<s>gone</s>"},
        {"[the deck](https://example.com/d?a=1&b=2)",
         "<a href=\"https://example.com/d?a=1&amp;b=2\">the deck</a>"},
        {"*a **b** c*", "<i>a <b>b</b> c</i>"},
        {"snake_case_name", "snake_case_name"},
        {"2 * 3 * 4", "2 * 3 * 4"},
        {"\\*kept\\*", "*kept*"},
        {"# Title\n\n- item  two", "# Title\n\n- item  two"},
        {"<script>alert(1)</script> & \"q\"",
         "&lt;script&gt;alert(1)&lt;/script&gt; &amp; &quot;q&quot;"},
        {"**unclosed", "**unclosed"},
        {"***both***", "<i><b>both</b></i>"},
        {"**a*", "*<i>a</i>"},
        {"*a `b*` c*", "<i>a <code>b*</code> c</i>"},
        {"``a ` b`` `", "<code>a ` b</code> `"},
        {"[outer [inner](x) label](y)", "[outer <a href=\"x\">inner</a> label](y)"},
        {"*a [b* c](x)", "*a <a href=\"x\">b* c</a>"},
        {"[a](b", "[a](b"},
        {"~~a~ b~~", "<s>a~ b</s>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(body(QString::fromUtf8(c.markdown)).toStdString(), c.html) << c.markdown;
}

TEST(InlineMarkdown, ImagesShowTheirDescriptionOnly)
{
    const QString html = inlineMarkdown::toRichText(
        "see ![the chart](file:///etc/passwd) and ![](http://t.example/p.png)");
    EXPECT_EQ(body("see ![the chart](file:///etc/passwd) and ![](http://t.example/p.png)"),
              "see the chart and ");
    EXPECT_FALSE(html.contains("img", Qt::CaseInsensitive));
    EXPECT_FALSE(html.contains("file:"));
}
