#pragma once

// Finding, reading and clicking items of a Qt Quick scene by objectName, and light and dark
// screenshots of its window.

#include "WindowSnapshot.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QtQuickTest/quicktest.h>
#include <gtest/gtest.h>

namespace ovra::test {

class QuickScene
{
public:
    explicit QuickScene(QQuickView& view) : m_view(view) {}

    /// Every item of the scene (popups included), in visual-tree order.
    QList<QQuickItem*> allItems() const
    {
        QList<QQuickItem*> out{m_view.contentItem()};
        for (qsizetype i = 0; i < out.size(); ++i)
            out.append(out[i]->childItems());
        return out;
    }

    QList<QQuickItem*> items(const QString& name, bool visibleOnly = true) const
    {
        QList<QQuickItem*> out;
        for (QQuickItem* i : allItems()) {
            if (i->objectName() == name && (!visibleOnly || i->isVisible()))
                out.append(i);
        }
        return out;
    }

    /// The one visible item of that name (a test failure when there are none or several).
    QQuickItem* item(const QString& name) const
    {
        const QList<QQuickItem*> found = items(name);
        EXPECT_EQ(found.size(), 1) << name.toStdString();
        return found.value(0);
    }

    bool shown(const QString& name) const { return !items(name).isEmpty(); }
    QString text(const QString& name) const { return item(name)->property("text").toString(); }

    /// Texts of all visible text items, in scene order.
    QStringList visibleTexts() const
    {
        QStringList out;
        for (const QQuickItem* i : allItems()) {
            if (i->isVisible() && i->inherits("QQuickText"))
                out.append(i->property("text").toString());
        }
        return out;
    }

    void click(QQuickItem* target)
    {
        // Aim where the user sees the item: a change just made (an item shown) is laid out
        // only on the window's next polish, which a fast run can reach before.
        ASSERT_TRUE(QQuickTest::qWaitForPolish(&m_view, 5000));
        ASSERT_TRUE(target && target->isVisible());
        const QPointF centre = target->mapToScene({target->width() / 2, target->height() / 2});
        QTest::mouseClick(&m_view, Qt::LeftButton, {}, centre.toPoint());
    }

    void click(const QString& name) { click(item(name)); }

    /// Saves the window as <name>-light.png and <name>-dark.png in `dir`.
    void snapshot(const QString& dir, const QString& name)
    {
        ASSERT_TRUE(QDir().mkpath(dir));
        EXPECT_TRUE(QCoro::waitFor(saveLightAndDark(m_view, QDir(dir).filePath(name))))
            << name.toStdString();
    }

private:
    QQuickView& m_view;
};

} // namespace ovra::test
