#pragma once

#include "CachedAccountSource.h"
#include "TodoistAccount.h"
#include "TodoistProject.h"

#include <QHash>
#include <QLocale>

namespace ovra {

class TodoistAuthManager;
struct TodoistTask;

/// The active tasks of one connected Todoist account as signals, cached as every account
/// source is; the fresh cache is answered without asking Todoist.
class TodoistSource : public CachedAccountSource
{
public:
    TodoistSource(TodoistAccount account, TodoistAuthManager& auth, UserDefaults& defaults,
                  const Clock& clock, QLocale locale = QLocale::system());

    SignalSource sourceType() const override { return SignalSource::todoist; }
    const TodoistAccount& account() const { return m_account; }
    /// The task as a signal, its project named from the last project list.
    Signal makeSignal(const TodoistTask& task) const;

protected:
    QCoro::Task<Fetched> fetchFromService(CancelToken cancel) override;
    bool refreshesFreshCache() const override { return false; }

private:
    QString detailLine(const TodoistTask& task, const std::optional<QDateTime>& due) const;

    TodoistAccount m_account;
    TodoistAuthManager& m_auth;
    QLocale m_locale;
    QHash<QString, TodoistProject> m_projectCache;
};

} // namespace ovra
