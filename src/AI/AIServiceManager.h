#pragma once

#include "AIConnectionStatus.h"
#include "AISummaryResult.h"
#include "OpenAIService.h"

#include <QObject>
#include <optional>

namespace ovra {

class AIKeychain;
class SummaryCache;
class UserDefaults;
class UserSession;

/// Owns the AI switch, the connection status of the settings view and the summary flow: a
/// cached summary, or within the switch, the key and the daily limit a new one from the proxy.
class AIServiceManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isEnabled READ isEnabled WRITE setEnabled NOTIFY isEnabledChanged)
    Q_PROPERTY(
        QString connectionStatusText READ connectionStatusText NOTIFY connectionStatusChanged)
    Q_PROPERTY(bool isTestingConnection READ isTestingConnection NOTIFY isTestingConnectionChanged)
    Q_PROPERTY(bool sendFullContent READ sendFullContent CONSTANT)

public:
    static inline const QString kEnabledKey = QStringLiteral("ai_enabled");
    static inline const QString kSendFullContentKey = QStringLiteral("ai_send_full_content");
    static inline const QString kDailyLimitKey = QStringLiteral("ai_daily_limit");
    static constexpr qint64 kDefaultDailyLimit = 200;

    /// Starts the connection check from the event loop. A summary is kept, or its request
    /// given back, only while the `session` it was asked in lasts.
    AIServiceManager(OpenAIService& openAI, SummaryCache& cache, const AIKeychain& keychain,
                     UserDefaults& defaults, const UserSession& session, QObject* parent = nullptr);

    bool isEnabled() const { return m_isEnabled; }
    /// The AI may be asked: the switch is on and a key is stored.
    bool isAvailable() const;
    /// Stores the value even when it did not change.
    void setEnabled(bool enabled);
    AIConnectionStatus connectionStatus() const { return m_connectionStatus; }
    QString connectionStatusText() const { return m_connectionStatus.displayText(); }
    bool isTestingConnection() const { return m_isTestingConnection; }
    bool sendFullContent() const { return m_sendFullContent; }
    SummaryCache& cache() { return m_cache; }

    /// "ai_daily_limit" when it is 1 or more, else 200.
    static qint64 dailyLimit(const UserDefaults& defaults);

    /// Never throws; refusals and failures give none.
    QCoro::Task<std::optional<AISummaryResult>> summarize(Signal signal,
                                                          OpenAIService::PartialHandler onPartial);
    QCoro::Task<> checkConnection();

Q_SIGNALS:
    void isEnabledChanged();
    void connectionStatusChanged();
    void isTestingConnectionChanged();
    /// A summary request took or gave back one of today's requests.
    void dailyCountChanged();

private:
    void setTestingConnection(bool testing);

    OpenAIService& m_openAI;
    SummaryCache& m_cache;
    const AIKeychain& m_keychain;
    UserDefaults& m_defaults;
    const UserSession& m_session;
    bool m_isEnabled = true;
    bool m_sendFullContent = false;
    AIConnectionStatus m_connectionStatus;
    bool m_isTestingConnection = false;
};

} // namespace ovra
