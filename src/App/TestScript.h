#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>
#include <chrono>
#include <functional>

class QQuickItem;
class QQuickWindow;

namespace ovra {

class CallbackRouter;

/// The hook of the separate-process tests: with OVRA_TEST_SCRIPT naming a file, the running
/// app follows its commands, one a line, against its own window, and then quits; the exit
/// code is 0 after "quit" and 1 at the first command that fails (the reason goes to stderr).
///
///   wait NAME             one item of that object name is visible (shown and not transparent)
///   wait-gone NAME        no item of that name is visible
///   wait-opaque NAME      the item is shown in full (fully opaque, unscaled): its fade-in ended
///   wait-text TEXT        a visible text shows exactly TEXT
///   wait-no-text TEXT     no text item holds TEXT any more, not even a hidden one
///   absent-text TEXT      no visible text shows TEXT (checked once)
///   click NAME | click-text TEXT   once it is visible (and enabled)
///   hover NAME            moves the pointer over the item once it is visible
///   hover-text TEXT       moves the pointer over the visible text TEXT
///   type NAME TEXT        clicks the field and types TEXT (the rest of the line) over its text
///   snapshot NAME         NAME-light.png and NAME-dark.png in OVRA_TEST_SCREENSHOTS, once
///                         the window's ending motion is over
///   callback HOST         waits for an ovra:// URL to HOST to be routed here
///   quit
///
/// NAME may be "OUTER/NAME": an item inside the item named OUTER. Each wait gives up after
/// kTimeout. Blank lines and lines starting with "#" are skipped.
class TestScript : public QObject
{
public:
    static constexpr std::chrono::milliseconds kTimeout{20000};

    TestScript(QStringList lines, QString screenshotDir, CallbackRouter& callbacks,
               std::function<QQuickWindow*()> window, QObject* parent = nullptr);

    /// Reads the script OVRA_TEST_SCRIPT names; an empty list when none is set or it cannot
    /// be read.
    static QStringList linesFromEnvironment();

    /// Runs the script from the event loop and quits the application at its end.
    void start();

private:
    QCoro::Task<> run();
    /// Empty on success, else why the command failed.
    QCoro::Task<QString> execute(const QString& command, const QString& argument);
    QCoro::Task<bool> waitUntil(std::function<bool()> condition);

    QList<QQuickItem*> visibleItems() const;
    /// Every item of the scene, shown or not.
    QList<QQuickItem*> allItems() const;
    /// What the items named by `path`'s last part look like, for a failed wait's message.
    QString describe(const QString& path) const;
    QQuickItem* named(const QString& path) const;
    QQuickItem* showing(const QString& text) const;
    /// Whether a text item of the scene holds `text`, hidden or not.
    bool holds(const QString& text) const;
    QStringList shownTexts() const;
    void click(QQuickItem* item);
    void hover(QQuickItem* item);
    void type(const QString& text);
    QCoro::Task<bool> snapshot(QString name);

    QStringList m_lines;
    QString m_screenshotDir;
    CallbackRouter& m_callbacks;
    std::function<QQuickWindow*()> m_window;
    QStringList m_routedHosts;
};

} // namespace ovra
