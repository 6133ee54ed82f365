#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

namespace ovra {

class SupabaseManager;

/// The window's note while the secret store (the user's keyring) stands in the way: the stored
/// sign-in could not be read (nothing is wiped, and it can be tried again), the last sign-out
/// could not clear it (the wipe runs again before anyone else's session, which waits for it), or
/// the signed-in session could not be saved (saved again once the keyring answers). Each offers
/// Try Again. Texts are in the user's words; the store's own error goes to the log.
class SecretStoreStatus : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    /// "Try Again" is offered.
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

    /// "Try Again": reads the stored session, finishes the wipe (and begins the session that
    /// waited for it), or saves the session, again. Returns at once.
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
