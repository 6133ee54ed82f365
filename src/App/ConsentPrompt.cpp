#include "ConsentPrompt.h"

#include <QCoro/QCoroSignal>
#include <QPointer>

namespace ovra {

ConsentPrompt::ConsentPrompt(QObject* parent) : QObject(parent)
{
    connect(&m_dialog, &ConsentDialogViewModel::consented, this, &ConsentPrompt::consent);
    connect(&m_dialog, &ConsentDialogViewModel::cancelled, this, &ConsentPrompt::cancel);
}

void ConsentPrompt::install(EventStore& store)
{
    QPointer self(this);
    store.setAccessPrompt([self](EventStore::EntityType type) -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        co_return co_await self->ask(type == EventStore::EntityType::Event
                                         ? ConsentDialogViewModel::Subject::Calendars
                                         : ConsentDialogViewModel::Subject::Reminders);
    });
}

void ConsentPrompt::install(ContactStore& store)
{
    QPointer self(this);
    store.setAccessPrompt([self]() -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        co_return co_await self->ask(ConsentDialogViewModel::Subject::Contacts);
    });
}

QCoro::Task<bool> ConsentPrompt::ask(ConsentDialogViewModel::Subject subject)
{
    // A second question while one is open waits for the first answer and shares it.
    if (!m_isAsking) {
        m_dialog.setSubject(subject);
        m_isAsking = true;
        Q_EMIT isAskingChanged();
    }
    const bool granted = co_await qCoro(this, &ConsentPrompt::answered);
    co_return granted;
}

void ConsentPrompt::answer(bool granted)
{
    if (!m_isAsking)
        return;
    m_isAsking = false;
    Q_EMIT isAskingChanged();
    Q_EMIT answered(granted);
}

} // namespace ovra
