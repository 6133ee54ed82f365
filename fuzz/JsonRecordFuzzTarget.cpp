#include "FuzzTarget.h"

#include <QTimeZone>

#include "AISummaryResult.h"
#include "CachedSummary.h"
#include "Citation.h"
#include "ClassificationResult.h"
#include "CloudAccountMetadata.h"
#include "CloudAccountTokens.h"
#include "CloudConnectedAccount.h"
#include "CloudIMAPConnection.h"
#include "Decision.h"
#include "DecisionKey.h"
#include "FeedbackEvent.h"
#include "FocusItem.h"
#include "IMAPAccount.h"
#include "IMAPEmail.h"
#include "Json.h"
#include "RealtimeChange.h"
#include "ScoringBreakdown.h"
#include "SenderProfile.h"
#include "Signal.h"
#include "StreakData.h"
#include "SupabaseSession.h"
#include "SupabaseUser.h"
#include "UnifiedItem.h"
#include "UserNotificationContent.h"
#include "UserNotificationRequest.h"
#include "UserNotificationTrigger.h"

namespace ovra::fuzz {
namespace {

const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1'790'000'000, Qt::UTC);

template <typename T> auto decodeRecord(const QJsonObject& object)
{
    if constexpr (std::is_same_v<T, SupabaseSession>)
        return T::fromJson(object, kNow);
    else
        return T::fromJson(object);
}

// A record that decodes must encode to JSON that decodes to the same JSON again: what the app
// writes it must be able to read back.
template <typename T> void roundTrip(const QJsonObject& object)
{
    std::optional<T> first;
    try {
        first = decodeRecord<T>(object);
    } catch (const Error&) {
        return;
    }
    const QJsonObject encoded = first->toJson();
    try {
        require(decodeRecord<T>(encoded).toJson() == encoded, "a record reads back as written");
    } catch (const Error&) {
        require(false, "a record the app wrote can be read back");
    }
}

template <typename T> void decodeOnly(const QJsonObject& object)
{
    try {
        decodeRecord<T>(object);
    } catch (const Error&) {
    }
}

void readScalars(const QJsonObject& object)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString text = it.value().toString();
        json::parseTimestamp(text);
        json::parseDateOnly(text);
        json::parseUuid(text);
        try {
            json::decodeDate(it.value(), it.key());
        } catch (const Error&) {
        }
    }
}

} // namespace

// A JSON object from the back end, the cache or a local file, read as every record the app
// decodes.
void fuzzJsonRecords(QByteArrayView input)
{
    QJsonObject object;
    try {
        object = json::parseObject(input.toByteArray());
    } catch (const Error&) {
        return;
    }
    readScalars(object);
    roundTrip<AISummaryResult>(object);
    roundTrip<CachedSummary>(object);
    roundTrip<Citation>(object);
    roundTrip<ClassificationResult>(object);
    roundTrip<CloudAccountMetadata>(object);
    roundTrip<Decision>(object);
    roundTrip<DecisionKey>(object);
    roundTrip<FeedbackEvent>(object);
    roundTrip<FocusItem>(object);
    roundTrip<IMAPAccount>(object);
    roundTrip<IMAPEmailAddress>(object);
    roundTrip<ScoringBreakdown>(object);
    roundTrip<SenderProfile>(object);
    roundTrip<Signal>(object);
    roundTrip<SupabaseSession>(object);
    roundTrip<SupabaseUser>(object);
    roundTrip<UnifiedItem>(object);
    roundTrip<UserNotificationContent>(object);
    roundTrip<UserNotificationRequest>(object);
    roundTrip<UserNotificationTrigger>(object);
    decodeOnly<CloudAccountTokens>(object);
    decodeOnly<CloudConnectedAccount>(object);
    decodeOnly<CloudIMAPConnection>(object);
    decodeOnly<RealtimeChange>(object);
    decodeOnly<StreakData>(object);
}

} // namespace ovra::fuzz
