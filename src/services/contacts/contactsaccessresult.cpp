/*
 * Builds the three outcomes of asking for contacts: each factory sets the kind and moves in only
 * the list or text that belongs to it, so the getters for the other two give empty values.
 */
#include "services/contacts/contactsaccessresult.h"

namespace tomekeeper {

ContactsAccessResult::ContactsAccessResult(Kind kind)
    : m_kind(kind)
{
}

ContactsAccessResult ContactsAccessResult::granted(QList<ImportableContact> contacts)
{
    ContactsAccessResult result(Kind::Granted);
    result.m_contacts = std::move(contacts);
    return result;
}

ContactsAccessResult ContactsAccessResult::failed(QString errorDescription)
{
    ContactsAccessResult result(Kind::Failed);
    result.m_errorDescription = std::move(errorDescription);
    return result;
}

ContactsAccessResult ContactsAccessResult::denied(QStringList searchedLocations)
{
    ContactsAccessResult result(Kind::Denied);
    result.m_searchedLocations = std::move(searchedLocations);
    return result;
}

} // namespace tomekeeper
