#pragma once

#include <QObject>

namespace ovra {

class SupabaseManager;

/// The "Your Account" section: who is signed in, and signing out.
class AccountSectionViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool hasUser READ hasUser NOTIFY userChanged)
    /// The user's address, "Unknown" without one.
    Q_PROPERTY(QString email READ email NOTIFY userChanged)
    /// The address's first character, upper-cased.
    Q_PROPERTY(QString initial READ initial NOTIFY userChanged)

public:
    explicit AccountSectionViewModel(SupabaseManager& supabase, QObject* parent = nullptr);

    bool hasUser() const;
    QString email() const;
    QString initial() const;

    /// Ends the session on every device; the sign-in gate follows the signed-out event. A
    /// failure leaves the user signed in, without a message.
    Q_INVOKABLE void signOut();

Q_SIGNALS:
    void userChanged();

private:
    SupabaseManager& m_supabase;
};

} // namespace ovra
