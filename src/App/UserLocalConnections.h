#pragma once

#include <QList>
#include <QString>
#include <utility>

namespace ovra {

class LocalAccessManager;
class UserDefaults;

/// The sources of this machine a user had connected (its calendars, its reminders). The wipe of
/// a user's data on this machine disconnects them with the rest of what the user connected, so
/// they are noted in that user's folder first, and connected again when the same user's session
/// begins, as the back end gives back the accounts it keeps.
class UserLocalConnections
{
public:
    struct Source
    {
        /// Its name in the note.
        QString name;
        LocalAccessManager* manager;
    };

    /// `userDefaults`: the signed-in user's settings, in their folder.
    UserLocalConnections(UserDefaults& userDefaults, QList<Source> sources)
        : m_userDefaults(userDefaults), m_sources(std::move(sources))
    {}

    /// Adds the sources connected now to the note in the folder of `userId`, whose data they
    /// are, whether or not that user's session began in this run; nothing for a user without a
    /// folder here.
    void keepFor(const QString& userId);
    /// Connects again the sources noted for the signed-in user where the machine's consent
    /// still stands, and drops the note.
    void giveBack();

private:
    UserDefaults& m_userDefaults;
    const QList<Source> m_sources;
};

} // namespace ovra
