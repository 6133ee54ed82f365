// Graph records to signals under a time zone that changes to summer time: mail, events and
// chats, and which of them the enabled services keep.
#include "MSTeamsChat.h"
#include "MicrosoftFixtures.h"
#include "MicrosoftSignalMapper.h"

#include <gtest/gtest.h>

using namespace ovra;
using namespace ovra::test;

namespace {

// Friday before the change to summer time in Berlin (31 March 2024).
const QDateTime kNow(QDate(2024, 3, 29), QTime(12, 0), QTimeZone::utc());

MicrosoftSignalMapper mapper(std::optional<QStringList> services = std::nullopt)
{
    return MicrosoftSignalMapper(microsoftAccount(services), kNow, QTimeZone("Europe/Berlin"),
                                 QLocale(QLocale::English, QLocale::UnitedStates));
}

EmailAddressDetail address(std::optional<QString> name, std::optional<QString> mail)
{
    return {std::move(name), std::move(mail)};
}

} // namespace

TEST(MicrosoftMailMapping, Table)
{
    const QString preview250(250, QLatin1Char('p'));
    struct Case
    {
        const char* name;
        OutlookMessage message;
        QString title;
        std::optional<QString> snippet;
        bool requiresResponse;
        QStringList participants;
        std::optional<QString> senderDomain;
    };
    OutlookMessage bare = message("m1");
    bare.from = EmailRecipient{address(QStringLiteral("Bo"), QStringLiteral("bo@fabrikam.com"))};
    OutlookMessage loud = message("m2", true);
    loud.subject = QString();
    loud.importance = QStringLiteral("HIGH");
    loud.flag = MessageFlag{QStringLiteral("flagged")};
    loud.bodyPreview = preview250;
    OutlookMessage detailsOnly = message("m3", true);
    detailsOnly.importance = QStringLiteral("high");
    detailsOnly.bodyPreview = QString();
    detailsOnly.flag = MessageFlag{QStringLiteral("Flagged")};
    detailsOnly.from = EmailRecipient{address(QStringLiteral("Cy"), std::nullopt)};
    OutlookMessage exact = message("m4", std::nullopt);
    exact.bodyPreview = QString(200, QLatin1Char('x'));
    exact.from = EmailRecipient{address(std::nullopt, QStringLiteral("a@b@c.org"))};
    OutlookMessage trailingAt = message("m5", true);
    trailingAt.bodyPreview = QString(201, QLatin1Char('y'));
    trailingAt.from = EmailRecipient{address(std::nullopt, QStringLiteral("odd@"))};

    const QList<Case> cases{
        {"unread, bare",
         bare,
         "(No Subject)",
         std::nullopt,
         true,
         {"bo@fabrikam.com"},
         QStringLiteral("fabrikam.com")},
        {"read, high and flagged, long preview",
         loud,
         "",
         QStringLiteral("High Priority \u2022 Flagged | ") + preview250.left(200) + "...",
         true,
         {},
         std::nullopt},
        {"details without preview; capital Flagged is not flagged",
         detailsOnly,
         "(No Subject)",
         QStringLiteral("High Priority"),
         false,
         {"Cy"},
         std::nullopt},
        {"isRead absent counts as read; 200 characters stay whole",
         exact,
         "(No Subject)",
         QString(200, QLatin1Char('x')),
         false,
         {"a@b@c.org"},
         QStringLiteral("c.org")},
        {"201 characters are cut; address ending in @",
         trailingAt,
         "(No Subject)",
         QString(200, QLatin1Char('y')) + "...",
         false,
         {"odd@"},
         QString()},
    };
    const MicrosoftSignalMapper m = mapper();
    for (const Case& c : cases) {
        const Signal s = m.makeSignal(c.message);
        EXPECT_EQ(s.title, c.title) << c.name;
        EXPECT_EQ(s.snippet, c.snippet) << c.name;
        EXPECT_EQ(s.requiresResponse, c.requiresResponse) << c.name;
        EXPECT_EQ(s.participants, c.participants) << c.name;
        EXPECT_EQ(s.senderDomain, c.senderDomain) << c.name;
        EXPECT_EQ(s.id(), "outlook:u-7:" + c.message.id) << c.name;
        EXPECT_EQ(s.accountId, QStringLiteral("0B2C6A4E-6A55-4D3E-9A55-4D3E9A554D3E")) << c.name;
        EXPECT_EQ(s.accountEmail, QStringLiteral("ann@contoso.com")) << c.name;
        EXPECT_FALSE(s.isDM || s.isPromotional || s.isBulk || s.isDirectMention) << c.name;
    }
}

TEST(MicrosoftEventMapping, StartsInTheUsersZoneAndTheNextDayNeedsAttention)
{
    const MicrosoftSignalMapper m = mapper();
    // Sunday 08:00 UTC is 10:00 in Berlin, after the clocks went forward.
    MSCalendarEvent sunday = event("e1", QStringLiteral("2024-03-31T08:00:00.0000000"));
    sunday.location = Location{QStringLiteral("Room 1"), std::nullopt};
    sunday.isOnlineMeeting = true;
    sunday.bodyPreview = QString(300, QLatin1Char('d'));
    const Signal s = m.makeSignal(sunday);
    ASSERT_TRUE(s.snippet);
    EXPECT_TRUE(s.snippet->startsWith(QStringLiteral("3/31/24"))) << s.snippet->toStdString();
    EXPECT_TRUE(s.snippet->contains(QStringLiteral("10:00"))) << s.snippet->toStdString();
    EXPECT_TRUE(s.snippet->endsWith(QStringLiteral(" \u2022 Room 1 \u2022 Online Meeting | ") +
                                    QString(150, QLatin1Char('d'))));
    EXPECT_EQ(s.meetingDate, QDateTime(QDate(2024, 3, 31), QTime(8, 0), QTimeZone::utc()));
    EXPECT_FALSE(s.requiresResponse) << "44 hours ahead";

    struct Case
    {
        const char* start;
        const char* importance;
        bool requiresResponse;
    };
    const QList<Case> cases{{"2024-03-30T11:00:00.0000000", nullptr, true},
                            {"2024-03-29T11:00:00.0000000", nullptr, true},
                            {"2024-03-28T12:00:00.0000000", nullptr, true},
                            {"2024-03-30T13:00:00.0000000", nullptr, false},
                            {"2024-03-30T13:00:00.0000000", "High", true}};
    for (const Case& c : cases) {
        MSCalendarEvent e = event("e2", QString::fromLatin1(c.start));
        if (c.importance)
            e.importance = QString::fromLatin1(c.importance);
        EXPECT_EQ(m.makeSignal(e).requiresResponse, c.requiresResponse) << c.start;
    }
}

TEST(MicrosoftEventMapping, UnreadableStartAndParticipants)
{
    MSCalendarEvent e = event("e3", QStringLiteral("next week"));
    e.location = Location{QStringLiteral("Hall"), std::nullopt};
    e.bodyPreview = QStringLiteral("agenda");
    e.organizer = EmailRecipient{address(QStringLiteral("Org"), QStringLiteral("org@x.com"))};
    e.attendees = QList<Attendee>{{address({}, QStringLiteral("org@x.com")), {}, {}},
                                  {address(QStringLiteral("no address"), {}), {}, {}},
                                  {address({}, QStringLiteral("b@x.com")), {}, {}},
                                  {address({}, QStringLiteral("fourth@x.com")), {}, {}}};
    const Signal s = mapper().makeSignal(e);
    EXPECT_EQ(s.timestamp, kNow);
    EXPECT_FALSE(s.meetingDate);
    EXPECT_FALSE(s.requiresResponse);
    EXPECT_EQ(s.snippet, QStringLiteral("Hall | agenda"));
    EXPECT_EQ(s.title, QStringLiteral("(No Title)"));
    EXPECT_EQ(s.participants, (QStringList{"org@x.com", "b@x.com"}));
}

TEST(MicrosoftChatMapping, TitlesFlagsAndChatsWithoutAMessage)
{
    const auto chat = [](std::optional<QString> type, std::optional<QString> topic,
                         std::optional<QString> sender, const QString& created) {
        MSTeamsChat c;
        c.id = QStringLiteral("c1");
        c.chatType = std::move(type);
        c.topic = std::move(topic);
        MSChatMessagePreview last;
        last.createdDateTime = QDateTime::fromString(created, Qt::ISODate);
        if (sender)
            last.from = ChatMessageFrom{ChatUser{std::nullopt, sender}};
        last.body = MSMessageBody{QStringLiteral("html"), QStringLiteral("<p>hi</p>")};
        c.lastMessagePreview = last;
        return c;
    };
    const MicrosoftSignalMapper m = mapper();
    struct Case
    {
        MSTeamsChat chat;
        QString title;
        bool isDM;
        bool requiresResponse;
        QStringList participants;
    };
    const QList<Case> cases{
        {chat("oneOnOne", {}, "Bo", "2024-03-28T13:00:00Z"), "Chat with Bo", true, true, {"Bo"}},
        {chat("oneOnOne", {}, {}, "2024-03-28T11:00:00Z"), "Chat with someone", true, false, {}},
        {chat("meeting", {}, "Bo", "2024-03-29T11:00:00Z"),
         "Meeting Chat: Untitled",
         false,
         true,
         {"Bo"}},
        {chat("group", {}, "Bo", "2024-03-29T11:00:00Z"), "group", false, true, {"Bo"}},
        {chat({}, {}, "Bo", "2024-03-29T11:00:00Z"), "Chat", false, true, {"Bo"}},
        {chat("group", "Launch", "Bo", "2024-03-29T11:00:00Z"), "Launch", false, true, {"Bo"}},
    };
    for (const Case& c : cases) {
        const std::optional<Signal> s = m.makeSignal(c.chat);
        ASSERT_TRUE(s) << c.title.toStdString();
        EXPECT_EQ(s->title, c.title);
        EXPECT_EQ(s->isDM, c.isDM) << c.title.toStdString();
        EXPECT_EQ(s->requiresResponse, c.requiresResponse) << c.title.toStdString();
        EXPECT_EQ(s->participants, c.participants) << c.title.toStdString();
        EXPECT_EQ(s->snippet, QStringLiteral("hi"));
        EXPECT_EQ(s->id(), QStringLiteral("teams:u-7:c1"));
    }
    MSTeamsChat silent = chat("oneOnOne", {}, "Bo", "2024-03-29T11:00:00Z");
    silent.lastMessagePreview->createdDateTime.reset();
    EXPECT_FALSE(m.makeSignal(silent));
    silent.lastMessagePreview.reset();
    EXPECT_FALSE(m.makeSignal(silent));
}

TEST(MicrosoftChatMapping, ChatBodiesAsGraphSendsThem)
{
    const auto chat = [](const QString& messageType, const QString& contentType,
                         const QString& content, const QJsonValue& from) {
        return MSTeamsChat::fromJson(
            {{"id", "19:meeting@thread.v2"},
             {"chatType", "group"},
             {"topic", "Launch"},
             {"lastMessagePreview",
              QJsonObject{{"id", "1616964509832"},
                          {"createdDateTime", "2024-03-29T11:00:00.832Z"},
                          {"isDeleted", false},
                          {"messageType", messageType},
                          {"eventDetail", QJsonValue::Null},
                          {"body", QJsonObject{{"contentType", contentType}, {"content", content}}},
                          {"from", from}}}});
    };
    const QJsonObject bo{
        {"application", QJsonValue::Null},
        {"device", QJsonValue::Null},
        {"user", QJsonObject{{"@odata.type", "#microsoft.graph.teamworkUserIdentity"},
                             {"id", "8ea0e38b"},
                             {"displayName", "Bo"},
                             {"userIdentityType", "aadUser"}}}};
    const MicrosoftSignalMapper m = mapper();

    const auto html = m.makeSignal(
        chat("message", "html",
             "<p>Ship it &amp; tell <at id=\"0\">Ada</at></p>\n<p><b>today</b></p>", bo));
    ASSERT_TRUE(html);
    ASSERT_TRUE(html->snippet);
    EXPECT_EQ(html->snippet->simplified(), "Ship it & tell Ada today");
    EXPECT_FALSE(html->snippet->contains(u'<'));
    const auto plain = m.makeSignal(chat("message", "text", "a <b> stays", bo));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->snippet, "a <b> stays");

    EXPECT_FALSE(m.makeSignal(
        chat("systemEventMessage", "html", "<systemEventMessage/>", QJsonValue::Null)));
}

TEST(MicrosoftSignals, ServicesOrderAndCancelledEvents)
{
    MicrosoftFetchResult result;
    result.emails = {message("m1")};
    MSCalendarEvent cancelled = event("e-off", QStringLiteral("2024-03-30T09:00:00.0000000"));
    cancelled.isCancelled = true;
    result.events = {event("e1", QStringLiteral("2024-03-30T09:00:00.0000000")), cancelled};
    MSTeamsChat chat;
    chat.id = QStringLiteral("c1");
    chat.lastMessagePreview = MSChatMessagePreview{{}, kNow, {}, {}, {}};
    MSTeamsChat silent;
    silent.id = QStringLiteral("c2");
    result.chats = {chat, silent};

    const auto ids = [](const QList<Signal>& list) {
        QStringList out;
        for (const Signal& s : list)
            out.append(s.sourceId);
        return out;
    };
    EXPECT_EQ(ids(mapper().makeSignals(result, MicrosoftAccount::defaultServices())),
              (QStringList{"m1", "e1", "c1"}));
    EXPECT_EQ(ids(mapper().makeSignals(result, {"teams"})), QStringList{"c1"});
    EXPECT_TRUE(mapper().makeSignals(result, {}).isEmpty());
}
