#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace ovra {

class ContactResolver;
class ContactStore;

/// What enabling a local message feature does about the address book: asks for it once (the
/// answer only decides whether names or raw handles show) and starts reading it. `component`
/// names the log lines; `fallback` says what shows without access ("phone numbers").
QCoro::Task<> requestContactsAccess(ContactStore& store, ContactResolver& resolver,
                                    QString component, QString fallback);

} // namespace ovra
