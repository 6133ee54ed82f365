#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

namespace ovra {

class SupabaseManager;

/// The window's note while the secret store stands in the way: the stored sign-in could not be
/// read (nothing is wiped, and it can be tried again), the last sign-out could not clear the
/// store (the wipe runs again before anyone's next session), or the signed-in session could not
/// be saved (the next start asks for a sign-in).
class SecretStoreStatus : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    /// "Try Again" is offered: nobody is signed in, so the store can be read or cleared now.
    Q_PROPERTY(bool canRetry READ canRetry NOTIFY changed)
    /// A try is under way.
    Q_PROPERTY(bool retrying READ retrying NOTIFY changed)

public:
    explicit SecretStoreStatus(SupabaseManager& supabase, QObject* parent = nullptr);

    bool shown() const;
    QString title() const;
    QString message() const;
    bool canRetry() const;
    bool retrying() const { return m_retrying; }

    /// "Try Again": reads the stored session, or finishes the wipe, again. Returns at once.
    Q_INVOKABLE void retry();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> tryAgain();
    bool unreadable() const;
    bool unsaved() const;

    SupabaseManager& m_supabase;
    bool m_retrying = false;
};

} // namespace ovra
