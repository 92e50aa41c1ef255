/*
 * Reads address book cards from vCard files on disk. A store holds a list of locations, each a
 * file or a folder, and checks their readability anew on every call, caching nothing. A fetch
 * lists the card files of the readable locations, parses them, gives each card an identifier
 * unique within the result and sorts the cards by name. No readable location yields nullopt, while
 * readable locations without cards yield an empty list.
 */
#include "platform/contacts/contactstore.h"

#include "platform/contacts/vcardreader.h"

#include <QCollator>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <numeric>

namespace tomekeeper {

namespace {

bool isReadableLocation(const QFileInfo &info)
{
    // A folder needs the execute permission too: on Unix its entries cannot be opened without it,
    // even if they can be listed.
    if (info.isDir())
        return info.isReadable() && info.isExecutable();
    return info.isFile() && info.isReadable();
}

QStringList cardFiles(const QString &location)
{
    // A location that is itself a file is taken whatever its suffix; the name patterns apply only
    // inside folders.
    if (QFileInfo(location).isFile())
        return {location};
    QStringList files;
    QDirIterator it(location, {QStringLiteral("*.vcf"), QStringLiteral("*.vcard")}, QDir::Files | QDir::Readable,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    // The iterator promises no order. Sorting keeps the numbering of duplicate identifiers, and
    // the order of equal names, the same between fetches.
    files.sort();
    return files;
}

// The wanted identifier, or the first of "wanted#2", "wanted#3", … not yet taken. Each wanted identifier
// remembers where its search ended, so thousands of cards sharing one identifier are not searched anew.
QString uniqueIdentifier(const QString &wanted, QSet<QString> &taken, QHash<QString, int> &nextSuffix)
{
    QString identifier = wanted;
    if (taken.contains(identifier)) {
        // A new entry starts at 0 and is raised to 2. Three cards wanting "x" become "x", "x#2"
        // and "x#3": the third starts again at 2, finds it taken and moves on. A card whose own
        // identifier is already "x#2" is stepped over in the same way.
        int &n = nextSuffix[wanted];
        n = std::max(n, 2);
        for (identifier = wanted + QLatin1Char('#') + QString::number(n); taken.contains(identifier);)
            identifier = wanted + QLatin1Char('#') + QString::number(++n);
    }
    taken.insert(identifier);
    return identifier;
}

void sortByGivenName(QList<AddressBookContact> &contacts)
{
    // Folded first, so that case is ignored also where the locale compares code points (the C locale).
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const auto key = [&](const QString &name) { return collator.sortKey(name.trimmed().toCaseFolded()); };
    // A card without a given name sorts by the name it does have.
    const auto sortName = [](const AddressBookContact &c) {
        // A blank given name counts as missing, so a card with only the family name "Lee" sorts
        // under "Lee".
        for (const QString *name : {&c.givenName, &c.familyName, &c.organizationName}) {
            if (!name->trimmed().isEmpty())
                return *name;
        }
        return QString();
    };
    // Sort keys are computed once per card, not in every comparison. Indices are sorted instead of
    // cards, so that each index still finds its own keys.
    QList<std::pair<QCollatorSortKey, QCollatorSortKey>> keys;
    keys.reserve(contacts.size());
    for (const AddressBookContact &contact : std::as_const(contacts))
        keys.append({key(sortName(contact)), key(contact.familyName)});
    QList<qsizetype> order(contacts.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        const int first = keys[a].first.compare(keys[b].first);
        // Equal first keys fall back to the family name: "anna Zed" comes after "Anna Berg". Cards
        // equal in both keep the order in which they were read.
        return first != 0 ? first < 0 : keys[a].second.compare(keys[b].second) < 0;
    });
    QList<AddressBookContact> sorted;
    sorted.reserve(contacts.size());
    // Each index occurs once in the order, so no card is moved from twice.
    for (const qsizetype index : std::as_const(order))
        sorted.append(std::move(contacts[index]));
    contacts = std::move(sorted);
}

} // namespace

ContactStore::ContactStore(QStringList locations)
    : m_locations(std::move(locations))
{
}

// The environment variable wins over the chosen location, which wins over the defaults. The winner
// stands alone: if it is unreadable, a fetch fails instead of trying the next choice.
ContactStore ContactStore::standard(const QString &chosenLocation)
{
    const QString fromEnvironment = qEnvironmentVariable(locationVariable);
    if (!fromEnvironment.isEmpty())
        return ContactStore({fromEnvironment});
    if (!chosenLocation.isEmpty())
        return ContactStore({chosenLocation});
    return ContactStore(defaultLocations());
}

QStringList ContactStore::defaultLocations()
{
    return {
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
            .filePath(QStringLiteral("contacts")),
        QDir::home().filePath(QStringLiteral(".contacts")),
    };
}

// Shows no prompt; access means that at least one location is readable now.
bool ContactStore::requestAccess() const
{
    return !readableLocations().isEmpty();
}

// The error description may be null and is written only when nullopt is returned.
std::optional<QList<AddressBookContact>> ContactStore::fetchContacts(QString *errorDescription) const
{
    const QStringList locations = readableLocations();
    if (locations.isEmpty()) {
        if (errorDescription) {
            // Only the first location is named, even when several were tried.
            const QString where = m_locations.isEmpty() ? QString() : QDir::toNativeSeparators(m_locations.first());
            *errorDescription = QStringLiteral("The address book at “%1” could not be read.").arg(where);
        }
        return std::nullopt;
    }

    QList<AddressBookContact> contacts;
    QSet<QString> filesRead;
    QSet<QString> identifiers;
    QHash<QString, int> nextSuffixes;
    for (const QString &location : locations) {
        for (const QString &path : cardFiles(location)) {
            // The same file reached through two locations (a linked folder) is read once.
            const QString canonical = QFileInfo(path).canonicalFilePath();
            if (filesRead.contains(canonical))
                continue;
            // Recorded before opening, so a file that fails to open is not tried again through
            // another location.
            filesRead.insert(canonical);
            QFile file(path);
            // One unreadable file is skipped without failing the fetch.
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QList<AddressBookContact> cards = VCardReader::read(file);
            for (qsizetype i = 0; i < cards.size(); ++i) {
                AddressBookContact contact = cards[i];
                // A card without an identifier gets its file's path and its position counted from
                // 1, such as "/home/a/c.vcf#3" for the third card. That value shifts if cards are
                // added or removed before it in the file.
                const QString wanted = contact.identifier.isEmpty()
                                           ? canonical + QLatin1Char('#') + QString::number(i + 1)
                                           : contact.identifier;
                contact.identifier = uniqueIdentifier(wanted, identifiers, nextSuffixes);
                contacts.append(std::move(contact));
            }
        }
    }
    sortByGivenName(contacts);
    return contacts;
}

QStringList ContactStore::readableLocations() const
{
    // Keeps the configured order, so on a clash the card from the earlier location keeps the plain
    // identifier.
    QStringList readable;
    for (const QString &location : m_locations) {
        if (!location.isEmpty() && isReadableLocation(QFileInfo(location)))
            readable.append(location);
    }
    return readable;
}

} // namespace tomekeeper
