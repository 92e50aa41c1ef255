#pragma once

#include "platform/contacts/addressbookcontact.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tomekeeper {

// The user's address book as vCard files: the folders desktop address books and sync tools keep
// (searched with their subfolders), or a single exported file. A plain value that reads afresh on every
// fetch, so a copy can be handed to a worker thread.
class ContactStore {
public:
    explicit ContactStore(QStringList locations);

    // QUILLORY_ADDRESS_BOOK in the environment first, then the location the user chose, then the defaults.
    static ContactStore standard(const QString &chosenLocation = {});
    static QStringList defaultLocations();
    static constexpr const char *locationVariable = "QUILLORY_ADDRESS_BOOK";

    const QStringList &locations() const { return m_locations; }

    // Access is granted when at least one location is a folder or file this user may read.
    bool requestAccess() const;
    // Every card of the readable locations, in given-name order. Files that cannot be read are passed
    // over; absent, with the reason, when no location can be read at all.
    std::optional<QList<AddressBookContact>> fetchContacts(QString *errorDescription = nullptr) const;

private:
    QStringList readableLocations() const;

    QStringList m_locations;
};

} // namespace tomekeeper
