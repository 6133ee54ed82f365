#include "WindowSnapshot.h"

#include "Async.h"

#include <QGuiApplication>
#include <QPalette>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTextStream>

namespace ovra {
namespace {

constexpr std::chrono::milliseconds kPoll{20};
constexpr int kForever = -1; // Animation.Infinite

bool isAnimation(const QObject* o)
{
    return o->inherits("QQuickAbstractAnimation");
}

bool optedOut(const QObject* o)
{
    return o->property("endless").toBool();
}

// An animation that loops forever, or holds one (a pause, then a breath repeated without end).
bool runsForever(const QObject* animation)
{
    if (animation->property("loops").toInt() == kForever)
        return true;
    for (const QObject* child : animation->children()) {
        if (isAnimation(child) && runsForever(child))
            return true;
    }
    return false;
}

bool moves(const QObject* o)
{
    if (optedOut(o) || (o->parent() && optedOut(o->parent())))
        return false;
    if (o->inherits("QQuickTransition"))
        return o->property("running").toBool();
    // An animation inside a group or a transition reports through its outermost owner.
    if (!isAnimation(o) ||
        (o->parent() && (isAnimation(o->parent()) || o->parent()->inherits("QQuickTransition"))))
        return false;
    return o->property("running").toBool() && !o->property("paused").toBool() && !runsForever(o);
}

// Every object of the scene: items, and the animations, behaviors, transitions and popups they
// own (a list's delegates are items of its content, not its children).
bool anyMoves(QObject* o, QSet<QObject*>& seen)
{
    if (seen.contains(o))
        return false;
    seen.insert(o);
    if (moves(o))
        return true;
    for (QObject* child : o->children()) {
        if (anyMoves(child, seen))
            return true;
    }
    if (auto* item = qobject_cast<QQuickItem*>(o)) {
        for (QQuickItem* child : item->childItems()) {
            if (anyMoves(child, seen))
                return true;
        }
    }
    return false;
}

QCoro::Task<bool> savePicture(QPointer<QQuickWindow> window, QString file)
{
    for (auto waited = std::chrono::milliseconds(0); window && hasEndingMotion(*window);
         waited += kPoll) {
        if (waited >= kSnapshotSettleLimit) {
            QTextStream(stderr) << "snapshot: " << file << " taken while still in motion\n";
            break;
        }
        co_await async::sleep(kPoll);
    }
    co_return window && window->grabWindow().save(file);
}

} // namespace

bool hasEndingMotion(QQuickWindow& window)
{
    QSet<QObject*> seen;
    return anyMoves(window.contentItem(), seen);
}

QCoro::Task<bool> saveLightAndDark(QQuickWindow& window, QString stem)
{
    const QPointer<QQuickWindow> guarded(&window);
    const QPalette light = QGuiApplication::palette();
    bool saved = co_await savePicture(guarded, stem + QStringLiteral("-light.png"));
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(0x32, 0x32, 0x32));
    dark.setColor(QPalette::WindowText, Qt::white);
    QGuiApplication::setPalette(dark);
    // Colours that change with the palette may fade to their dark values.
    saved = co_await savePicture(guarded, stem + QStringLiteral("-dark.png")) && saved;
    QGuiApplication::setPalette(light);
    co_return saved;
}

} // namespace ovra
