#pragma once

#include "CancelToken.h"
#include "GmailDraft.h"
#include "GmailFullMessage.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUuid>

namespace ovra {

class GoogleKeychainManager;
class HttpClient;

/// The Gmail API v1 as reply drafting uses it, for one Google account: read one message in
/// full, save a reply as a draft. Each request is sent once; every failure reaches the caller.
class GmailAPIClient
{
public:
    /// Google's published root of the Gmail API v1.
    static inline const QString kDefaultBaseUrl =
        QStringLiteral("https://gmail.googleapis.com/gmail/v1");
    static inline const QString kBaseUrlKey = QStringLiteral("GOOGLE_GMAIL_URL");

    /// The configured root (GOOGLE_GMAIL_URL), else Google's.
    static QString configuredBaseUrl();

    GmailAPIClient(QUuid accountId, GoogleKeychainManager& keychain, HttpClient& http,
                   QString baseUrl);

    QUuid accountId() const { return m_accountId; }

    /// The message `id` reduced to addresses, subject, threading headers and plain text.
    /// Throws the token store's errors, APIError (transport, 401, any status but 200) and
    /// DecodeError for a reply that is not a message.
    QCoro::Task<GmailFullMessage> getMessage(QString id, CancelToken cancel = {}) const;
    /// Saves `draft` in the mailbox and returns the new draft's id; APIError::invalidResponse
    /// when the answer names none.
    QCoro::Task<QString> createDraft(GmailDraft draft, CancelToken cancel = {}) const;

private:
    QUuid m_accountId;
    GoogleKeychainManager& m_keychain;
    HttpClient& m_http;
    QString m_baseUrl;
};

} // namespace ovra
