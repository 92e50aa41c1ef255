#pragma once

#include "platform/contacts/addressbookcontact.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>

namespace tomekeeper {

// Reads the cards of a vCard file (versions 2.1, 3.0 and 4.0): folded lines, backslash escapes,
// quoted-printable values, character sets, several cards per file. A damaged card yields what it holds that
// can be read, and the reader goes on with the next; memory stays bounded however long a line is.
// Identifiers are the cards' UID values, empty where a card has none.
class VCardReader {
public:
    VCardReader() = delete;

    static QList<AddressBookContact> read(QIODevice &device);
    static QList<AddressBookContact> read(const QByteArray &data);

    // Longer lines (photos, mostly) are skipped unread.
    static constexpr qsizetype maximumLineLength = 1 << 20;
};

} // namespace tomekeeper
