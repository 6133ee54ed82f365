#include "AppViews.h"

#include "AppContext.h"
#include "AuthGate.h"
#include "AuthViewModel.h"
#include "ConsentPrompt.h"
#include "MainWindowModel.h"

namespace ovra {

AppViews::AppViews(AppContext& context, AuthGate& gate, ConsentPrompt& consent, QObject* parent)
    : QObject(parent), m_context(context), m_gate(gate), m_consent(consent)
{}

QObject* AppViews::gate() const
{
    return &m_gate;
}

QObject* AppViews::consent() const
{
    return &m_consent;
}

QObject* AppViews::updateManager() const
{
    return &m_context.updateManager;
}

QObject* AppViews::updater() const
{
    return &m_context.updater;
}

// Without a parent the QML engine owns the model and frees it with the screen that held it.
QObject* AppViews::newAuthViewModel() const
{
    return new AuthViewModel(m_context.supabase);
}

QObject* AppViews::newMainWindowModel() const
{
    return new MainWindowModel(m_context.engine, m_context.notificationCenter, m_context.defaults,
                               m_context.clock, m_context.systemEvents, {}, {});
}

} // namespace ovra
