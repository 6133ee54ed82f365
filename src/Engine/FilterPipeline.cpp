#include "FilterPipeline.h"

#include "Clock.h"
#include "PhraseTable.h"

#include <QSet>

namespace ovra {
namespace {

// Consumer brands whose mail is marketing, then the newsletter and bulk-mail services.
const QString kKnownMarketingDomains[] = {
    // coffee and fast food
    QStringLiteral("starbucks.com"),
    QStringLiteral("dunkindonuts.com"),
    QStringLiteral("mcdonalds.com"),
    QStringLiteral("dominos.com"),
    QStringLiteral("chipotle.com"),
    QStringLiteral("subway.com"),
    QStringLiteral("papajohns.com"),
    // retailers and department stores
    QStringLiteral("target.com"),
    QStringLiteral("walmart.com"),
    QStringLiteral("bestbuy.com"),
    QStringLiteral("macys.com"),
    QStringLiteral("nordstrom.com"),
    QStringLiteral("kohls.com"),
    QStringLiteral("homedepot.com"),
    QStringLiteral("costco.com"),
    QStringLiteral("ikea.com"),
    // clothing
    QStringLiteral("gap.com"),
    QStringLiteral("oldnavy.com"),
    QStringLiteral("hm.com"),
    QStringLiteral("zara.com"),
    QStringLiteral("uniqlo.com"),
    QStringLiteral("nike.com"),
    QStringLiteral("adidas.com"),
    // airlines
    QStringLiteral("united.com"),
    QStringLiteral("delta.com"),
    QStringLiteral("aa.com"),
    QStringLiteral("southwest.com"),
    QStringLiteral("jetblue.com"),
    // hotel chains
    QStringLiteral("marriott.com"),
    QStringLiteral("hilton.com"),
    QStringLiteral("ihg.com"),
    QStringLiteral("hyatt.com"),
    // travel and booking
    QStringLiteral("expedia.com"),
    QStringLiteral("booking.com"),
    QStringLiteral("airbnb.com"),
    QStringLiteral("hotels.com"),
    QStringLiteral("kayak.com"),
    QStringLiteral("tripadvisor.com"),
    // streaming and media
    QStringLiteral("netflix.com"),
    QStringLiteral("spotify.com"),
    QStringLiteral("hulu.com"),
    QStringLiteral("disneyplus.com"),
    QStringLiteral("youtube.com"),
    // social networks
    QStringLiteral("facebookmail.com"),
    QStringLiteral("linkedin.com"),
    QStringLiteral("twitter.com"),
    QStringLiteral("instagram.com"),
    QStringLiteral("pinterest.com"),
    // consumer software
    QStringLiteral("dropbox.com"),
    QStringLiteral("grammarly.com"),
    QStringLiteral("duolingo.com"),
    QStringLiteral("canva.com"),
    // banks and card issuers
    QStringLiteral("chase.com"),
    QStringLiteral("capitalone.com"),
    QStringLiteral("americanexpress.com"),
    QStringLiteral("discover.com"),
    // payment services
    QStringLiteral("paypal.com"),
    QStringLiteral("venmo.com"),
    // marketplaces and deal sites
    QStringLiteral("amazon.com"),
    QStringLiteral("ebay.com"),
    QStringLiteral("etsy.com"),
    QStringLiteral("groupon.com"),
    QStringLiteral("wish.com"),
    QStringLiteral("temu.com"),
    // newsletter and bulk-mail services (the marketing services below)
    QStringLiteral("substack.com"),
    QStringLiteral("mailchimp.com"),
    QStringLiteral("mcsv.net"),
    QStringLiteral("list-manage.com"),
    QStringLiteral("sendgrid.net"),
    QStringLiteral("ccsend.com"),
    QStringLiteral("constantcontact.com"),
    QStringLiteral("klaviyomail.com"),
    QStringLiteral("beehiiv.com"),
    QStringLiteral("convertkit.com"),
    QStringLiteral("mailerlite.com"),
    QStringLiteral("sendinblue.com"),
    QStringLiteral("createsend.com"),
    QStringLiteral("hubspotemail.net"),
};
static_assert(std::size(kKnownMarketingDomains) == 78);

const PhraseTable kPromotionalPatterns = {
    "sale",          "discount",   "offer",       "deal",
    "subscribe",     "newsletter", "unsubscribe", "opt out",
    "promotion",     "promo",      "coupon",      "save %",
    "limited time",  "act now",    "don't miss",  "exclusive offer",
    "free shipping", "order now",  "shop now",    "buy now",
};

const PhraseTable kBulkSenderPatterns = {
    "no-reply@",      "noreply@", "newsletter@",   "marketing@", "promo@",
    "notifications@", "updates@", "news@",         "info@",      "hello@",
    "support@",       "team@",    "do-not-reply@", "mailer@",    "bounce@",
};

// Newsletter publishers and bulk senders, as they appear in sending addresses.
const PhraseTable kMarketingDomains = {
    "substack.com",        "mailchimp.com",    "mcsv.net",
    "list-manage.com",     "sendgrid.net",     "ccsend.com",
    "constantcontact.com", "klaviyomail.com",  "beehiiv.com",
    "convertkit.com",      "mailerlite.com",   "sendinblue.com",
    "createsend.com",      "hubspotemail.net",
};

// Free mail providers based in China and Russia, then disposable mail services.
const PhraseTable kSpamDomains = {
    "qq.com",        "163.com",     "126.com",        "sina.com",          "sohu.com",
    "yeah.net",      "aliyun.com",  "139.com",        "mail.ru",           "yandex.ru",
    "rambler.ru",    "bk.ru",       "mailinator.com", "guerrillamail.com", "10minutemail.com",
    "temp-mail.org", "yopmail.com", "trashmail.com",
};

const PhraseTable kImpersonationKeywords = {
    "dmv",
    "irs",
    "social security",
    "medicare",
    "medicaid",
    "customs",
    "immigration",
    "fbi",
    "cia",
    "dea",
    "homeland",
    "tax refund",
    "stimulus",
    "government grant",
    "lottery winner",
    "inheritance",
    "prince",
    "bank of america",
    "wells fargo",
    "chase bank",
    "paypal",
    "amazon prime",
    "apple id",
    "verify your account",
    "suspended",
    "verify immediately",
    "click here to verify",
    "confirm your identity",
};

const PhraseTable kDirectRequestPatterns = {
    "can you",    "could you", "would you", "please", "need you to",   "confirm",   "approve",
    "review",     "sign",      "respond",   "reply",  "let me know",   "thoughts?", "feedback",
    "your input", "decision",  "asap",      "urgent", "by end of day", "by eod",    "deadline",
};

const PhraseTable kTaskArtifactPatterns = {
    "invoice",  "contract",  "proposal",    "prd",       "doc review",
    "approval", "signature", "sign off",    "agreement", "quote",
    "estimate", "budget",    "deliverable", "milestone", "action item",
};

const PhraseTable kFollowUpPatterns = {
    "checking in",   "following up",        "just checking", "any update",    "circling back",
    "touching base", "wanted to follow up", "haven't heard", "awaiting your", "still waiting",
    "reminder",
};

const PhraseTable kMarketingSubdomainPrefixes = {
    "mail.", "email.", "newsletter.", "promo.",    "marketing.",
    "news.", "info.",  "noreply.",    "no-reply.",
};

const PhraseTable kSuspiciousLinkCues = {
    "click",     "tap",       "verify",      "confirm",    "update",
    "suspended", "expire",    "immediately", "urgent",     "action required",
    "act now",   "within 24", "within 48",   "link below", "visit",
};

const PhraseTable kLinkMarkers = {
    "http", ".com/", ".net/", "bit.ly", "tinyurl",
};

const PhraseTable kSMSSpamPhrases = {
    "you've won",
    "you have won",
    "congratulations",
    "winner",
    "free gift",
    "claim your",
    "collect your prize",
    "package delivery",
    "package could not be delivered",
    "usps",
    "ups delivery",
    "fedex delivery",
    "your account has been",
    "account suspended",
    "unusual activity",
    "suspicious login",
    "verify your identity",
    "confirm your information",
};

const QSet<QString>& knownMarketingDomains()
{
    static const QSet<QString> set = [] {
        QSet<QString> s;
        for (const QString& domain : kKnownMarketingDomains)
            s.insert(domain);
        return s;
    }();
    return set;
}

/// Lower-cased title, a space, lower-cased snippet.
std::string textOf(const Signal& signal)
{
    std::string text = PhraseTable::matchable(signal.title);
    text.push_back(' ');
    if (signal.snippet)
        PhraseTable::appendMatchable(text, *signal.snippet);
    return text;
}

std::string senderOf(const Signal& signal)
{
    return signal.participants.isEmpty() ? std::string()
                                         : PhraseTable::matchable(signal.participants.first());
}

bool suspiciousLink(std::string_view text)
{
    return kSuspiciousLinkCues.anyIn(text) && kLinkMarkers.anyIn(text);
}

SignalFilterResult result(SignalFilterDecision decision, QString reason, QString code)
{
    return {decision, std::move(reason), std::move(code)};
}

} // namespace

FilterPipeline::FilterPipeline(const Clock& clock) : m_clock(clock) {}

bool FilterPipeline::isHardExcluded(const Signal& signal) const
{
    if (signal.source != SignalSource::gmail && signal.source != SignalSource::imap)
        return false;
    if (signal.isPromotional || signal.hasListUnsubscribe || signal.isBulk)
        return true;
    // Domain names are case-insensitive, whatever case the source stored.
    const std::optional<QString> domain =
        signal.senderDomain ? std::optional(signal.senderDomain->toLower()) : std::nullopt;
    if (domain && knownMarketingDomains().contains(*domain))
        return true;
    if (signal.requiresResponse || signal.isDirectMention)
        return false;
    return !signal.deadlineDate && domain &&
           kMarketingSubdomainPrefixes.prefixes(PhraseTable::matchable(*domain));
}

QList<FilterPipeline::Evaluated> FilterPipeline::evaluate(const QList<Signal>& signalList) const
{
    QList<Evaluated> out;
    out.reserve(signalList.size());
    for (const Signal& signal : signalList)
        out.append({signal, resultFor(signal)});
    return out;
}

SignalFilterResult FilterPipeline::resultFor(const Signal& signal) const
{
    if (std::optional<SignalFilterResult> excluded = checkExclusionRules(signal))
        return std::move(*excluded);
    if (std::optional<SignalFilterResult> included = checkInclusionRules(signal))
        return std::move(*included);
    return result(SignalFilterDecision::score, QStringLiteral("Needs scoring evaluation"),
                  QStringLiteral("score_needed"));
}

std::optional<SignalFilterResult> FilterPipeline::checkExclusionRules(const Signal& signal) const
{
    if (signal.source != SignalSource::gmail)
        return std::nullopt;
    if (kPromotionalPatterns.anyIn(textOf(signal)))
        return result(SignalFilterDecision::exclude,
                      QStringLiteral("Contains promotional language"),
                      QStringLiteral("promotional"));
    const std::string sender = senderOf(signal);
    if (kBulkSenderPatterns.anyIn(sender))
        return result(SignalFilterDecision::exclude, QStringLiteral("Bulk/automated sender"),
                      QStringLiteral("bulk_sender"));
    if (kMarketingDomains.anyIn(sender))
        return result(SignalFilterDecision::exclude, QStringLiteral("Marketing platform sender"),
                      QStringLiteral("marketing_platform"));
    return std::nullopt;
}

std::optional<SignalFilterResult> FilterPipeline::checkInclusionRules(const Signal& signal) const
{
    switch (signal.source) {
    case SignalSource::message:
        if (auto spam = checkSpamAndPhishing(signal))
            return spam;
        return result(SignalFilterDecision::include, QStringLiteral("Actionable message"),
                      QStringLiteral("message_task"));
    case SignalSource::calendar:
    case SignalSource::appleCalendar:
        if (signal.meetingDate) {
            const double hours = m_clock.now().msecsTo(*signal.meetingDate) / 3600000.0;
            if (hours > 0 && hours <= 48)
                return result(SignalFilterDecision::include,
                              QStringLiteral("Event in next 48 hours"),
                              QStringLiteral("upcoming_meeting"));
        }
        break;
    case SignalSource::slack:
        if (signal.isDM || signal.isDirectMention)
            return result(SignalFilterDecision::include, QStringLiteral("Direct Slack message"),
                          QStringLiteral("slack_direct"));
        break;
    default:
        break;
    }
    if (signal.source != SignalSource::gmail)
        return std::nullopt;

    const std::string text = textOf(signal);
    if (kDirectRequestPatterns.anyIn(text))
        return result(SignalFilterDecision::include, QStringLiteral("Contains direct request"),
                      QStringLiteral("direct_request"));
    if (kTaskArtifactPatterns.anyIn(text))
        return result(SignalFilterDecision::include,
                      QStringLiteral("Contains task-related content"),
                      QStringLiteral("task_artifact"));
    if (kFollowUpPatterns.anyIn(text))
        return result(SignalFilterDecision::include, QStringLiteral("Follow-up message"),
                      QStringLiteral("follow_up"));
    if (signal.requiresResponse)
        return result(SignalFilterDecision::include, QStringLiteral("Requires response"),
                      QStringLiteral("requires_response"));
    return std::nullopt;
}

std::optional<SignalFilterResult> FilterPipeline::checkSpamAndPhishing(const Signal& signal) const
{
    const std::string sender = senderOf(signal);
    if (const auto domain = kSpamDomains.firstIn(sender))
        return result(SignalFilterDecision::exclude,
                      QStringLiteral("Known spam domain: ") + *domain,
                      QStringLiteral("spam_domain"));

    const std::string text = textOf(signal);
    // A telephone number never holds "@", so any keyword from one is doubtful. Whether a
    // keyword excludes does not depend on which one it is, so the first one found decides.
    const bool doubtfulSender = sender.empty() || sender.find('@') == std::string::npos;
    if (const auto keyword = kImpersonationKeywords.firstIn(text);
        keyword && (doubtfulSender || suspiciousLink(text)))
        return result(SignalFilterDecision::exclude,
                      QStringLiteral("Potential phishing: contains '") + *keyword +
                          QLatin1Char('\''),
                      QStringLiteral("phishing_keywords"));
    if (kSMSSpamPhrases.anyIn(text))
        return result(SignalFilterDecision::exclude, QStringLiteral("Common SMS spam pattern"),
                      QStringLiteral("sms_spam"));
    return std::nullopt;
}

bool FilterPipeline::hasSuspiciousLink(const QString& text)
{
    return suspiciousLink(PhraseTable::matchable(text));
}

bool FilterPipeline::matchesSMSSpamPattern(const QString& text)
{
    return kSMSSpamPhrases.anyIn(PhraseTable::matchable(text));
}

} // namespace ovra
