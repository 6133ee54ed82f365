// The scroll bar's thumb over a view whose content fits or overflows.
#include "QmlTypes.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <gtest/gtest.h>
#include <memory>

using namespace ovra;

TEST(ThemedScrollBar, ThumbShowsOnlyWhereSomethingScrolls)
{
    struct Case
    {
        const char* name;
        int contentHeight;
        bool overflowing;
        bool thumb;
    };
    const Case cases[] = {
        {"content fits", 50, false, false},
        {"content fits though called overflowing", 50, true, false},
        {"content overflows", 400, true, true},
        {"as needed, not in use", 400, false, false},
    };
    QQmlEngine engine;
    registerQmlTypes(engine);
    for (const Case& c : cases) {
        QQmlComponent component(&engine);
        component.setData(
            QStringLiteral("import QtQuick\nimport QtQuick.Controls.Basic\nimport Ovra\n"
                           "Flickable { width: 100; height: 100; contentHeight: %1\n"
                           "  ScrollBar.vertical: ThemedScrollBar { overflowing: %2 }\n}")
                .arg(c.contentHeight)
                .arg(c.overflowing ? "true" : "false")
                .toUtf8(),
            QUrl());
        std::unique_ptr<QObject> view(component.create());
        ASSERT_TRUE(view) << component.errorString().toStdString();
        const auto* thumb = view->findChild<QQuickItem*>(QStringLiteral("scrollThumb"));
        ASSERT_TRUE(thumb) << c.name;
        EXPECT_EQ(thumb->isVisible(), c.thumb) << c.name;
    }
}
