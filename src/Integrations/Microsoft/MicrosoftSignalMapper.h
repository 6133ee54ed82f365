#pragma once

#include "MicrosoftAccount.h"
#include "MicrosoftFetchResult.h"
#include "Signal.h"

#include <QLocale>
#include <QTimeZone>
#include <optional>

namespace ovra {

/// Turns what Graph returned for one account into signals: a message or an event becomes an
/// Outlook signal, a chat with a last message a Teams signal. A pure function of the account,
/// the record, the current time and the user's zone and locale.
class MicrosoftSignalMapper
{
public:
    MicrosoftSignalMapper(MicrosoftAccount account, QDateTime now, QTimeZone zone,
                          QLocale locale = QLocale());

    Signal makeSignal(const OutlookMessage& message) const;
    Signal makeSignal(const MSCalendarEvent& event) const;
    /// None for a chat without a last message or without its time, or whose last message is
    /// an event Teams wrote itself.
    std::optional<Signal> makeSignal(const MSTeamsChat& chat) const;

    /// Mail, then events, then chats, as the enabled `services` ask; cancelled events are left
    /// out.
    QList<Signal> makeSignals(const MicrosoftFetchResult& result,
                              const QStringList& services) const;

private:
    Signal base(SignalSource source, const QString& primaryId) const;

    MicrosoftAccount m_account;
    QDateTime m_now;
    QTimeZone m_zone;
    QLocale m_locale;
};

} // namespace ovra
