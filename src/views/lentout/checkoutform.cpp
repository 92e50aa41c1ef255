/*
 * Turns the choices made on the lend sheet into one call to LendingActions and keeps the two dates
 * consistent on the way. Both dates are held as full moments; the day setters build a new moment
 * with onDay() and pass it to the date setters, so the due date's follow rule sits in one place.
 * The constructor starts the due date equal to the lend date, and appear() gives it the default.
 * canSave() checks just what was entered, while checkOut() looks the person up again and can still
 * answer NotReady.
 */
#include "views/lentout/checkoutform.h"

#include "models/book.h"
#include "models/borrower.h"
#include "models/daycalendar.h"
#include "models/loan.h"
#include "models/loanperiodsettings.h"
#include "models/textutils.h"
#include "platform/desktop/preferences.h"
#include "services/lending/lendingactions.h"
#include "views/common/datetext.h"
#include "views/people/borrowerlistrules.h"

namespace tomekeeper {

namespace {

QDateTime onDay(const QDateTime &moment, const QDate &day)
{
    const DayCalendar &calendar = DayCalendar::current();
    // The time is read in the calendar's zone before it joins the new day; read in the moment's
    // own zone it could name another hour. A moment of 3 May 14:30 moved to 10 May becomes 10 May
    // 14:30.
    return calendar.localMoment(day, moment.toTimeZone(calendar.timeZone()).time());
}

} // namespace

CheckoutForm::CheckoutForm(Book &book, const LiveQuery<Borrower> &people, const Preferences &preferences)
    : m_book(book)
    , m_people(people)
    , m_preferences(preferences)
    , m_checkoutDate(DayCalendar::current().now())
    , m_dueDate(m_checkoutDate)
{
}

std::vector<Borrower *> CheckoutForm::activeBorrowers() const
{
    return BorrowerListRules::activeBorrowers(m_people.results());
}

void CheckoutForm::appear()
{
    if (activeBorrowers().empty())
        isAddingNew = true;
    if (!m_dueDateInitialized)
        setDueDate(defaultDueDate());
}

void CheckoutForm::setCheckoutDate(const QDateTime &date)
{
    if (date == m_checkoutDate)
        return;
    // Assigned before the default is worked out, because defaultDueDate() reads it. setDueDate()
    // then finds the new date equal to the default and leaves the flag off, so the next change of
    // lend date moves the due date again.
    m_checkoutDate = date;
    if (!m_dueDateInitialized)
        setDueDate(defaultDueDate());
}

void CheckoutForm::setCheckoutDay(const QDate &day)
{
    setCheckoutDate(onDay(m_checkoutDate, day));
}

void CheckoutForm::setDueDate(const QDateTime &date)
{
    if (date == m_dueDate)
        return;
    m_dueDate = date;
    // Only a date other than the default stops the due date from following the lend date.
    if (m_dueDate != defaultDueDate())
        m_dueDateInitialized = true;
}

void CheckoutForm::setDueDay(const QDate &day)
{
    setDueDate(onDay(m_dueDate, day));
}

QDateTime CheckoutForm::defaultDueDate() const
{
    return LoanPeriodSettings::dueDate(m_checkoutDate, m_preferences.defaultLendingWeeks());
}

bool CheckoutForm::isPickerMode() const
{
    return !isAddingNew && !activeBorrowers().empty();
}

bool CheckoutForm::canSave() const
{
    if (isPickerMode())
        return selectedBorrowerID.has_value();
    return !TextUtils::trimmedWhitespaceAndNewlines(newBorrowerName).isEmpty();
}

QString CheckoutForm::heading() const
{
    return QStringLiteral("Lend \"") + m_book.title() + QLatin1Char('"');
}

QString CheckoutForm::dueDateCaption() const
{
    if (!hasDueDate)
        return QStringLiteral("Open-ended loan — it won't be flagged as overdue.");
    return QStringLiteral("You'll get a reminder on ") + DateText::longDate(m_dueDate) +
           QStringLiteral(", and it'll show as overdue after that if it hasn't come back.");
}

Borrower *CheckoutForm::chosenBorrower() const
{
    if (!selectedBorrowerID)
        return nullptr;
    // Searched at the moment of lending: an id can outlast its person, and canSave() tests just
    // that an id is set.
    for (Borrower *person : activeBorrowers()) {
        if (person->id() == *selectedBorrowerID)
            return person;
    }
    return nullptr;
}

CheckoutForm::Result CheckoutForm::checkOut(LendingActions &lending)
{
    const std::optional<QDateTime> due = hasDueDate ? std::optional<QDateTime>(m_dueDate) : std::nullopt;
    LendingActions::LendResult lent;
    if (isPickerMode()) {
        Borrower *person = chosenBorrower();
        if (!person)
            return {};
        lent = lending.lend(m_book, *person, m_checkoutDate, due);
    } else {
        const QString name = TextUtils::trimmedWhitespaceAndNewlines(newBorrowerName);
        if (name.isEmpty())
            return {};
        const std::optional<QString> contact =
            newBorrowerContact.isEmpty() ? std::nullopt : std::optional<QString>(newBorrowerContact);
        lent = lending.lend(m_book, LendingActions::NewBorrower{name, contact}, m_checkoutDate, due);
    }
    // A null loan means the save failed. The notice keeps the reason until dismissNotice(), so the
    // caller can show it after this returns.
    if (lent.loan)
        return {Outcome::Lent, lent.loan};
    m_cloudNotice = QStringLiteral("The loan could not be saved: ") + lent.saveError.description();
    return {Outcome::NotSaved, nullptr};
}

} // namespace tomekeeper
