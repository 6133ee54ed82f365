#pragma once

#include "WindowNoteModel.h"

namespace ovra {

class SupabaseManager;

/// The window's note while the secret store (the user's keyring) or Ovra's own files stand in
/// the way: the stored sign-in could not be read (nothing is wiped, and it can be tried again),
/// the last sign-out could not clear everything (the wipe runs again before anyone else's
/// session, which waits for it), or the signed-in session could not be saved (saved again once
/// the keyring answers). Each offers Try Again. Texts are in the user's words and name what is
/// left; the store's own error goes to the log.
class SecretStoreStatus : public WindowNoteModel
{
    Q_OBJECT
public:
    explicit SecretStoreStatus(SupabaseManager& supabase, QObject* parent = nullptr);

    bool shown() const override;
    QString title() const override;
    QString message() const override;

protected:
    /// Reads the stored session, finishes the wipe (and begins the session that waited for
    /// it), or saves the session, again.
    QCoro::Task<> tryAgain() override;

private:
    bool unreadable() const;
    bool unsaved() const;
    /// The wipe left only what Ovra's own files refused: the keyring is not to blame.
    bool filesOnly() const;
    QString notClearedMessage() const;

    SupabaseManager& m_supabase;
};

} // namespace ovra
