#pragma once

#include "platform/contacts/addressbookcontact.h"
#include "services/contacts/contactsaccessresult.h"
#include "services/contacts/importablecontact.h"

#include <QFuture>
#include <QString>
#include <QStringList>

#include <optional>

namespace tomekeeper {

class ContactStore;

// Reads the address book for the import of people: which contacts qualify, under what name and contact text.
class ContactsImportService {
public:
    ContactsImportService() = delete;

    // Asks for access on every call, then reads every contact with a usable name, in the address book's
    // given-name order. Never fails in a way that escapes: failures come back as a result.
    static ContactsAccessResult requestAccessAndFetch(const ContactStore &store);
    // The same on the thread pool; the store is copied, so the caller keeps nothing shared with the work.
    static QFuture<ContactsAccessResult> requestAccessAndFetchInBackground(const ContactStore &store);

    // Given and family name, else the organisation; absent when neither holds more than white space.
    static std::optional<ImportableContact> makeImportable(const AddressBookContact &contact);
    // The first e-mail address and the first phone number, whichever are not blank, joined by " · ".
    static std::optional<QString> contactInfo(const AddressBookContact &contact);

    // Shown when access is off: on this system that means no readable address book where one was looked for.
    static QString deniedDescription(const QStringList &searchedLocations);
};

} // namespace tomekeeper
