#pragma once

#include "CachedAccountSource.h"
#include "TickTickAccount.h"
#include "TickTickProject.h"

#include <QHash>
#include <QLocale>
#include <QUrl>

namespace ovra {

class TickTickAuthManager;
struct TickTickTask;

/// The open tasks of one connected TickTick account as signals, cached as every account source
/// is; the fresh cache is answered without asking TickTick.
class TickTickSource : public CachedAccountSource
{
public:
    static inline const QString kDefaultWebUrl = QStringLiteral("https://ticktick.com");

    /// TICKTICK_WEB_URL from the configuration (the host of task links), else TickTick's.
    static QUrl configuredWebUrl();

    TickTickSource(TickTickAccount account, TickTickAuthManager& auth, UserDefaults& defaults,
                   const Clock& clock, QUrl webUrl = configuredWebUrl(),
                   QLocale locale = QLocale::system());

    SignalSource sourceType() const override { return SignalSource::ticktick; }
    const TickTickAccount& account() const { return m_account; }
    /// The task as a signal, its project named from the last project list.
    Signal makeSignal(const TickTickTask& task) const;

protected:
    QCoro::Task<Fetched> fetchFromService(CancelToken cancel) override;
    bool refreshesFreshCache() const override { return false; }

private:
    QString detailLine(const TickTickTask& task, const std::optional<QDateTime>& due) const;
    std::optional<QUrl> taskLink(const TickTickTask& task) const;

    TickTickAccount m_account;
    TickTickAuthManager& m_auth;
    QUrl m_webUrl;
    QLocale m_locale;
    QHash<QString, TickTickProject> m_projectCache;
};

} // namespace ovra
