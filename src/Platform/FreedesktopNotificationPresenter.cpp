#include "FreedesktopNotificationPresenter.h"

#include "Async.h"
#include "Log.h"

#include <QCoro/QCoroSignal>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QPointer>

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("FreedesktopNotificationPresenter");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// The action key the service reports for a click on the notification itself.
const QString kDefaultActionKey = QStringLiteral("default");
// Named after the desktop file, so the service shows the app's name and icon.
const QString kDesktopEntry = QStringLiteral("ovra");
// Freedesktop sound naming: the theme's sound for a new message.
const QString kSoundName = QStringLiteral("message-new-instant");
// Notify's expire_timeout values for the service's own default and for never.
constexpr qint32 kDefaultExpiry = -1;
constexpr qint32 kNeverExpires = 0;
// Between the bus's id and the unique name in an instance's name; neither contains it.
const QChar kInstanceSeparator = QLatin1Char(' ');

QCoro::Task<QDBusPendingCall> finished(QDBusPendingCall call)
{
    QDBusPendingCallWatcher watcher(call);
    if (!watcher.isFinished())
        co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    co_return call;
}

// A message to a unique name that left the bus: the bus itself answers, in one of two ways
// depending on its implementation.
bool isGone(const QDBusError& error)
{
    return error.type() == QDBusError::ServiceUnknown ||
           error.name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
}

QString bodyText(const UserNotificationContent& content, bool markup)
{
    QString text = content.subtitle.isEmpty() ? content.body
                                              : content.subtitle + QLatin1Char('\n') + content.body;
    // Where the service reads markup, outside text must not turn into tags or links.
    return markup ? text.toHtmlEscaped() : text;
}

} // namespace

FreedesktopNotificationPresenter::FreedesktopNotificationPresenter(const QDBusConnection& bus,
                                                                   const QString& service,
                                                                   QObject* parent)
    : NotificationPresenter(parent), m_bus(bus), m_service(service)
{
    // A unique name is given once in a bus's life, but a new login's bus gives the same names
    // again: the bus's id, new with every bus, tells them apart.
    if (m_bus.isConnected()) {
        const QDBusReply<QString> id = m_bus.call(QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
        if (id.isValid())
            m_busId = id.value();
        else
            log::warning(kComponent, QStringLiteral("The bus has no id: ") + id.error().message());
    }
    // Filtering by service: signals from any other sender (another app's look-alike) are ignored.
    m_bus.connect(m_service, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(m_service, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(onNotificationClosed(uint, uint, QDBusMessage)));
    // A service that stopped took its notifications with it, and the next one numbers afresh:
    // none of its ids may be replaced or closed at the new one.
    auto* watcher =
        new QDBusServiceWatcher(m_service, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString& oldOwner, const QString&) {
                for (const uint id : m_shown.keys())
                    forget(id, oldOwner);
            });
}

QCoro::Task<std::optional<QString>> FreedesktopNotificationPresenter::checkAvailability()
{
    if (!m_bus.isConnected())
        co_return QStringLiteral("No session bus: ") + m_bus.lastError().message();
    co_return co_await queryCapabilities();
}

QCoro::Task<std::optional<QString>> FreedesktopNotificationPresenter::queryCapabilities()
{
    QPointer<FreedesktopNotificationPresenter> self(this);
    const QDBusPendingReply<QStringList> reply =
        co_await finished(m_bus.asyncCall(call(QStringLiteral("GetCapabilities"))));
    if (reply.isError())
        co_return reply.error().message();
    if (self)
        m_bodyMarkup = reply.value().contains(QStringLiteral("body-markup"));
    co_return std::nullopt;
}

void FreedesktopNotificationPresenter::present(const QString& identifier,
                                               const UserNotificationContent& content,
                                               const QList<UserNotificationAction>& actions)
{
    async::spawn(this, show(identifier, content, actions), QStringLiteral("Notification show"));
}

// Another login's instance went with that login: nothing of it is on this desktop. Without this
// bus's id nothing can be told, and showing it anew might show it twice.
void FreedesktopNotificationPresenter::replaceShown(const QString& identifier,
                                                    const UserNotificationContent& content,
                                                    const QList<UserNotificationAction>& actions,
                                                    const DesktopNotificationId& desktopId)
{
    if (m_busId.isEmpty())
        return;
    async::spawn(this, show(identifier, content, actions, onThisBus(desktopId)),
                 QStringLiteral("Notification show"));
}

QCoro::Task<> FreedesktopNotificationPresenter::show(QString identifier,
                                                     UserNotificationContent content,
                                                     QList<UserNotificationAction> actions,
                                                     std::optional<InstanceId> replacing)
{
    QPointer<FreedesktopNotificationPresenter> self(this);
    const quint64 asked = ++m_sequence;
    if (!m_bodyMarkup) {
        if (const auto error = co_await queryCapabilities()) {
            log::warning(kComponent, QStringLiteral("Notification service unavailable: ") + *error);
            co_return;
        }
        if (!self)
            co_return;
    }
    // Closed while the service was asked what it reads (its user signed out, say): never shown.
    if (m_closedAt.value(identifier) > asked)
        co_return;
    QDBusMessage message =
        replacing ? notify(replacing->owner, replacing->id, content, actions)
                  : notify(QString(), m_idByIdentifier.value(identifier), content, actions);
    QDBusPendingReply<quint32> reply = co_await finished(m_bus.asyncCall(message));
    if (!self)
        co_return;
    // The instance that gave the id has stopped, and its notifications went with it: shown anew
    // at the one that runs now, unless it was closed meanwhile.
    if (replacing && isGone(reply.error())) {
        if (m_closedAt.value(identifier) > asked)
            co_return;
        message = notify(QString(), m_idByIdentifier.value(identifier), content, actions);
        reply = co_await finished(m_bus.asyncCall(message));
        if (!self)
            co_return;
    }
    if (reply.isError()) {
        log::warning(
            kComponent,
            QStringLiteral("Notify failed for %1: %2").arg(identifier, reply.error().message()));
        co_return;
    }
    const uint id = reply.value();
    const QString owner = reply.reply().service();
    if (m_closedAt.value(identifier) > asked) {
        closeShown(id, owner);
        co_return;
    }
    if (const auto earlier = m_idByIdentifier.constFind(identifier);
        earlier != m_idByIdentifier.constEnd())
        forget(*earlier, m_shown.value(*earlier).owner);
    m_shown.insert(id, {identifier, content, owner});
    m_idByIdentifier.insert(identifier, id);
    Q_EMIT shown(identifier, {instanceName(owner), id});
}

void FreedesktopNotificationPresenter::close(const QString& identifier)
{
    m_closedAt.insert(identifier, ++m_sequence);
    if (const auto it = m_idByIdentifier.constFind(identifier); it != m_idByIdentifier.constEnd())
        closeShown(*it, m_shown.value(*it).owner);
}

void FreedesktopNotificationPresenter::closeByDesktopId(const DesktopNotificationId& desktopId)
{
    if (const auto shown = onThisBus(desktopId))
        closeShown(shown->id, shown->owner);
}

std::optional<FreedesktopNotificationPresenter::InstanceId>
FreedesktopNotificationPresenter::onThisBus(const DesktopNotificationId& desktopId) const
{
    const qsizetype at = desktopId.service.indexOf(kInstanceSeparator);
    // An id without its instance, or another bus's, may be any notification here now.
    if (m_busId.isEmpty() || at < 0 || desktopId.service.left(at) != m_busId)
        return std::nullopt;
    return InstanceId{desktopId.id, desktopId.service.mid(at + 1)};
}

// Addressed to the instance that gave the id, not to the service's name: once that instance
// has stopped the message reaches nobody, so a restarted service's notification of the same id
// stays.
void FreedesktopNotificationPresenter::closeShown(uint id, const QString& owner)
{
    QDBusMessage message = call(QStringLiteral("CloseNotification"), owner);
    message << quint32(id);
    // No answer is awaited: the service says NotificationClosed, and a notification it no
    // longer shows leaves nothing to do.
    m_bus.send(message);
    forget(id, owner);
}

void FreedesktopNotificationPresenter::onActionInvoked(uint id, const QString& actionKey)
{
    const auto it = m_shown.constFind(id);
    if (it == m_shown.constEnd())
        return; // another application's notification
    UserNotificationResponse response{it->identifier, it->content,
                                      actionKey == kDefaultActionKey
                                          ? UserNotificationResponse::defaultActionIdentifier
                                          : actionKey};
    Q_EMIT responded(response);
}

void FreedesktopNotificationPresenter::onNotificationClosed(uint id, uint reason,
                                                            const QDBusMessage& message)
{
    forget(id, message.service());
    const bool named =
        reason >= uint(DesktopCloseReason::Expired) && reason <= uint(DesktopCloseReason::Closed);
    Q_EMIT desktopClosed({instanceName(message.service()), id},
                         named ? DesktopCloseReason(reason) : DesktopCloseReason::Undefined);
}

QDBusMessage
FreedesktopNotificationPresenter::notify(const QString& destination, uint replacesId,
                                         const UserNotificationContent& content,
                                         const QList<UserNotificationAction>& actions) const
{
    QStringList actionList{kDefaultActionKey, QStringLiteral("Open")};
    for (const UserNotificationAction& a : actions)
        actionList << a.identifier << a.title;
    QVariantMap hints{{QStringLiteral("desktop-entry"), kDesktopEntry}};
    if (content.sound)
        hints.insert(QStringLiteral("sound-name"), kSoundName);
    else
        hints.insert(QStringLiteral("suppress-sound"), true);
    // Its own buttons are the only way to act on such a notification: the desktop is asked
    // never to expire it. Others keep the desktop's default.
    const qint32 expireTimeout = actions.isEmpty() ? kDefaultExpiry : kNeverExpires;
    QDBusMessage message = call(QStringLiteral("Notify"), destination);
    message << QStringLiteral("Ovra") << quint32(replacesId) << QString() << content.title
            << bodyText(content, *m_bodyMarkup) << actionList << hints << expireTimeout;
    return message;
}

QDBusMessage FreedesktopNotificationPresenter::call(const QString& method,
                                                    const QString& destination) const
{
    return QDBusMessage::createMethodCall(destination.isEmpty() ? m_service : destination, kPath,
                                          kInterface, method);
}

QString FreedesktopNotificationPresenter::instanceName(const QString& owner) const
{
    return m_busId.isEmpty() || owner.isEmpty() ? QString() : m_busId + kInstanceSeparator + owner;
}

void FreedesktopNotificationPresenter::forget(uint id, const QString& owner)
{
    const auto it = m_shown.constFind(id);
    if (it == m_shown.constEnd() || it->owner != owner)
        return;
    if (m_idByIdentifier.value(it->identifier) == id)
        m_idByIdentifier.remove(it->identifier);
    m_shown.erase(it);
}

} // namespace ovra
