#pragma once

#include "services/contacts/importablecontact.h"

#include <QList>
#include <QSet>
#include <QString>

namespace tomekeeper {

class ModelContext;

// The rules of the import sheet: search, choice, the button and summary texts, and which chosen contacts
// become people. `existingNames` are the lower-cased names of the people the opener lists, as they stand.
class ContactsImportSelection {
public:
    explicit ContactsImportSelection(QSet<QString> existingNames);

    const QString &searchText() const { return m_searchText; }
    void setSearchText(const QString &text) { m_searchText = text; }
    // The contacts the search lets through, in their order.
    QList<ImportableContact> filtered(const QList<ImportableContact> &contacts) const;

    const QSet<QString> &selectedIDs() const { return m_selectedIDs; }
    bool isSelected(const QString &id) const { return m_selectedIDs.contains(id); }
    void toggle(const QString &id);
    // Such a contact can still be chosen; importing it counts it as skipped.
    bool isAlreadyAdded(const ImportableContact &contact) const;

    bool canImport() const { return !m_selectedIDs.isEmpty(); }
    QString importButtonTitle() const;
    QString selectedCountText() const;

    // Inserts a person for each chosen contact of the whole list, hidden by the search or not, whose name is
    // not already listed, and returns the summary for the result alert. Saving is left to automatic saving.
    QString importSelected(const QList<ImportableContact> &contacts, ModelContext &context) const;
    static QString summary(qsizetype added, qsizetype skipped);

private:
    QSet<QString> m_existingNames;
    QSet<QString> m_selectedIDs;
    QString m_searchText;
};

} // namespace tomekeeper
