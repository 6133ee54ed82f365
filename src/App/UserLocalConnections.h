#pragma once

#include <QList>
#include <QString>
#include <utility>

namespace ovra {

class LocalAccessManager;
class UserDefaults;

/// The sources of this machine a user had connected (its calendars, its reminders). A sign-out
/// disconnects them with the rest of what the user connected, so they are noted in the user's
/// settings as their session ends and connected again when the same user's session begins, as
/// the back end gives back the accounts it keeps.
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

    /// Notes which sources are connected now; called while the user's folder is still open.
    void keep();
    /// Connects again the sources noted at the end of the user's last session where the
    /// machine's consent still stands, and drops the note.
    void giveBack();

private:
    UserDefaults& m_userDefaults;
    const QList<Source> m_sources;
};

} // namespace ovra
