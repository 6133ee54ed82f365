#pragma once

#include "CalendarEvent.h"
#include "CancelToken.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

namespace ovra {

class Clock;
class GoogleKeychainManager;
class HttpClient;

/// Reads the primary calendar of one Google account through the Calendar API v3: the events
/// of whole local days from today on, recurring events split into occurrences, by start time.
class CalendarAPIClient
{
public:
    /// Google's published root of the Calendar API v3.
    static inline const QString kDefaultBaseUrl =
        QStringLiteral("https://www.googleapis.com/calendar/v3");
    static inline const QString kBaseUrlKey = QStringLiteral("GOOGLE_CALENDAR_URL");
    static constexpr int kMaxResults = 50;

    /// The configured root (GOOGLE_CALENDAR_URL), else Google's.
    static QString configuredBaseUrl();

    CalendarAPIClient(QUuid accountId, GoogleKeychainManager& keychain, HttpClient& http,
                      QString baseUrl, const Clock& clock);

    QUuid accountId() const { return m_accountId; }

    /// The first page (at most 50) of the events from local midnight today to local midnight
    /// `days` days later. Throws the token store's errors unchanged (no request is made),
    /// APIError for a transport failure or a status other than 200 (401: unauthorized), and
    /// DecodeError for a reply that is not an event list. Cancelling `cancel` aborts it.
    QCoro::Task<QList<CalendarEvent>> fetchEvents(int days, CancelToken cancel = {}) const;

    /// The address of the events request for a window of `days` days starting today.
    QUrl eventsUrl(int days) const;

private:
    QUuid m_accountId;
    GoogleKeychainManager& m_keychain;
    HttpClient& m_http;
    QString m_baseUrl;
    const Clock& m_clock;
};

} // namespace ovra
