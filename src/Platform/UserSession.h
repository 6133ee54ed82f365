#pragma once

#include "SessionScope.h"

#include <QObject>

namespace ovra {

/// The current session scope. The account service begins one at sign-in and ends it at
/// sign-out; whoever starts work for the signed-in user takes current() and checks it after
/// every await. GUI thread only.
class UserSession : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~UserSession() override;

    /// The scope of the signed-in user; nobody's (no user id) when nobody is signed in.
    SessionScope current() const { return m_current; }
    /// Starts a scope for `userId`; the current one ends first unless it is the same user's.
    void begin(const QString& userId);
    /// Ends the current scope: its work is cancelled before this returns.
    void end();

Q_SIGNALS:
    void began();
    void ended();

private:
    SessionScope m_current;
};

} // namespace ovra
