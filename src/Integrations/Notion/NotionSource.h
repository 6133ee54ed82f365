#pragma once

#include "CachedAccountSource.h"
#include "NotionWorkspace.h"

#include <QHash>
#include <QLocale>

namespace ovra {

class HttpClient;
class NotionAPIClient;
class NotionAuthManager;
struct NotionPage;

/// The task pages of one connected Notion workspace as signals, cached as every account source
/// is. Page texts are read at most three at a time; a page whose text fails still counts.
class NotionSource : public CachedAccountSource
{
public:
    /// Page-text requests in flight at once, so a workspace of many pages is not refused.
    static constexpr std::size_t kPageTextConcurrency = 3;
    static constexpr int kSnippetLength = 500;

    NotionSource(NotionWorkspace workspace, NotionAuthManager& auth, UserDefaults& defaults,
                 const Clock& clock, QLocale locale = QLocale::system());

    SignalSource sourceType() const override { return SignalSource::notion; }
    const NotionWorkspace& workspace() const { return m_workspace; }
    /// The page as a signal; `content` is the page's text.
    Signal makeSignal(const NotionPage& page, const std::optional<QString>& content) const;

protected:
    QString notConnectedText() const override;
    QCoro::Task<Fetched> fetchFromService(CancelToken cancel) override;

private:
    QCoro::Task<QHash<QString, QString>> fetchTexts(NotionAPIClient& client,
                                                    QList<NotionPage> pages);
    QString snippetText(const NotionPage& page, const std::optional<QString>& content) const;

    NotionWorkspace m_workspace;
    NotionAuthManager& m_auth;
    QLocale m_locale;
};

} // namespace ovra
