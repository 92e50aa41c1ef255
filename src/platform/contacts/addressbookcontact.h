#pragma once

#include <QString>
#include <QStringList>

namespace tomekeeper {

// One card of the address book, with the fields the program reads, as written in the card.
struct AddressBookContact {
    QString identifier; // unique within one fetch
    QString givenName;
    QString familyName;
    QString organizationName;
    QStringList emailAddresses; // in the card's order
    QStringList phoneNumbers;   // in the card's order

    bool operator==(const AddressBookContact &) const = default;
};

} // namespace tomekeeper
