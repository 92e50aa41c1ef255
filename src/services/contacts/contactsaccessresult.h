#pragma once

#include "services/contacts/importablecontact.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tomekeeper {

// What asking for the address book came to: its contacts, a failure with its reason, or no access.
class ContactsAccessResult {
public:
    enum class Kind { Granted, Failed, Denied };

    static ContactsAccessResult granted(QList<ImportableContact> contacts);
    static ContactsAccessResult failed(QString errorDescription);
    // The locations looked in, for telling the user where the address book is expected.
    static ContactsAccessResult denied(QStringList searchedLocations);

    Kind kind() const { return m_kind; }
    const QList<ImportableContact> &contacts() const { return m_contacts; }
    const QString &errorDescription() const { return m_errorDescription; }
    const QStringList &searchedLocations() const { return m_searchedLocations; }

private:
    explicit ContactsAccessResult(Kind kind);

    Kind m_kind;
    QList<ImportableContact> m_contacts;
    QString m_errorDescription;
    QStringList m_searchedLocations;
};

} // namespace tomekeeper
