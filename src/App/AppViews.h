#pragma once

#include "CalendarAppOpener.h"
#include "MessageLinkOpener.h"

#include <QObject>

namespace ovra {

class AppContext;
class AuthGate;
class ConsentPrompt;
class BackEndStatus;
class SecretStoreStatus;

/// What the window's views reach of the application: the sign-in gate, the consent prompt,
/// and a new model for each screen that owns one (built over the application's services).
class AppViews : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* gate READ gate CONSTANT)
    Q_PROPERTY(QObject* consent READ consent CONSTANT)
    /// The update banner's model and the updater behind the "Check for Updates..." command.
    Q_PROPERTY(QObject* updateManager READ updateManager CONSTANT)
    Q_PROPERTY(QObject* updater READ updater CONSTANT)
    /// The note over every screen while the secret store stands in the way.
    Q_PROPERTY(QObject* secretStore READ secretStore CONSTANT)
    /// The note over every screen while the back end cannot be reached.
    Q_PROPERTY(QObject* backEnd READ backEnd CONSTANT)

public:
    AppViews(AppContext& context, AuthGate& gate, ConsentPrompt& consent,
             QObject* parent = nullptr);

    QObject* gate() const;
    QObject* consent() const;
    QObject* updateManager() const;
    QObject* updater() const;
    QObject* secretStore() const;
    QObject* backEnd() const;

    /// The sign-in screen's own model; the screen holds it and it goes with the screen.
    Q_INVOKABLE QObject* newAuthViewModel() const;
    /// The dashboard's model for the life of one main window.
    Q_INVOKABLE QObject* newMainWindowModel() const;
    /// The onboarding's step machine, new each time the gate shows the onboarding.
    Q_INVOKABLE QObject* newOnboardingCoordinator() const;
    /// The History screen's model, new on every visit to the screen.
    Q_INVOKABLE QObject* newHistoryViewModel() const;
    /// The Upcoming screen's model, new on every visit to the screen.
    Q_INVOKABLE QObject* newUpcomingViewModel() const;
    /// The settings screen's view models, new each time the screen is shown.
    Q_INVOKABLE QObject* newSettingsScreenModel() const;
    /// The Notes screen's model, new on every visit; with the note of a tapped reminder open.
    Q_INVOKABLE QObject* newNotesViewModel(const QString& reminderToOpen) const;
    /// The evening report's model, new on every visit to the screen.
    Q_INVOKABLE QObject* newEveningReportViewModel() const;

private:
    AppContext& m_context;
    AuthGate& m_gate;
    ConsentPrompt& m_consent;
    SecretStoreStatus* m_secretStore;
    BackEndStatus* m_backEnd;
    /// "Open Calendar" on the Upcoming screen.
    mutable CalendarAppOpener m_calendarApp;
    /// "Open in Mail" on Today's mail items of this machine.
    mutable MessageLinkOpener m_messageLinks;
};

} // namespace ovra
