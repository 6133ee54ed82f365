#include "UserNotificationCenter.h"

#include "Clock.h"
#include "DamagedFile.h"
#include "Json.h"
#include "Log.h"
#include "NotificationPresenter.h"
#include "UserNotificationCenterDelegate.h"
#include "UserNotificationResponse.h"

#include <QFile>
#include <QJsonDocument>
#include <QPointer>
#include <QSaveFile>
#include <algorithm>

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("UserNotificationCenter");
constexpr int kStoreVersion = 1;

} // namespace

UserNotificationError::UserNotificationError(const QString& message)
    : Error(ErrorKind::Invalid, message)
{}

UserNotificationCenter::UserNotificationCenter(const Clock& clock, NotificationPresenter& presenter,
                                               QString storePath, QObject* parent)
    : QObject(parent), m_clock(clock), m_presenter(presenter), m_path(std::move(storePath))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &UserNotificationCenter::deliverDueRequests);
    connect(&m_presenter, &NotificationPresenter::responded, this,
            &UserNotificationCenter::respond);
    connect(&m_presenter, &NotificationPresenter::shown, this, &UserNotificationCenter::onShown);
    connect(&m_presenter, &NotificationPresenter::desktopClosed, this,
            &UserNotificationCenter::desktopClosed);
    load();
    arm();
}

UserNotificationCenter::~UserNotificationCenter() = default;

QCoro::Task<UserNotificationCenter::Authorization> UserNotificationCenter::requestAuthorization()
{
    QPointer<UserNotificationCenter> self(this);
    const std::optional<QString> error = co_await m_presenter.checkAvailability();
    if (self)
        m_status = error ? AuthorizationStatus::Denied : AuthorizationStatus::Authorized;
    co_return Authorization{!error, error};
}

void UserNotificationCenter::setNotificationCategories(
    const QList<UserNotificationCategory>& categories)
{
    m_categories = categories;
}

void UserNotificationCenter::add(const UserNotificationRequest& request)
{
    if (request.identifier.isEmpty())
        throw UserNotificationError(QStringLiteral("request identifier is empty"));
    const QString invalid = request.trigger.validationError();
    if (!invalid.isEmpty())
        throw UserNotificationError(invalid);

    const std::optional<QDateTime> nextFire = request.trigger.nextFireTime(m_clock.now(), m_clock);
    // Putting back a request that is pending as it stands, as each start does, writes nothing.
    if (std::any_of(m_pending.cbegin(), m_pending.cend(), [&](const Pending& p) {
            return p.request == request && p.nextFire == nextFire;
        }))
        return;
    QList<Pending> next = m_pending;
    next.removeIf([&](const Pending& p) { return p.request.identifier == request.identifier; });
    next.append({request, nextFire});
    save(next);
    m_pending = std::move(next);
    arm();
}

QList<UserNotificationRequest> UserNotificationCenter::pendingNotificationRequests() const
{
    QList<UserNotificationRequest> out;
    out.reserve(m_pending.size());
    for (const Pending& p : m_pending)
        out.append(p.request);
    return out;
}

void UserNotificationCenter::removePendingNotificationRequests(const QStringList& identifiers)
{
    QList<Pending> next = m_pending;
    if (next.removeIf(
            [&](const Pending& p) { return identifiers.contains(p.request.identifier); }) == 0)
        return;
    store(std::move(next));
}

void UserNotificationCenter::removeAllPendingNotificationRequests()
{
    if (!m_pending.isEmpty())
        store({});
}

void UserNotificationCenter::removeDeliveredNotifications(const QStringList& identifiers)
{
    for (const QString& identifier : identifiers) {
        if (m_delivered.removeIf(
                [&](const UserNotificationRequest& r) { return r.identifier == identifier; }))
            m_presenter.close(identifier);
    }
}

void UserNotificationCenter::removeShownNotifications(
    const QList<DesktopNotificationId>& desktopIds)
{
    for (const DesktopNotificationId& id : desktopIds)
        m_presenter.closeByDesktopId(id);
}

void UserNotificationCenter::takeOver(const UserNotificationRequest& request,
                                      const DesktopNotificationId& desktopId)
{
    showSilently(request, desktopId);
}

void UserNotificationCenter::showAgain(const UserNotificationRequest& request)
{
    showSilently(request, std::nullopt);
}

// The user heard it when it fell due: what comes up again is the same notification.
void UserNotificationCenter::showSilently(const UserNotificationRequest& request,
                                          const std::optional<DesktopNotificationId>& inPlaceOf)
{
    m_delivered.removeIf(
        [&](const UserNotificationRequest& d) { return d.identifier == request.identifier; });
    m_delivered.append(request);
    UserNotificationContent content = request.content;
    content.sound = false;
    const QList<UserNotificationAction> actions = actionsFor(content.categoryIdentifier);
    if (inPlaceOf)
        m_presenter.replaceShown(request.identifier, content, actions, *inPlaceOf);
    else
        m_presenter.present(request.identifier, content, actions);
}

// A notification removed before the desktop showed it is closed by the presenter, not told.
void UserNotificationCenter::onShown(const QString& identifier,
                                     const DesktopNotificationId& desktopId)
{
    for (const UserNotificationRequest& r : std::as_const(m_delivered)) {
        if (r.identifier == identifier) {
            Q_EMIT shown(r, desktopId);
            return;
        }
    }
}

std::optional<QDateTime> UserNotificationCenter::nextFireTime(const QString& identifier) const
{
    for (const Pending& p : m_pending)
        if (p.request.identifier == identifier)
            return p.nextFire;
    return std::nullopt;
}

void UserNotificationCenter::deliverDueRequests()
{
    const QDateTime now = m_clock.now();
    QList<Pending> next;
    QList<UserNotificationRequest> due;
    bool moved = false;
    for (Pending p : std::as_const(m_pending)) {
        const UserNotificationTrigger& trigger = p.request.trigger;
        if (!p.nextFire || *p.nextFire > now) {
            // Calendar triggers follow the wall clock, so a new time zone moves them.
            if (p.nextFire && trigger.kind() == UserNotificationTrigger::Kind::Calendar) {
                const auto current = trigger.nextFireTime(now, m_clock);
                moved = moved || current != p.nextFire;
                p.nextFire = current;
            }
            next.append(p);
            continue;
        }
        due.append(p.request);
        if (trigger.repeats())
            next.append({p.request, trigger.nextFireTime(now, m_clock)});
    }
    if (due.isEmpty() && !moved) {
        arm();
        return;
    }
    store(std::move(next));
    for (const UserNotificationRequest& r : due) {
        log::info(kComponent, QStringLiteral("Delivering ") + r.identifier);
        m_delivered.removeIf(
            [&](const UserNotificationRequest& d) { return d.identifier == r.identifier; });
        m_delivered.append(r);
        m_presenter.present(r.identifier, r.content, actionsFor(r.content.categoryIdentifier));
    }
}

// Removals and deliveries have no caller to report to: a failed write is logged and the change
// holds for this run.
void UserNotificationCenter::store(QList<Pending> pending)
{
    try {
        save(pending);
    } catch (const UserNotificationError& e) {
        log::warning(kComponent, QString::fromStdString(e.what()));
    }
    m_pending = std::move(pending);
    arm();
}

void UserNotificationCenter::setAside(const QString& categoryIdentifier, const QString& path)
{
    QList<Pending> kept;
    QList<Pending> aside = read(path);
    bool moved = false;
    for (const Pending& p : std::as_const(m_pending)) {
        if (p.request.content.categoryIdentifier != categoryIdentifier) {
            kept.append(p);
            continue;
        }
        aside.removeIf(
            [&](const Pending& q) { return q.request.identifier == p.request.identifier; });
        aside.append(p);
        moved = true;
    }
    if (!moved)
        return;
    // The file first: a crash before the pending list is written leaves a copy in both, and
    // bringing it back replaces the copy.
    write(aside, path);
    store(std::move(kept));
}

void UserNotificationCenter::bringBack(const QString& path)
{
    const QList<Pending> back = read(path);
    QList<Pending> next = m_pending;
    for (const Pending& p : back) {
        next.removeIf(
            [&](const Pending& q) { return q.request.identifier == p.request.identifier; });
        next.append(p);
    }
    if (!back.isEmpty())
        store(std::move(next));
    QFile::remove(path);
}

void UserNotificationCenter::write(const QList<Pending>& pending, const QString& path) const
{
    QJsonArray entries;
    for (const Pending& p : pending) {
        QJsonObject entry{{"request", p.request.toJson()}};
        json::putOptional(entry, "nextFire", p.nextFire, json::encodeDate);
        entries.append(entry);
    }
    const QJsonObject root{{"version", kStoreVersion}, {"pending", entries}};
    // QSaveFile replaces the file in one rename, so a crash never leaves half a file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QJsonDocument(root).toJson(QJsonDocument::Compact)) < 0 || !file.commit())
        throw UserNotificationError(QStringLiteral("Cannot write pending notifications: ") +
                                    file.errorString());
}

void UserNotificationCenter::load()
{
    m_pending = read(m_path);
}

QList<UserNotificationCenter::Pending> UserNotificationCenter::read(const QString& path) const
{
    QFile file(path);
    if (!file.exists())
        return {};
    QList<Pending> pending;
    QJsonArray entries;
    try {
        if (!file.open(QIODevice::ReadOnly))
            throw DecodeError({}, file.errorString());
        entries = json::requireArray(json::parseObject(file.readAll()), "pending");
    } catch (const DecodeError& e) {
        log::warning(kComponent, QStringLiteral("Pending notifications unreadable: ") +
                                     QString::fromStdString(e.what()));
        file.close();
        moveDamagedFileAside(path, kComponent);
        return {};
    }
    bool damaged = false;
    const QDateTime now = m_clock.now();
    // One damaged entry costs that entry only.
    for (qsizetype i = 0; i < entries.size(); ++i) {
        try {
            const QJsonObject entry = entries.at(i).toObject();
            Pending p{UserNotificationRequest::fromJson(json::requireObject(entry, "request")),
                      json::optionalDate(entry, "nextFire")};
            // Repetitions missed while the app was closed are skipped; a one-time request is
            // still delivered, late, so it is never lost.
            if (p.nextFire && *p.nextFire <= now && p.request.trigger.repeats())
                p.nextFire = p.request.trigger.nextFireTime(now, m_clock);
            pending.append(p);
        } catch (const DecodeError& e) {
            log::warning(kComponent, QStringLiteral("Skipping pending notification %1: %2")
                                         .arg(i)
                                         .arg(QString::fromStdString(e.what())));
            damaged = true;
        }
    }
    // The next save writes the readable ones only; the file as it was stays beside it.
    if (damaged) {
        file.close();
        moveDamagedFileAside(path, kComponent);
    }
    return pending;
}

void UserNotificationCenter::arm()
{
    std::optional<QDateTime> earliest;
    for (const Pending& p : std::as_const(m_pending))
        if (p.nextFire && (!earliest || *p.nextFire < *earliest))
            earliest = p.nextFire;
    if (!earliest) {
        m_timer.stop();
        return;
    }
    const qint64 wait =
        std::clamp<qint64>(m_clock.now().msecsTo(*earliest), 0, kMaxTimerWait.count());
    m_timer.start(std::chrono::milliseconds(wait));
}

void UserNotificationCenter::respond(const UserNotificationResponse& response)
{
    const QList<UserNotificationAction> actions = actionsFor(response.content.categoryIdentifier);
    const bool foreground =
        response.actionIdentifier == UserNotificationResponse::defaultActionIdentifier ||
        std::any_of(actions.begin(), actions.end(), [&](const UserNotificationAction& a) {
            return a.identifier == response.actionIdentifier && a.foreground;
        });
    if (foreground)
        Q_EMIT activationRequested();
    if (!m_delegate) {
        log::info(kComponent,
                  QStringLiteral("No delegate for response to ") + response.notificationIdentifier);
        return;
    }
    m_delegate->didReceive(response);
}

QList<UserNotificationAction>
UserNotificationCenter::actionsFor(const QString& categoryIdentifier) const
{
    if (categoryIdentifier.isEmpty())
        return {};
    for (const UserNotificationCategory& c : m_categories)
        if (c.identifier == categoryIdentifier)
            return c.actions;
    return {};
}

} // namespace ovra
