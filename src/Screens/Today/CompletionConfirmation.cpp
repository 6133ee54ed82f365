#include "CompletionConfirmation.h"

namespace ovra {

CompletionConfirmation::CompletionConfirmation(SignalSource source, QString serviceName,
                                               QObject* parent)
    : QObject(parent), m_source(source), m_serviceName(std::move(serviceName))
{}

QString CompletionConfirmation::question() const
{
    return QStringLiteral("Mark as complete in %1?").arg(m_serviceName);
}

QString CompletionConfirmation::confirmText() const
{
    return QStringLiteral("Yes, mark complete in %1").arg(m_serviceName);
}

QString CompletionConfirmation::failureText() const
{
    return QStringLiteral("Couldn't mark it complete in %1.").arg(m_serviceName);
}

void CompletionConfirmation::ask(const FocusItem& item)
{
    m_pendingItem = item;
    m_state = State::asking;
    Q_EMIT changed();
}

void CompletionConfirmation::setState(State state)
{
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT changed();
}

void CompletionConfirmation::clear()
{
    if (m_state == State::idle && !m_pendingItem)
        return;
    m_pendingItem.reset();
    m_state = State::idle;
    Q_EMIT changed();
}

} // namespace ovra
