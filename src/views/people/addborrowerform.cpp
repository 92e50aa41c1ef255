/*
 * Checks the typed name and stores the person, undoing the insert when the save fails.
 */
#include "views/people/addborrowerform.h"

#include "models/borrower.h"
#include "models/daycalendar.h"
#include "models/textutils.h"
#include "store/modelcontext.h"

namespace tomekeeper {

bool AddBorrowerForm::canSave() const
{
    return !TextUtils::trimmedWhitespaceAndNewlines(name).isEmpty();
}

QString AddBorrowerForm::setupMessage(const QString &accountEmail)
{
    return QStringLiteral("Add me in Quillory using ") + accountEmail +
           QStringLiteral(". I\u2019ll get an invitation there to accept.");
}

Borrower *AddBorrowerForm::save(ModelContext &context)
{
    if (!canSave())
        return nullptr;
    // Unlike the name, this is not trimmed: a single space is stored as a contact.
    const std::optional<QString> contact = email.isEmpty() ? std::nullopt : std::optional<QString>(email);
    Borrower *person = context.insert(std::make_unique<Borrower>(TextUtils::trimmedWhitespaceAndNewlines(name), contact,
                                                                 DayCalendar::current().now()));
    if (context.save())
        return person;
    m_errorMessage = context.lastError().description();
    // Left in the context, the unsaved person could be stored by a later save, beside the one a
    // retry adds.
    context.remove(*person);
    return nullptr;
}

} // namespace tomekeeper
