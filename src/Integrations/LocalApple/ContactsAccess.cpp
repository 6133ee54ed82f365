#include "ContactsAccess.h"

#include "ContactResolver.h"
#include "ContactStore.h"
#include "Log.h"

namespace ovra {

QCoro::Task<> requestContactsAccess(ContactStore& store, ContactResolver& resolver,
                                    QString component, QString fallback)
{
    bool grantedNow = false;
    switch (store.authorizationStatus()) {
    case ContactStore::AuthorizationStatus::Restricted:
    case ContactStore::AuthorizationStatus::Denied:
        log::info(component, QStringLiteral("Contacts access denied/restricted - will show ") +
                                 fallback + QStringLiteral(" instead of names"));
        break;
    case ContactStore::AuthorizationStatus::Authorized:
        log::info(component, QStringLiteral("Contacts access already authorized"));
        break;
    case ContactStore::AuthorizationStatus::NotDetermined: {
        const ContactStore::AccessResult result = co_await store.requestAccess();
        grantedNow = result.granted;
        if (result.error)
            log::info(component,
                      QStringLiteral("Contacts access request failed: ") + *result.error);
        else
            log::info(component,
                      QStringLiteral("Contacts access ") +
                          (result.granted ? QStringLiteral("granted") : QStringLiteral("denied")));
        break;
    }
    }
    // A read made before the grant found no access: names show from now on.
    if (grantedNow)
        resolver.reload();
    else
        resolver.preloadContacts();
}

} // namespace ovra
