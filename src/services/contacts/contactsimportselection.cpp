/*
 * Holds the search text and the chosen ids between calls, while the contact list itself is passed
 * in by the caller each time. Searching never changes the choice, because ids are kept apart from
 * what is shown. Importing walks the given list, checks each chosen contact against the existing
 * names, and turns the two counts into the summary text. The choice is left as it was afterwards.
 */
#include "services/contacts/contactsimportselection.h"

#include "models/borrower.h"
#include "models/daycalendar.h"
#include "models/textutils.h"
#include "store/modelcontext.h"

namespace tomekeeper {

ContactsImportSelection::ContactsImportSelection(QSet<QString> existingNames)
    : m_existingNames(std::move(existingNames))
{
}

QList<ImportableContact> ContactsImportSelection::filtered(const QList<ImportableContact> &contacts) const
{
    const QString query = TextUtils::trimmedWhitespaceAndNewlines(m_searchText).toLower();
    // A search of nothing but white space counts as no search, so the list comes back whole.
    if (query.isEmpty())
        return contacts;
    QList<ImportableContact> shown;
    for (const ImportableContact &contact : contacts) {
        if (contact.name.toLower().contains(query) ||
            (contact.contactInfo && contact.contactInfo->toLower().contains(query)))
            shown.append(contact);
    }
    return shown;
}

void ContactsImportSelection::toggle(const QString &id)
{
    // QSet::remove tells whether the id was there, so one call both clears a chosen id and detects
    // one that has to be added.
    if (!m_selectedIDs.remove(id))
        m_selectedIDs.insert(id);
}

bool ContactsImportSelection::isAlreadyAdded(const ImportableContact &contact) const
{
    // Only this side is lower-cased here, so a name in the set that holds capitals would never
    // match.
    return m_existingNames.contains(contact.name.toLower());
}

QString ContactsImportSelection::importButtonTitle() const
{
    if (m_selectedIDs.size() == 1)
        return QStringLiteral("Import 1 Person");
    return QStringLiteral("Import ") + QString::number(m_selectedIDs.size()) + QStringLiteral(" People");
}

QString ContactsImportSelection::selectedCountText() const
{
    return QString::number(m_selectedIDs.size()) + QStringLiteral(" selected");
}

QString ContactsImportSelection::importSelected(const QList<ImportableContact> &contacts, ModelContext &context) const
{
    qsizetype added = 0;
    qsizetype skipped = 0;
    // The names are not updated as people are added: two chosen contacts of one new name both come in.
    for (const ImportableContact &contact : contacts) {
        // A chosen id with no contact in this list is counted neither as added nor as skipped.
        if (!m_selectedIDs.contains(contact.id))
            continue;
        if (isAlreadyAdded(contact)) {
            ++skipped;
            continue;
        }
        context.insert(std::make_unique<Borrower>(contact.name, contact.contactInfo, DayCalendar::current().now()));
        ++added;
    }
    return summary(added, skipped);
}

QString ContactsImportSelection::summary(qsizetype added, qsizetype skipped)
{
    // Only exactly one is singular, so nothing added reads "0 people". With 2 added and 1 skipped
    // the result is "Added 2 people. Skipped 1 — 1 was already in your list."
    const QString people = added == 1 ? QStringLiteral("1 person") : QString::number(added) + QStringLiteral(" people");
    if (skipped == 0)
        return QStringLiteral("Added ") + people + QStringLiteral(" to People.");
    const QString already = skipped == 1 ? QStringLiteral("1 was already in your list")
                                         : QString::number(skipped) + QStringLiteral(" were already in your list");
    return QStringLiteral("Added ") + people + QStringLiteral(". Skipped ") + QString::number(skipped) +
           QStringLiteral(" — ") + already + QStringLiteral(".");
}

} // namespace tomekeeper
