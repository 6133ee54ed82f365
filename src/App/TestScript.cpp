#include "TestScript.h"

#include "Async.h"
#include "CallbackRouter.h"
#include "WindowSnapshot.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTextStream>
#include <QTimer>
#include <algorithm>

namespace ovra {
namespace {

constexpr std::chrono::milliseconds kPoll{50};

void print(const QString& line, FILE* stream = stdout)
{
    QTextStream(stream) << line << Qt::endl;
}

// Lays out the item and what holds it now: positioners and views place their children at the
// next frame, so a click right after a row expanded would land where the button was before.
void settle(QQuickItem* item)
{
    for (QQuickItem* p = item; p; p = p->parentItem())
        p->ensurePolished();
}

// Scrolls the nearest enclosing flickable so the item is on screen, as a user would.
void reveal(QQuickItem* item)
{
    for (QQuickItem* p = item->parentItem(); p; p = p->parentItem()) {
        if (!p->inherits("QQuickFlickable"))
            continue;
        auto* content = p->property("contentItem").value<QQuickItem*>();
        const qreal top = item->mapToItem(content, QPointF(0, 0)).y();
        const qreal room = p->property("contentHeight").toReal() - p->height();
        p->setProperty("contentY", std::clamp(top - 20, 0.0, std::max(room, 0.0)));
        return;
    }
}

bool isInside(const QQuickItem* item, const QString& outer)
{
    for (const QQuickItem* p = item->parentItem(); p; p = p->parentItem()) {
        if (p->objectName() == outer)
            return true;
    }
    return false;
}

} // namespace

TestScript::TestScript(QStringList lines, QString screenshotDir, CallbackRouter& callbacks,
                       std::function<QQuickWindow*()> window, QObject* parent)
    : QObject(parent), m_lines(std::move(lines)), m_screenshotDir(std::move(screenshotDir)),
      m_callbacks(callbacks), m_window(std::move(window))
{}

QStringList TestScript::linesFromEnvironment()
{
    QFile file(qEnvironmentVariable("OVRA_TEST_SCRIPT"));
    if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
}

void TestScript::start()
{
    async::spawn(this, run(), QStringLiteral("test script"));
}

QCoro::Task<> TestScript::run()
{
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const QString line = m_lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QString command = line.section(QLatin1Char(' '), 0, 0);
        const QString argument = line.section(QLatin1Char(' '), 1);
        if (command == QLatin1String("quit")) {
            QCoreApplication::exit(0);
            co_return;
        }
        QElapsedTimer took;
        took.start();
        const QString failure = co_await execute(command, argument);
        if (!failure.isEmpty()) {
            print(QStringLiteral("test script: line %1 (%2) failed after %3 s: %4")
                      .arg(QString::number(i + 1), line, QString::number(took.elapsed() / 1000),
                           failure),
                  stderr);
            QCoreApplication::exit(1);
            co_return;
        }
    }
    print(QStringLiteral("test script: ended without quit"), stderr);
    QCoreApplication::exit(1);
}

QCoro::Task<QString> TestScript::execute(const QString& command, const QString& argument)
{
    if (command == QLatin1String("wait") || command == QLatin1String("click")) {
        const bool click = command == QLatin1String("click");
        const auto ready = [&] {
            const QQuickItem* item = named(argument);
            return item && (!click || item->isEnabled());
        };
        if (!co_await waitUntil(ready))
            co_return QStringLiteral("no single visible, enabled item of that name; ") +
                describe(argument);
        if (click)
            this->click(named(argument));
        co_return QString();
    }
    if (command == QLatin1String("wait-text") || command == QLatin1String("click-text")) {
        if (!co_await waitUntil([&] { return showing(argument) != nullptr; }))
            co_return QStringLiteral("no visible text shows that; shown: ") +
                shownTexts().join(QStringLiteral(" | "));
        if (command == QLatin1String("click-text"))
            click(showing(argument));
        co_return QString();
    }
    if (command == QLatin1String("hover")) {
        if (!co_await waitUntil([&] { return named(argument) != nullptr; }))
            co_return QStringLiteral("no single visible item of that name");
        hover(named(argument));
        co_return QString();
    }
    if (command == QLatin1String("hover-text")) {
        if (!co_await waitUntil([&] { return showing(argument) != nullptr; }))
            co_return QStringLiteral("no visible text shows that");
        hover(showing(argument));
        co_return QString();
    }
    if (command == QLatin1String("wait-opaque")) {
        // A fade-in has ended: the item is shown in full, as a settled screenshot needs.
        if (!co_await waitUntil([&] {
                const QQuickItem* item = named(argument);
                return item && item->opacity() >= 1.0 && item->scale() == 1.0;
            }))
            co_return QStringLiteral("it is not shown in full");
        co_return QString();
    }
    if (command == QLatin1String("wait-gone")) {
        if (!co_await waitUntil([&] { return named(argument) == nullptr; }))
            co_return QStringLiteral("it is still shown");
        co_return QString();
    }
    if (command == QLatin1String("wait-no-text")) {
        if (!co_await waitUntil([&] { return !holds(argument); }))
            co_return QStringLiteral("it is still shown");
        co_return QString();
    }
    if (command == QLatin1String("absent-text"))
        co_return showing(argument) ? QStringLiteral("it is shown") : QString();
    if (command == QLatin1String("type")) {
        const QString name = argument.section(QLatin1Char(' '), 0, 0);
        if (!co_await waitUntil([&] { return named(name) != nullptr; }))
            co_return QStringLiteral("no single visible field of that name");
        QQuickItem* field = named(name);
        click(field);
        if (!field->hasActiveFocus())
            co_return QStringLiteral("the field took no focus");
        // The typed text replaces what the field held.
        QMetaObject::invokeMethod(field, "selectAll");
        type(argument.section(QLatin1Char(' '), 1));
        co_return QString();
    }
    if (command == QLatin1String("snapshot"))
        co_return co_await snapshot(argument) ? QString() : QStringLiteral("cannot save");
    if (command == QLatin1String("callback")) {
        m_callbacks.registerHandler(
            argument, [this, argument](const QUrl&) { m_routedHosts.append(argument); });
        print(QStringLiteral("waiting for ovra://") + argument);
        if (!co_await waitUntil([&] { return m_routedHosts.contains(argument); }))
            co_return QStringLiteral("no URL arrived");
        print(QStringLiteral("routed ovra://") + argument);
        co_return QString();
    }
    co_return QStringLiteral("unknown command");
}

QCoro::Task<bool> TestScript::waitUntil(std::function<bool()> condition)
{
    for (auto waited = std::chrono::milliseconds(0); waited < kTimeout; waited += kPoll) {
        if (condition())
            co_return true;
        co_await async::sleep(kPoll);
    }
    co_return condition();
}

QList<QQuickItem*> TestScript::visibleItems() const
{
    QQuickWindow* window = m_window();
    if (!window)
        return {};
    QList<QQuickItem*> out{window->contentItem()};
    for (qsizetype i = 0; i < out.size(); ++i) {
        for (QQuickItem* child : out[i]->childItems()) {
            // What a user cannot see (hidden or fully transparent) cannot be found or clicked.
            if (child->isVisible() && child->opacity() > 0)
                out.append(child);
        }
    }
    return out;
}

QQuickItem* TestScript::named(const QString& path) const
{
    const QString outer =
        path.contains(QLatin1Char('/')) ? path.section(QLatin1Char('/'), 0, 0) : QString();
    const QString name = path.section(QLatin1Char('/'), -1);
    QList<QQuickItem*> found;
    for (QQuickItem* item : visibleItems()) {
        if (item->objectName() == name && (outer.isEmpty() || isInside(item, outer)))
            found.append(item);
    }
    return found.size() == 1 ? found.first() : nullptr;
}

QString TestScript::describe(const QString& path) const
{
    const QString name = path.section(QLatin1Char('/'), -1);
    const QList<QQuickItem*> visible = visibleItems();
    QStringList states;
    for (QQuickItem* item : allItems()) {
        if (item->objectName() != name)
            continue;
        if (!visible.contains(item))
            states.append(QStringLiteral("hidden"));
        else
            states.append(QStringLiteral("visible, opacity %1, %2")
                              .arg(item->opacity())
                              .arg(item->isEnabled() ? QStringLiteral("enabled")
                                                     : QStringLiteral("disabled")));
    }
    return states.isEmpty() ? QStringLiteral("none of that name")
                            : QStringLiteral("found: ") + states.join(QStringLiteral(" | "));
}

QList<QQuickItem*> TestScript::allItems() const
{
    QQuickWindow* window = m_window();
    if (!window)
        return {};
    QList<QQuickItem*> items{window->contentItem()};
    for (qsizetype i = 0; i < items.size(); ++i)
        items.append(items[i]->childItems());
    return items;
}

bool TestScript::holds(const QString& text) const
{
    const QList<QQuickItem*> items = allItems();
    return std::any_of(items.begin(), items.end(), [&](const QQuickItem* item) {
        return item->inherits("QQuickText") && item->property("text").toString() == text;
    });
}

QStringList TestScript::shownTexts() const
{
    QStringList texts;
    for (QQuickItem* item : visibleItems()) {
        if (item->inherits("QQuickText"))
            texts.append(item->property("text").toString());
    }
    return texts;
}

QQuickItem* TestScript::showing(const QString& text) const
{
    for (QQuickItem* item : visibleItems()) {
        if (item->inherits("QQuickText") && item->property("text").toString() == text)
            return item;
    }
    return nullptr;
}

void TestScript::click(QQuickItem* item)
{
    settle(item);
    reveal(item);
    QQuickWindow* window = item->window();
    const QPointF at = item->mapToScene({item->width() / 2, item->height() / 2});
    const QPointF global = window->mapToGlobal(at.toPoint());
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(window, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, {});
    QCoreApplication::sendEvent(window, &release);
}

void TestScript::hover(QQuickItem* item)
{
    settle(item);
    reveal(item);
    QQuickWindow* window = item->window();
    const QPointF at = item->mapToScene({item->width() / 2, item->height() / 2});
    QMouseEvent move(QEvent::MouseMove, at, window->mapToGlobal(at.toPoint()), Qt::NoButton,
                     Qt::NoButton, {});
    QCoreApplication::sendEvent(window, &move);
}

void TestScript::type(const QString& text)
{
    QQuickWindow* window = m_window();
    for (const QChar c : text) {
        // Printable ASCII has the key code of its upper-case form; anything else goes by text.
        const int key = c.unicode() < 0x7f ? c.toUpper().unicode() : int(Qt::Key_unknown);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(window, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(window, &release);
    }
}

QCoro::Task<bool> TestScript::snapshot(QString name)
{
    QQuickWindow* window = m_window();
    if (!window || !QDir().mkpath(m_screenshotDir))
        co_return false;
    co_return co_await saveLightAndDark(*window, QDir(m_screenshotDir).filePath(name));
}

} // namespace ovra
