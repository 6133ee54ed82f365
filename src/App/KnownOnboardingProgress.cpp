#include "KnownOnboardingProgress.h"

#include "OnboardingState.h"
#include "OnboardingStateManager.h"
#include "SupabaseManager.h"
#include "UserDefaults.h"

#include <QPointer>

namespace ovra {
namespace {

OnboardingState later(OnboardingState a, OnboardingState b)
{
    return a < b ? b : a;
}

} // namespace

KnownOnboardingProgress::KnownOnboardingProgress(OnboardingStateManager& manager,
                                                 SupabaseManager& supabase, UserDefaults& defaults,
                                                 QObject* parent)
    : OnboardingProgress(parent), m_manager(manager), m_supabase(supabase), m_defaults(defaults)
{
    connect(&m_manager, &OnboardingStateManager::currentStateChanged, this,
            &KnownOnboardingProgress::managerChanged);
}

void KnownOnboardingProgress::managerChanged()
{
    remember();
    Q_EMIT changed();
}

void KnownOnboardingProgress::remember()
{
    // The manager's step belongs to the signed-in user (it starts over when the user changes).
    const QString user = m_supabase.currentUserId();
    if (!user.isEmpty() && m_manager.currentState() != OnboardingState::authCreated) {
        const QString key = kKeyPrefix + user;
        const auto known = onboardingStateFromRaw(m_defaults.string(key).value_or(QString()));
        if (!known || *known < m_manager.currentState())
            m_defaults.setString(key, rawValue(m_manager.currentState()));
    }
}

QString KnownOnboardingProgress::currentStateText() const
{
    OnboardingState state = m_manager.currentState();
    const QString user = m_supabase.currentUserId();
    if (!user.isEmpty()) {
        const auto known =
            onboardingStateFromRaw(m_defaults.string(kKeyPrefix + user).value_or(QString()));
        if (known)
            state = later(state, *known);
    }
    return rawValue(state);
}

bool KnownOnboardingProgress::isDashboardUnlocked() const
{
    return currentStateText() == rawValue(OnboardingState::dashboardUnlocked);
}

QCoro::Task<> KnownOnboardingProgress::refresh()
{
    QPointer self(this);
    co_await m_manager.refresh();
    if (self)
        remember();
}

} // namespace ovra
