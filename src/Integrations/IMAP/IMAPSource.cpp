#include "IMAPSource.h"

#include "Clock.h"
#include "IMAPAccountManager.h"
#include "IMAPClient.h"
#include "IMAPConnectionError.h"
#include "IMAPKeychainManager.h"
#include "Log.h"
#include "SignalSourceError.h"

namespace ovra {

namespace {

const QStringList kNoisePhrases = {
    "new listing",   "listing:",   "saas listing", "home for you",    "property alert",
    "price drop",    "sale",       "deal",         "% off",           "discount",
    "coupon",        "promo code", "limited time", "exclusive offer", "special offer",
    "act now",       "don't miss", "shop now",     "buy now",         "order now",
    "free shipping", "clearance",  "savings",      "unsubscribe",     "weekly digest",
    "daily digest",  "newsletter", "we miss you",  "come back",       "last chance",
    "ending soon",   "hurry",      "expires",      "today only",      "this weekend"};

const QStringList kNoiseSenders = {"noreply", "no-reply",      "notifications@", "marketing@",
                                   "news@",   "updates@",      "promo@",         "deals@",
                                   "alerts@", "mailer-daemon", "postmaster"};

// Holds the source until the refresh ends; it only updates the cache and the status.
QCoro::Task<> refreshInBackground(std::shared_ptr<IMAPSource> source)
{
    co_await source->fetchFromServer();
}

} // namespace

IMAPSource::IMAPSource(IMAPAccount account, IMAPClient& client, IMAPKeychainManager& keychain,
                       UserDefaults& defaults, Clock& clock)
    : m_account(std::move(account)), m_client(client), m_keychain(keychain), m_clock(clock),
      m_cache(defaults, cacheKey())
{}

QList<std::shared_ptr<IMAPSource>> IMAPSource::makeSources(const IMAPAccountManager& manager,
                                                           IMAPClient& client,
                                                           IMAPKeychainManager& keychain,
                                                           UserDefaults& defaults, Clock& clock)
{
    QList<std::shared_ptr<IMAPSource>> sources;
    for (const IMAPAccount& account : manager.enabledAccounts()) {
        auto source = std::make_shared<IMAPSource>(account, client, keychain, defaults, clock);
        source->loadCache();
        sources.append(std::move(source));
    }
    return sources;
}

QString IMAPSource::logComponent() const
{
    return QStringLiteral("IMAPSource:") + redact::email(m_account.email);
}

QString IMAPSource::cacheKey() const
{
    return QStringLiteral("cachedSignals_imap_") + m_account.idString();
}

QCoro::Task<QList<Signal>> IMAPSource::fetchSignals()
{
    if (!m_account.isEnabled) {
        m_syncStatus = SyncStatus::disabled();
        throw SignalSourceError::notConnected();
    }
    if (m_account.status != IMAPAccountStatus::ok) {
        m_syncStatus = SyncStatus::needsReauth();
        throw SignalSourceError::authExpired();
    }
    const QDateTime now = m_clock.now();
    if (m_cache.isFresh(now)) {
        log::info(
            logComponent(),
            QStringLiteral("Returning %1 cached signals (fresh)").arg(m_cache.signalList.size()));
        m_lastSyncDate = m_cache.timestamp;
        m_syncStatus = SyncStatus::ok();
        QList<Signal> cached = m_cache.signalList; // taken before the refresh can replace it
        async::spawn(nullptr, refreshInBackground(shared_from_this()),
                     QStringLiteral("IMAP cache refresh"));
        co_return cached;
    }
    co_return co_await fetchFromServer();
}

QCoro::Task<QList<Signal>> IMAPSource::fetchFromServer()
{
    if (m_inFlight) {
        const async::OneShot<FetchOutcome> running = *m_inFlight;
        std::optional<FetchOutcome> joined = co_await running.wait(fetchDeadline());
        if (!joined)
            throw SignalSourceError::networkError(QStringLiteral("no answer in time"));
        if (joined->error)
            std::rethrow_exception(joined->error);
        co_return std::move(joined->signalList);
    }
    async::OneShot<FetchOutcome> slot;
    m_inFlight = slot;
    FetchOutcome outcome;
    try {
        outcome.signalList = co_await fetchOnce();
    } catch (...) {
        outcome.error = std::current_exception();
    }
    m_inFlight.reset();
    slot.fulfill(outcome);
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return std::move(outcome.signalList);
}

QCoro::Task<QList<Signal>> IMAPSource::fetchOnce()
{
    if (m_account.status != IMAPAccountStatus::ok) {
        m_syncStatus = SyncStatus::needsReauth();
        throw SignalSourceError::authExpired();
    }
    m_syncStatus = SyncStatus::syncing();
    // Taken before the password is read: a sync given up while the store answers keeps nothing.
    const quint64 generation = m_fetchGeneration;
    QString password;
    try {
        password = co_await m_keychain.loadPassword(m_account.id);
    } catch (const std::exception&) {
        m_syncStatus = SyncStatus::needsReauth();
        throw SignalSourceError::authExpired();
    }
    const QDateTime since = m_clock.addDays(m_clock.now(), -kDaysBack);
    QList<IMAPEmail> emails;
    try {
        emails = co_await m_client.fetchRecentEmails(m_account, password, since, kFetchLimit);
    } catch (const IMAPConnectionError& e) {
        log::info(logComponent(), QStringLiteral("Sync failed: ") + e.debugText());
        if (e.kind() == IMAPConnectionError::Kind::authenticationFailed) {
            // Trying the refused password again would get the account locked.
            m_account.status = IMAPAccountStatus::needsReauth;
            m_syncStatus = SyncStatus::needsReauth();
            if (m_onPasswordRefused)
                m_onPasswordRefused(e.errorDescription());
        } else {
            m_syncStatus = SyncStatus::error(e.errorDescription());
        }
        throw SignalSourceError::networkError(e.errorDescription());
    } catch (const std::exception& e) {
        log::info(logComponent(), QStringLiteral("Sync failed: ") + QString::fromUtf8(e.what()));
        m_syncStatus = SyncStatus::error(QString::fromUtf8(e.what()));
        throw SignalSourceError::networkError(QString::fromUtf8(e.what()));
    }
    QList<Signal> signalList;
    signalList.reserve(emails.size());
    for (const IMAPEmail& email : emails)
        signalList.append(makeSignal(email));
    // Given up meanwhile (a cancelled sync, a sign-out that wiped the cache): nothing is kept.
    if (generation != m_fetchGeneration)
        co_return signalList;
    m_cache.signalList = signalList;
    m_cache.timestamp = m_clock.now();
    saveCache();
    m_lastSyncDate = m_clock.now();
    m_syncStatus = SyncStatus::ok();
    log::info(logComponent(), QStringLiteral("Synced %1 signals").arg(signalList.size()));
    co_return signalList;
}

Signal IMAPSource::makeSignal(const IMAPEmail& email) const
{
    const QString accountId = m_account.idString();
    Signal s;
    s.key = DecisionKey{SignalSource::imap, accountId, email.id, std::nullopt};
    s.source = SignalSource::imap;
    s.title = email.subject.value_or(QStringLiteral("(No Subject)"));
    s.snippet = email.bodyPreview;
    s.timestamp = email.date;
    s.participants = {email.from.formatted()};
    s.isDM = email.to.size() == 1;
    s.isPromotional = s.isBulk = isNoise(email);
    if (const qsizetype at = email.from.email.lastIndexOf(QLatin1Char('@')); at >= 0)
        s.senderDomain = email.from.email.mid(at + 1).toLower();
    s.sourceId = email.id;
    s.sourceThreadId = email.inReplyTo;
    s.accountId = accountId;
    s.accountEmail = m_account.email;
    return s;
}

bool IMAPSource::isNoise(const IMAPEmail& email)
{
    const QString subject = email.subject.value_or(QString()).toLower();
    const QString preview = email.bodyPreview.value_or(QString()).toLower();
    const QString sender = email.from.email.toLower();
    for (const QString& phrase : kNoisePhrases) {
        if (subject.contains(phrase) || preview.contains(phrase))
            return true;
    }
    for (const QString& marker : kNoiseSenders) {
        if (sender.contains(marker))
            return true;
    }
    return false;
}

void IMAPSource::loadCache()
{
    if (m_cache.load())
        log::info(logComponent(),
                  QStringLiteral("Loaded %1 cached signals").arg(m_cache.signalList.size()));
}

void IMAPSource::saveCache()
{
    m_cache.save();
}

} // namespace ovra
