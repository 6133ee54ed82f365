#pragma once

#include "Async.h"
#include "CancelToken.h"
#include "OAuthError.h"
#include "SessionScope.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

namespace ovra {

/// A browser connect's wait for its callback, one at a time: a later wait ends an earlier
/// one, the end of the session ends it, and each wait has a time limit of its own, so no wait
/// stays suspended and no old time limit ends a later wait. The transport (an "ovra://" link,
/// a loopback listener) hands the callbacks in. GUI thread only.
class CallbackWait : public QObject
{
    Q_OBJECT
public:
    /// Opens an authorisation page in the user's browser; false when no browser took it.
    using OpenBrowser = std::function<bool(const QUrl& url)>;

    /// How long the browser has to come back.
    static constexpr std::chrono::milliseconds kTimeLimit{300000};

    explicit CallbackWait(QObject* parent = nullptr);
    ~CallbackWait() override;

    /// Opens `url` with `open` (an empty one opens nothing). Throws Error "Could not open the
    /// browser" when no browser took it: nobody could answer, so the connect fails now
    /// instead of at the time limit.
    static void openBrowser(const OpenBrowser& open, const QUrl& url);

    bool isWaiting() const { return m_wait.has_value(); }
    /// The callback that carries `state`, delivered by deliver(); with an empty `state`, none
    /// is taken (anyone can open an ovra:// link). Throws OAuthError: userCancelled
    /// when a later wait or the end of this object ended it, notAuthenticated when `scope`
    /// ended (without a scope the wait belongs to no session), timeout after `timeout`, or
    /// what abandon() gave.
    QCoro::Task<QUrl> wait(QString state, std::optional<SessionScope> scope,
                           std::chrono::milliseconds timeout);
    /// Whether the waiting connect takes `url`: something waits, and the URL carries its
    /// state.
    bool accepts(const QUrl& url) const;
    /// Hands `url` to the wait when it accepts it; false when it was dropped.
    bool deliver(const QUrl& url);
    /// Ends the waiting connect with `error`.
    void abandon(const OAuthError& error);

private:
    struct Outcome
    {
        std::optional<QUrl> url;
        std::optional<OAuthError> error;
    };
    struct Pending
    {
        quint64 id = 0;
        QString state;
        async::OneShot<Outcome> slot;
    };

    std::optional<Pending> m_wait;
    quint64 m_nextId = 0;
    CancelToken m_lifetime;
};

} // namespace ovra
