/*
 * Keeps the edited name and e-mail as plain strings, apart from the person, until save writes them
 * to the person and the matching friend libraries. Callers may change both fields freely, because
 * canSave is asked again inside save.
 */
#include "views/people/editfriendform.h"

#include "models/borrower.h"
#include "models/friendlibrary.h"
#include "models/textutils.h"
#include "store/modelcontext.h"

namespace tomekeeper {

EditFriendForm::EditFriendForm(Borrower &person)
    : name(person.name())
    , email(person.contactInfo().value_or(QString()))
    , m_person(person)
{
}

// A name made up of spaces or newlines counts as empty; the e-mail plays no part.
bool EditFriendForm::canSave() const
{
    return !TextUtils::trimmedWhitespaceAndNewlines(name).isEmpty();
}

void EditFriendForm::save(ModelContext &context)
{
    if (!canSave())
        return;
    // The old values must be read before the setters run, since the libraries are matched against
    // them.
    const QString oldName = m_person.name();
    const std::optional<QString> oldContact = m_person.contactInfo();
    const QString newName = TextUtils::trimmedWhitespaceAndNewlines(name);
    const QString trimmedEmail = TextUtils::trimmedWhitespaceAndNewlines(email);
    // An e-mail of only spaces is stored as no contact, not as an empty string.
    const std::optional<QString> newContact = trimmedEmail.isEmpty() ? std::nullopt : std::optional(trimmedEmail);
    m_person.setName(newName);
    m_person.setContactInfo(newContact);

    // A failed fetch reads as no libraries: the person's own edit is still kept.
    for (FriendLibrary *library : context.fetch<FriendLibrary>()) {
        if (library->belongsTo(oldName, oldContact)) {
            library->setName(newName);
            library->setEmail(newContact);
        }
    }
    context.save();
}

} // namespace tomekeeper
