#include "CallbackWait.h"

#include "Error.h"

#include <QPointer>
#include <QUrlQuery>
#include <utility>

namespace ovra {

CallbackWait::CallbackWait(QObject* parent) : QObject(parent) {}

CallbackWait::~CallbackWait()
{
    m_lifetime.cancel();
}

void CallbackWait::openBrowser(const OpenBrowser& open, const QUrl& url)
{
    if (open && !open(url))
        throw Error(ErrorKind::Invalid, QStringLiteral("Could not open the browser"));
}

QCoro::Task<QUrl> CallbackWait::wait(QString state, std::optional<SessionScope> scope,
                                     std::chrono::milliseconds timeout)
{
    // One wait at a time: an earlier connect still waiting ends now, cleanly, and finds this
    // wait in place when it wakes.
    std::optional<Pending> earlier = std::exchange(m_wait, std::nullopt);
    const Pending wait{++m_nextId, std::move(state), {}};
    m_wait = wait;
    if (earlier)
        earlier->slot.fulfill({std::nullopt, OAuthError::make(OAuthError::Case::userCancelled)});
    // The session's end ends the wait at once; a callback after it finds nothing waiting.
    QMetaObject::Connection ended;
    if (scope) {
        ended = scope->token().onCancel(this, [this, id = wait.id] {
            if (m_wait && m_wait->id == id)
                abandon(OAuthError::make(OAuthError::Case::notAuthenticated));
        });
        if (!scope->isActive())
            abandon(OAuthError::make(OAuthError::Case::notAuthenticated));
    }
    QPointer<CallbackWait> self(this);
    // The time limit is this wait's own, so it can never end a later one.
    const std::optional<Outcome> outcome = co_await wait.slot.wait(timeout, m_lifetime);
    if (!self)
        throw OAuthError::make(OAuthError::Case::userCancelled);
    QObject::disconnect(ended);
    if (m_wait && m_wait->id == wait.id)
        m_wait.reset();
    if (!outcome)
        throw OAuthError::make(OAuthError::Case::timeout);
    if (outcome->error)
        throw *outcome->error;
    co_return *outcome->url;
}

bool CallbackWait::accepts(const QUrl& url) const
{
    if (!m_wait || !url.isValid())
        return false;
    return !m_wait->state.isEmpty() &&
           QUrlQuery(url).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) ==
               m_wait->state;
}

bool CallbackWait::deliver(const QUrl& url)
{
    if (!accepts(url))
        return false;
    m_wait->slot.fulfill({url, std::nullopt});
    m_wait.reset();
    return true;
}

void CallbackWait::abandon(const OAuthError& error)
{
    if (!m_wait)
        return;
    m_wait->slot.fulfill({std::nullopt, error});
    m_wait.reset();
}

} // namespace ovra
