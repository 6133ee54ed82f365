#include "Await.h"
#include "ContactResolver.h"
#include "ContactStore.h"
#include "ContactsAccess.h"
#include "LogCapture.h"
#include "TestEnv.h"
#include "UserDefaults.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <thread>

namespace ovra::test {
namespace {

const QByteArray kCards = "BEGIN:VCARD\r\n"
                          "VERSION:3.0\r\n"
                          "N:Example;Ann;;;\r\n"
                          "TEL;TYPE=CELL:+1 (555) 123-0001\r\n"
                          "EMAIL;TYPE=INTERNET:Ann@Example.org\r\n"
                          "END:VCARD\r\n"
                          "BEGIN:VCARD\r\n"
                          "VERSION:4.0\r\n"
                          "FN:Bobby\r\n"
                          "NICKNAME:Bo\r\n"
                          "item1.TEL:555-0199\r\n"
                          "EMAIL:bo@exa\r\n"
                          " mple.org\r\n"
                          "END:VCARD\r\n"
                          "BEGIN:VCARD\r\n"
                          "TEL:+44 20 7946 0000\r\n"
                          "END:VCARD\r\n"
                          "BEGIN:VCARD\r\n"
                          "VERSION:4.0\r\n"
                          "FN:Grace Hopper\r\n"
                          "TEL:+1 555 010 0042\r\n"
                          "END:VCARD\r\n";

class ContactResolverTest : public TempEnv
{
protected:
    void SetUp() override
    {
        TempEnv::SetUp();
        QDir().mkpath(path(QStringLiteral("contacts/personal")));
        QFile file(path(QStringLiteral("contacts/personal/all.vcf")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kCards);
        store.setAuthorizationStatus(ContactStore::AuthorizationStatus::Authorized);
    }

    /// Asks from a thread of its own, as the database readers do.
    QString nameOnWorker(const QString& handle)
    {
        QString name;
        std::thread worker([&] { name = resolver.displayName(handle); });
        worker.join();
        return name;
    }

    UserDefaults defaults{QStringLiteral(":memory:")};
    ContactStore store{defaults, path(QStringLiteral("contacts"))};
    ContactResolver resolver{store};
};

TEST_F(ContactResolverTest, ParsesCardsWithFoldingAndParameters)
{
    const QList<LocalContact> cards = ContactStore::parseVCards(kCards);
    ASSERT_EQ(cards.size(), 4);
    EXPECT_EQ(cards.at(0).givenName, QStringLiteral("Ann"));
    EXPECT_EQ(cards.at(0).familyName, QStringLiteral("Example"));
    EXPECT_EQ(cards.at(0).phoneNumbers, QStringList{QStringLiteral("+1 (555) 123-0001")});
    EXPECT_EQ(cards.at(1).nickname, QStringLiteral("Bo"));
    EXPECT_EQ(cards.at(1).emailAddresses, QStringList{QStringLiteral("bo@example.org")});
    EXPECT_EQ(ContactResolver::contactName(cards.at(2)), QStringLiteral("Unknown"));
    // A vCard 4 card may have no N at all: its FN is the name.
    EXPECT_EQ(ContactResolver::contactName(cards.at(3)), QStringLiteral("Grace Hopper"));
}

TEST_F(ContactResolverTest, FindsNamesByPhoneDigitsAndAddressInAnyCase)
{
    const QList<std::pair<QString, QString>> cases = {
        {QStringLiteral("+15551230001"), QStringLiteral("Ann Example")},
        {QStringLiteral("5551230001"), QStringLiteral("Ann Example")},
        {QStringLiteral("+1 555 555 0199"), QStringLiteral("Bo")}, // 7-digit fallback
        {QStringLiteral("ANN@example.ORG"), QStringLiteral("Ann Example")},
        {QStringLiteral("BO@EXAMPLE.ORG"), QStringLiteral("Bo")},
        {QStringLiteral("12345"), QStringLiteral("12345")}, // short code
        {QStringLiteral("5551230001@x.org"), QStringLiteral("5551230001@x.org")},
        {QStringLiteral("+442079460000"), QStringLiteral("+442079460000")}, // nameless card
        {QStringLiteral("+15550100042"), QStringLiteral("Grace Hopper")},   // FN only
    };
    for (const auto& [handle, name] : cases)
        EXPECT_EQ(nameOnWorker(handle), name) << handle.toStdString();
}

TEST_F(ContactResolverTest, AHandleAskedWhileContactsLoadGetsItsNameLater)
{
    // A large address book keeps the background read busy well past the first answer.
    QFile big(path(QStringLiteral("contacts/personal/big.vcf")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    for (int i = 0; i < 20000; ++i)
        big.write("BEGIN:VCARD\r\nFN:Filler " + QByteArray::number(i) + "\r\nTEL:+1 777 " +
                  QByteArray::number(1000000 + i) + "\r\nEND:VCARD\r\n");
    big.close();
    // Asked on this (GUI) thread before the address book is read: the read starts in the
    // background, the handle is answered at once, and that answer is not kept.
    EXPECT_EQ(resolver.displayName(QStringLiteral("+15551230001")), QStringLiteral("+15551230001"));
    resolver.waitForLoad();
    EXPECT_EQ(resolver.displayName(QStringLiteral("+15551230001")), QStringLiteral("Ann Example"));
}

TEST_F(ContactResolverTest, WithoutConsentHandlesStayRawAndTheBookIsReadOnceUntilAGrant)
{
    store.setAuthorizationStatus(ContactStore::AuthorizationStatus::NotDetermined);
    {
        LogCapture log;
        for (const QString& handle : {QStringLiteral("+15551230001"), QStringLiteral("b@x"),
                                      QStringLiteral("+15551230001")})
            EXPECT_EQ(nameOnWorker(handle), handle);
        // One failed read for the whole run of lookups, not one per row.
        EXPECT_EQ(log.lines().filter(QStringLiteral("Failed to load contacts")).size(), 1)
            << log.lines().join(u'\n').toStdString();
    }
    // Enabling a feature asks, and the grant reads the book again.
    store.setAccessPrompt([]() -> QCoro::Task<bool> { co_return true; });
    test::await(requestContactsAccess(store, resolver, QStringLiteral("MessagesService"),
                                      QStringLiteral("phone numbers")));
    resolver.waitForLoad();
    EXPECT_EQ(nameOnWorker(QStringLiteral("+15551230001")), QStringLiteral("Ann Example"));
}

TEST_F(ContactResolverTest, TheAnswerOfTheUserIsKeptAcrossARestart)
{
    store.setAuthorizationStatus(ContactStore::AuthorizationStatus::Denied);
    const ContactStore again(defaults, path(QStringLiteral("contacts")));
    EXPECT_EQ(again.authorizationStatus(), ContactStore::AuthorizationStatus::Denied);
}

} // namespace
} // namespace ovra::test
