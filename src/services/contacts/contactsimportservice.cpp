/*
 * Turns address-book entries into contacts the import can offer. A fetch first asks the store for
 * access, then reads it, then passes each entry through the name and contact-text rules, dropping
 * those without a name. Refusal, failure and success all come back as one result type, and the
 * background variant runs the same steps. The text for a refusal is built separately from the
 * locations that result carries.
 */
#include "services/contacts/contactsimportservice.h"

#include "models/textutils.h"
#include "platform/contacts/contactstore.h"

#include <QDir>
#include <QtConcurrent>

namespace tomekeeper {

namespace {

std::optional<QString> firstNonBlank(const QStringList &values)
{
    if (values.isEmpty())
        return std::nullopt;
    // Only the first value counts, even when it is blank and a later one is not.
    const QString trimmed = TextUtils::trimmedWhitespaceAndNewlines(values.first());
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

QString shownPath(const QString &path)
{
    const QString home = QDir::homePath();
    // The slash in the test keeps a sibling such as "/home/annex" from matching the home
    // "/home/ann". The cut leaves that slash in place, so "/home/ann/Cards" becomes "~/Cards"; the
    // home directory itself is shown in full.
    if (path.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~") + path.mid(home.size());
    return QDir::toNativeSeparators(path);
}

} // namespace

ContactsAccessResult ContactsImportService::requestAccessAndFetch(const ContactStore &store)
{
    if (!store.requestAccess())
        return ContactsAccessResult::denied(store.locations());
    QString error;
    const std::optional<QList<AddressBookContact>> contacts = store.fetchContacts(&error);
    // Only an absent list is a failure; an address book with no entries is granted with an empty
    // list.
    if (!contacts)
        return ContactsAccessResult::failed(error);
    QList<ImportableContact> importable;
    for (const AddressBookContact &contact : *contacts) {
        if (std::optional<ImportableContact> person = makeImportable(contact))
            importable.append(std::move(*person));
    }
    return ContactsAccessResult::granted(std::move(importable));
}

QFuture<ContactsAccessResult> ContactsImportService::requestAccessAndFetchInBackground(const ContactStore &store)
{
    // The lambda holds its own copy of the store, so the caller's may be destroyed before the work
    // runs.
    return QtConcurrent::run([store] { return requestAccessAndFetch(store); });
}

std::optional<ImportableContact> ContactsImportService::makeImportable(const AddressBookContact &contact)
{
    // The space is added even when one part is missing; trimming then removes it, so an empty
    // given name and "Reed" give "Reed".
    QString name = TextUtils::trimmedWhitespaceAndNewlines(contact.givenName + QLatin1Char(' ') + contact.familyName);
    if (name.isEmpty())
        name = TextUtils::trimmedWhitespaceAndNewlines(contact.organizationName);
    if (name.isEmpty())
        return std::nullopt;
    return ImportableContact{contact.identifier, name, contactInfo(contact)};
}

std::optional<QString> ContactsImportService::contactInfo(const AddressBookContact &contact)
{
    const std::optional<QString> email = firstNonBlank(contact.emailAddresses);
    const std::optional<QString> phone = firstNonBlank(contact.phoneNumbers);
    if (email && phone)
        return *email + QStringLiteral(" · ") + *phone;
    // With neither present this returns the empty phone, so the result is absent.
    return email ? email : phone;
}

QString ContactsImportService::deniedDescription(const QStringList &searchedLocations)
{
    QStringList shown;
    for (const QString &location : searchedLocations)
        shown.append(shownPath(location));
    // value(0) gives an empty string for an empty list, where first() would not be allowed. Three
    // places read "a, b or c", two read "a or b".
    QString places = shown.value(0);
    if (shown.size() > 1)
        places = shown.mid(0, shown.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" or ") + shown.last();
    return QStringLiteral("Quillory can't see your contacts. To turn it on, put your address book's vCard files in ") +
           places + QStringLiteral(", then try again.");
}

} // namespace tomekeeper
