#pragma once

#include <QString>
#include <QStringList>

namespace ovra {

/// One person of the address book, with what names and handles need.
struct LocalContact
{
    QString givenName;
    QString familyName;
    QString nickname;
    /// The card's display name (FN): the only name a card without N has.
    QString formattedName;
    QStringList phoneNumbers;
    QStringList emailAddresses;
};

} // namespace ovra
