#include "FilterPipeline.h"

#include "Clock.h"

#include <QSet>
#include <span>

namespace ovra {
namespace {

using Phrases = std::span<const QLatin1String>;

// Consumer brands whose mail is marketing, then the newsletter and bulk-mail services.
const QLatin1String kKnownMarketingDomains[] = {
    // coffee and fast food
    QLatin1String("starbucks.com"),
    QLatin1String("dunkindonuts.com"),
    QLatin1String("mcdonalds.com"),
    QLatin1String("dominos.com"),
    QLatin1String("chipotle.com"),
    QLatin1String("subway.com"),
    QLatin1String("papajohns.com"),
    // retailers and department stores
    QLatin1String("target.com"),
    QLatin1String("walmart.com"),
    QLatin1String("bestbuy.com"),
    QLatin1String("macys.com"),
    QLatin1String("nordstrom.com"),
    QLatin1String("kohls.com"),
    QLatin1String("homedepot.com"),
    QLatin1String("costco.com"),
    QLatin1String("ikea.com"),
    // clothing
    QLatin1String("gap.com"),
    QLatin1String("oldnavy.com"),
    QLatin1String("hm.com"),
    QLatin1String("zara.com"),
    QLatin1String("uniqlo.com"),
    QLatin1String("nike.com"),
    QLatin1String("adidas.com"),
    // airlines
    QLatin1String("united.com"),
    QLatin1String("delta.com"),
    QLatin1String("aa.com"),
    QLatin1String("southwest.com"),
    QLatin1String("jetblue.com"),
    // hotel chains
    QLatin1String("marriott.com"),
    QLatin1String("hilton.com"),
    QLatin1String("ihg.com"),
    QLatin1String("hyatt.com"),
    // travel and booking
    QLatin1String("expedia.com"),
    QLatin1String("booking.com"),
    QLatin1String("airbnb.com"),
    QLatin1String("hotels.com"),
    QLatin1String("kayak.com"),
    QLatin1String("tripadvisor.com"),
    // streaming and media
    QLatin1String("netflix.com"),
    QLatin1String("spotify.com"),
    QLatin1String("hulu.com"),
    QLatin1String("disneyplus.com"),
    QLatin1String("youtube.com"),
    // social networks
    QLatin1String("facebookmail.com"),
    QLatin1String("linkedin.com"),
    QLatin1String("twitter.com"),
    QLatin1String("instagram.com"),
    QLatin1String("pinterest.com"),
    // consumer software
    QLatin1String("dropbox.com"),
    QLatin1String("grammarly.com"),
    QLatin1String("duolingo.com"),
    QLatin1String("canva.com"),
    // banks and card issuers
    QLatin1String("chase.com"),
    QLatin1String("capitalone.com"),
    QLatin1String("americanexpress.com"),
    QLatin1String("discover.com"),
    // payment services
    QLatin1String("paypal.com"),
    QLatin1String("venmo.com"),
    // marketplaces and deal sites
    QLatin1String("amazon.com"),
    QLatin1String("ebay.com"),
    QLatin1String("etsy.com"),
    QLatin1String("groupon.com"),
    QLatin1String("wish.com"),
    QLatin1String("temu.com"),
    // newsletter and bulk-mail services (the marketing services below)
    QLatin1String("substack.com"),
    QLatin1String("mailchimp.com"),
    QLatin1String("mcsv.net"),
    QLatin1String("list-manage.com"),
    QLatin1String("sendgrid.net"),
    QLatin1String("ccsend.com"),
    QLatin1String("constantcontact.com"),
    QLatin1String("klaviyomail.com"),
    QLatin1String("beehiiv.com"),
    QLatin1String("convertkit.com"),
    QLatin1String("mailerlite.com"),
    QLatin1String("sendinblue.com"),
    QLatin1String("createsend.com"),
    QLatin1String("hubspotemail.net"),
};
static_assert(std::size(kKnownMarketingDomains) == 78);

const QLatin1String kPromotionalPatterns[] = {
    QLatin1String("sale"),          QLatin1String("discount"),
    QLatin1String("offer"),         QLatin1String("deal"),
    QLatin1String("subscribe"),     QLatin1String("newsletter"),
    QLatin1String("unsubscribe"),   QLatin1String("opt out"),
    QLatin1String("promotion"),     QLatin1String("promo"),
    QLatin1String("coupon"),        QLatin1String("save %"),
    QLatin1String("limited time"),  QLatin1String("act now"),
    QLatin1String("don't miss"),    QLatin1String("exclusive offer"),
    QLatin1String("free shipping"), QLatin1String("order now"),
    QLatin1String("shop now"),      QLatin1String("buy now"),
};

const QLatin1String kBulkSenderPatterns[] = {
    QLatin1String("no-reply@"),     QLatin1String("noreply@"), QLatin1String("newsletter@"),
    QLatin1String("marketing@"),    QLatin1String("promo@"),   QLatin1String("notifications@"),
    QLatin1String("updates@"),      QLatin1String("news@"),    QLatin1String("info@"),
    QLatin1String("hello@"),        QLatin1String("support@"), QLatin1String("team@"),
    QLatin1String("do-not-reply@"), QLatin1String("mailer@"),  QLatin1String("bounce@"),
};

// Newsletter publishers and bulk senders, as they appear in sending addresses.
const QLatin1String kMarketingDomains[] = {
    QLatin1String("substack.com"),
    QLatin1String("mailchimp.com"),
    QLatin1String("mcsv.net"),
    QLatin1String("list-manage.com"),
    QLatin1String("sendgrid.net"),
    QLatin1String("ccsend.com"),
    QLatin1String("constantcontact.com"),
    QLatin1String("klaviyomail.com"),
    QLatin1String("beehiiv.com"),
    QLatin1String("convertkit.com"),
    QLatin1String("mailerlite.com"),
    QLatin1String("sendinblue.com"),
    QLatin1String("createsend.com"),
    QLatin1String("hubspotemail.net"),
};
static_assert(std::size(kMarketingDomains) == 14);

// Free mail providers based in China and Russia, then disposable mail services.
const QLatin1String kSpamDomains[] = {
    QLatin1String("qq.com"),           QLatin1String("163.com"),
    QLatin1String("126.com"),          QLatin1String("sina.com"),
    QLatin1String("sohu.com"),         QLatin1String("yeah.net"),
    QLatin1String("aliyun.com"),       QLatin1String("139.com"),
    QLatin1String("mail.ru"),          QLatin1String("yandex.ru"),
    QLatin1String("rambler.ru"),       QLatin1String("bk.ru"),
    QLatin1String("mailinator.com"),   QLatin1String("guerrillamail.com"),
    QLatin1String("10minutemail.com"), QLatin1String("temp-mail.org"),
    QLatin1String("yopmail.com"),      QLatin1String("trashmail.com"),
};
static_assert(std::size(kSpamDomains) == 18);

const QLatin1String kImpersonationKeywords[] = {
    QLatin1String("dmv"),
    QLatin1String("irs"),
    QLatin1String("social security"),
    QLatin1String("medicare"),
    QLatin1String("medicaid"),
    QLatin1String("customs"),
    QLatin1String("immigration"),
    QLatin1String("fbi"),
    QLatin1String("cia"),
    QLatin1String("dea"),
    QLatin1String("homeland"),
    QLatin1String("tax refund"),
    QLatin1String("stimulus"),
    QLatin1String("government grant"),
    QLatin1String("lottery winner"),
    QLatin1String("inheritance"),
    QLatin1String("prince"),
    QLatin1String("bank of america"),
    QLatin1String("wells fargo"),
    QLatin1String("chase bank"),
    QLatin1String("paypal"),
    QLatin1String("amazon prime"),
    QLatin1String("apple id"),
    QLatin1String("verify your account"),
    QLatin1String("suspended"),
    QLatin1String("verify immediately"),
    QLatin1String("click here to verify"),
    QLatin1String("confirm your identity"),
};

const QLatin1String kDirectRequestPatterns[] = {
    QLatin1String("can you"),       QLatin1String("could you"),   QLatin1String("would you"),
    QLatin1String("please"),        QLatin1String("need you to"), QLatin1String("confirm"),
    QLatin1String("approve"),       QLatin1String("review"),      QLatin1String("sign"),
    QLatin1String("respond"),       QLatin1String("reply"),       QLatin1String("let me know"),
    QLatin1String("thoughts?"),     QLatin1String("feedback"),    QLatin1String("your input"),
    QLatin1String("decision"),      QLatin1String("asap"),        QLatin1String("urgent"),
    QLatin1String("by end of day"), QLatin1String("by eod"),      QLatin1String("deadline"),
};

const QLatin1String kTaskArtifactPatterns[] = {
    QLatin1String("invoice"),     QLatin1String("contract"),   QLatin1String("proposal"),
    QLatin1String("prd"),         QLatin1String("doc review"), QLatin1String("approval"),
    QLatin1String("signature"),   QLatin1String("sign off"),   QLatin1String("agreement"),
    QLatin1String("quote"),       QLatin1String("estimate"),   QLatin1String("budget"),
    QLatin1String("deliverable"), QLatin1String("milestone"),  QLatin1String("action item"),
};

const QLatin1String kFollowUpPatterns[] = {
    QLatin1String("checking in"),
    QLatin1String("following up"),
    QLatin1String("just checking"),
    QLatin1String("any update"),
    QLatin1String("circling back"),
    QLatin1String("touching base"),
    QLatin1String("wanted to follow up"),
    QLatin1String("haven't heard"),
    QLatin1String("awaiting your"),
    QLatin1String("still waiting"),
    QLatin1String("reminder"),
};

const QLatin1String kMarketingSubdomainPrefixes[] = {
    QLatin1String("mail."),  QLatin1String("email."),     QLatin1String("newsletter."),
    QLatin1String("promo."), QLatin1String("marketing."), QLatin1String("news."),
    QLatin1String("info."),  QLatin1String("noreply."),   QLatin1String("no-reply."),
};

const QLatin1String kSuspiciousLinkCues[] = {
    QLatin1String("click"),           QLatin1String("tap"),         QLatin1String("verify"),
    QLatin1String("confirm"),         QLatin1String("update"),      QLatin1String("suspended"),
    QLatin1String("expire"),          QLatin1String("immediately"), QLatin1String("urgent"),
    QLatin1String("action required"), QLatin1String("act now"),     QLatin1String("within 24"),
    QLatin1String("within 48"),       QLatin1String("link below"),  QLatin1String("visit"),
};

const QLatin1String kLinkMarkers[] = {
    QLatin1String("http"),   QLatin1String(".com/"),   QLatin1String(".net/"),
    QLatin1String("bit.ly"), QLatin1String("tinyurl"),
};

const QLatin1String kSMSSpamPhrases[] = {
    QLatin1String("you've won"),
    QLatin1String("you have won"),
    QLatin1String("congratulations"),
    QLatin1String("winner"),
    QLatin1String("free gift"),
    QLatin1String("claim your"),
    QLatin1String("collect your prize"),
    QLatin1String("package delivery"),
    QLatin1String("package could not be delivered"),
    QLatin1String("usps"),
    QLatin1String("ups delivery"),
    QLatin1String("fedex delivery"),
    QLatin1String("your account has been"),
    QLatin1String("account suspended"),
    QLatin1String("unusual activity"),
    QLatin1String("suspicious login"),
    QLatin1String("verify your identity"),
    QLatin1String("confirm your information"),
};

/// The first entry of `phrases` found in `text`, in table order.
std::optional<QLatin1String> firstContained(const QString& text, Phrases phrases)
{
    for (const QLatin1String& phrase : phrases) {
        if (text.contains(phrase))
            return phrase;
    }
    return std::nullopt;
}

bool containsAny(const QString& text, Phrases phrases)
{
    return firstContained(text, phrases).has_value();
}

bool startsWithAny(const QString& text, Phrases prefixes)
{
    for (const QLatin1String& prefix : prefixes) {
        if (text.startsWith(prefix))
            return true;
    }
    return false;
}

const QSet<QString>& knownMarketingDomains()
{
    static const QSet<QString> set = [] {
        QSet<QString> s;
        for (const QLatin1String& domain : kKnownMarketingDomains)
            s.insert(domain);
        return s;
    }();
    return set;
}

/// Lower-cased title, a space, lower-cased snippet.
QString textOf(const Signal& signal)
{
    return signal.title.toLower() + QLatin1Char(' ') + signal.snippet.value_or(QString()).toLower();
}

QString senderOf(const Signal& signal)
{
    return signal.participants.isEmpty() ? QString() : signal.participants.first().toLower();
}

SignalFilterResult result(SignalFilterDecision decision, QString reason, const char* code)
{
    return {decision, std::move(reason), QString::fromLatin1(code)};
}

} // namespace

FilterPipeline::FilterPipeline(const Clock& clock) : m_clock(clock) {}

FilterPipeline& FilterPipeline::shared()
{
    static FilterPipeline pipeline(Clock::system());
    return pipeline;
}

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
    return !signal.deadlineDate && domain && startsWithAny(*domain, kMarketingSubdomainPrefixes);
}

QList<FilterPipeline::Evaluated> FilterPipeline::evaluate(const QList<Signal>& signalList) const
{
    QList<Evaluated> out;
    out.reserve(signalList.size());
    for (const Signal& signal : signalList) {
        std::optional<SignalFilterResult> decided = checkExclusionRules(signal);
        if (!decided)
            decided = checkInclusionRules(signal);
        if (!decided)
            decided = result(SignalFilterDecision::score,
                             QStringLiteral("Needs scoring evaluation"), "score_needed");
        out.append({signal, std::move(*decided)});
    }
    return out;
}

std::optional<SignalFilterResult> FilterPipeline::checkExclusionRules(const Signal& signal) const
{
    if (signal.source != SignalSource::gmail)
        return std::nullopt;
    if (containsAny(textOf(signal), kPromotionalPatterns))
        return result(SignalFilterDecision::exclude,
                      QStringLiteral("Contains promotional language"), "promotional");
    const QString sender = senderOf(signal);
    if (containsAny(sender, kBulkSenderPatterns))
        return result(SignalFilterDecision::exclude, QStringLiteral("Bulk/automated sender"),
                      "bulk_sender");
    if (containsAny(sender, kMarketingDomains))
        return result(SignalFilterDecision::exclude, QStringLiteral("Marketing platform sender"),
                      "marketing_platform");
    return std::nullopt;
}

std::optional<SignalFilterResult> FilterPipeline::checkInclusionRules(const Signal& signal) const
{
    switch (signal.source) {
    case SignalSource::message:
        if (auto spam = checkSpamAndPhishing(signal))
            return spam;
        return result(SignalFilterDecision::include, QStringLiteral("Actionable iMessage"),
                      "message_task");
    case SignalSource::calendar:
    case SignalSource::appleCalendar:
        if (signal.meetingDate) {
            const double hours = m_clock.now().msecsTo(*signal.meetingDate) / 3600000.0;
            if (hours > 0 && hours <= 48)
                return result(SignalFilterDecision::include,
                              QStringLiteral("Event in next 48 hours"), "upcoming_meeting");
        }
        break;
    case SignalSource::slack:
        if (signal.isDM || signal.isDirectMention)
            return result(SignalFilterDecision::include, QStringLiteral("Direct Slack message"),
                          "slack_direct");
        break;
    default:
        break;
    }
    if (signal.source != SignalSource::gmail)
        return std::nullopt;

    const QString text = textOf(signal);
    if (containsAny(text, kDirectRequestPatterns))
        return result(SignalFilterDecision::include, QStringLiteral("Contains direct request"),
                      "direct_request");
    if (containsAny(text, kTaskArtifactPatterns))
        return result(SignalFilterDecision::include,
                      QStringLiteral("Contains task-related content"), "task_artifact");
    if (containsAny(text, kFollowUpPatterns))
        return result(SignalFilterDecision::include, QStringLiteral("Follow-up message"),
                      "follow_up");
    if (signal.requiresResponse)
        return result(SignalFilterDecision::include, QStringLiteral("Requires response"),
                      "requires_response");
    return std::nullopt;
}

std::optional<SignalFilterResult> FilterPipeline::checkSpamAndPhishing(const Signal& signal) const
{
    const QString sender = senderOf(signal);
    if (const auto domain = firstContained(sender, kSpamDomains))
        return result(SignalFilterDecision::exclude,
                      QStringLiteral("Known spam domain: ") + *domain, "spam_domain");

    const QString text = textOf(signal);
    // A telephone number never holds "@", so any keyword from one is doubtful.
    const bool doubtfulSender = sender.isEmpty() || !sender.contains(QLatin1Char('@'));
    for (const QLatin1String& keyword : kImpersonationKeywords) {
        if (text.contains(keyword) && (doubtfulSender || hasSuspiciousLink(text)))
            return result(SignalFilterDecision::exclude,
                          QStringLiteral("Potential phishing: contains '") + keyword +
                              QLatin1Char('\''),
                          "phishing_keywords");
    }
    if (matchesSMSSpamPattern(text))
        return result(SignalFilterDecision::exclude, QStringLiteral("Common SMS spam pattern"),
                      "sms_spam");
    return std::nullopt;
}

bool FilterPipeline::hasSuspiciousLink(const QString& text)
{
    return containsAny(text, kSuspiciousLinkCues) && containsAny(text, kLinkMarkers);
}

bool FilterPipeline::matchesSMSSpamPattern(const QString& text)
{
    return containsAny(text, kSMSSpamPhrases);
}

} // namespace ovra
