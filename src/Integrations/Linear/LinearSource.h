#pragma once

#include "CachedAccountSource.h"
#include "LinearOrganization.h"

#include <QLocale>

namespace ovra {

class LinearAuthManager;
struct LinearIssue;

/// The open issues of one connected Linear organization as signals, cached as every account
/// source is; the fresh cache is answered without asking Linear.
class LinearSource : public CachedAccountSource
{
public:
    /// A due date this close (or past) needs an answer.
    static constexpr qint64 kDueSoonSeconds = 604800;

    LinearSource(LinearOrganization organization, LinearAuthManager& auth, UserDefaults& defaults,
                 const Clock& clock, QLocale locale = QLocale::system());

    SignalSource sourceType() const override { return SignalSource::linear; }
    const LinearOrganization& organization() const { return m_organization; }
    Signal makeSignal(const LinearIssue& issue) const;

protected:
    QString notConnectedText() const override;
    QCoro::Task<Fetched> fetchFromService(CancelToken cancel) override;
    bool refreshesFreshCache() const override { return false; }

private:
    LinearOrganization m_organization;
    LinearAuthManager& m_auth;
    QLocale m_locale;
};

} // namespace ovra
