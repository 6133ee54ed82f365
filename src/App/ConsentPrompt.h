#pragma once

#include "ConsentDialogViewModel.h"
#include "ContactStore.h"
#include "EventStore.h"

#include <QObject>

namespace ovra {

/// Asks the user, through the window's consent dialog, whether Ovra may read this machine's
/// calendars, reminders or address book. One question at a time; each store asks only while
/// undetermined.
class ConsentPrompt : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isAsking READ isAsking NOTIFY isAskingChanged)
    Q_PROPERTY(QObject* dialog READ dialog CONSTANT)

public:
    explicit ConsentPrompt(QObject* parent = nullptr);

    /// Makes this prompt the store's way of asking.
    void install(EventStore& store);
    void install(ContactStore& store);
    bool isAsking() const { return m_isAsking; }
    /// The dialog's texts and buttons, which answer this prompt.
    QObject* dialog() { return &m_dialog; }

    /// The dialog's two buttons.
    Q_INVOKABLE void consent() { answer(true); }
    Q_INVOKABLE void cancel() { answer(false); }

Q_SIGNALS:
    void isAskingChanged();
    void answered(bool granted);

private:
    QCoro::Task<bool> ask(ConsentDialogViewModel::Subject subject);
    void answer(bool granted);

    bool m_isAsking = false;
    ConsentDialogViewModel m_dialog;
};

} // namespace ovra
