#pragma once

#include "LocalContact.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QStringList>
#include <atomic>
#include <functional>
#include <optional>

namespace ovra {

class UserDefaults;

/// The address book of this machine: a folder of vCard files (.vcf, one or more cards each,
/// subfolders included). Reading needs the user's consent, which the app asks for itself and
/// keeps, as it does for calendars.
class ContactStore
{
public:
    /// Raw values follow the platform address book's authorisation states.
    enum class AuthorizationStatus
    {
        NotDetermined = 0,
        Restricted = 1,
        Denied = 2,
        Authorized = 3,
    };

    struct AccessResult
    {
        bool granted = false;
        /// Set when the question could not be asked at all.
        std::optional<QString> error;
    };

    /// Asks the user (a consent dialog) whether Ovra may read the address book.
    using AccessPrompt = std::function<QCoro::Task<bool>()>;

    ContactStore(UserDefaults& defaults, QString folder);

    static QString defaultFolder();

    /// Safe from any thread: the stored answer is read once, at construction.
    AuthorizationStatus authorizationStatus() const;
    /// GUI thread only (it persists the answer).
    void setAuthorizationStatus(AuthorizationStatus status);
    void setAccessPrompt(AccessPrompt prompt);
    /// Asks through the prompt only while not determined; otherwise answers from the status.
    QCoro::Task<AccessResult> requestAccess();

    /// Every contact of the folder. Blocks on file reads: call it off the GUI thread. Throws
    /// Error (Auth) without consent.
    QList<LocalContact> enumerateContacts() const;

    /// The cards of one vCard text (RFC 6350, also the 3.0 form): folded lines, escapes, and
    /// parameters before the value.
    static QList<LocalContact> parseVCards(const QByteArray& text);

private:
    UserDefaults& m_defaults;
    QString m_folder;
    AccessPrompt m_prompt;
    /// The database readers ask from their own threads; the settings connection is the GUI
    /// thread's alone.
    std::atomic<int> m_status;
};

} // namespace ovra
