/*
 * Decides which people are listed, how their rows read, and how they are removed. Listing starts
 * with a sorted fetch of everyone, from which removed people are then filtered out. Row texts are
 * worked out from the record at each call, with no cache. All the removals end in the same step,
 * which sets a flag and saves, so the record itself remains.
 */
#include "views/people/borrowerlistrules.h"

#include "models/book.h"
#include "models/borrower.h"
#include "models/loan.h"
#include "models/textutils.h"
#include "services/cloud/cloudsession.h"
#include "store/modelcontext.h"

#include <QStringList>

#include <algorithm>

namespace tomekeeper {

FetchDescriptor<Borrower> BorrowerListRules::allBorrowers()
{
    return {{}, [](const Borrower &a, const Borrower &b) { return TextUtils::plainTextLess(a.name(), b.name()); }, {}};
}

std::vector<Borrower *> BorrowerListRules::activeBorrowers(const std::vector<Borrower *> &people)
{
    std::vector<Borrower *> active;
    std::copy_if(people.begin(), people.end(), std::back_inserter(active),
                 [](const Borrower *person) { return !person->isRemoved(); });
    return active;
}

QString BorrowerListRules::title(qsizetype listedCount)
{
    return QStringLiteral("Friends (%1)").arg(listedCount);
}

BorrowerListRules::EmptyState BorrowerListRules::emptyState()
{
    return {QStringLiteral("No Friends Yet"), QStringLiteral("person.2"),
            QStringLiteral("Add contacts to keep track of loans and borrowing history on this computer.")};
}

// Starts with just the name and fills in the optional parts only when there is something to show,
// so callers can test for presence instead of comparing with empty text.
BorrowerListRules::Row BorrowerListRules::row(const Borrower &person)
{
    Row row{person.name(), std::nullopt, std::nullopt};
    if (person.contactInfo() && !person.contactInfo()->isEmpty())
        row.contact = person.contactInfo();
    if (const std::optional<QString> titles = titlesOut(person))
        row.currentlyHas = QStringLiteral("Currently has: ") + *titles;
    return row;
}

std::optional<QString> BorrowerListRules::titlesOut(const Borrower &person)
{
    const std::vector<Loan *> open = person.activeLoans();
    if (open.empty())
        return std::nullopt;
    QStringList titles;
    for (const Loan *loan : open) {
        // A loan without a book adds no title: with two loans out and one book known, the text is
        // that single title.
        if (loan->book())
            titles.append(loan->book()->title());
    }
    return titles.join(QStringLiteral(", "));
}

QSet<QString> BorrowerListRules::existingEmails(const std::vector<Borrower *> &listed)
{
    QSet<QString> emails;
    for (const Borrower *person : listed) {
        // Contact text of whatever kind goes in, phone numbers included. Lookups must use
        // lower-cased text too, or they will miss.
        if (person->contactInfo())
            emails.insert(person->contactInfo()->toLower());
    }
    return emails;
}

QSet<QString> BorrowerListRules::existingNames(const std::vector<Borrower *> &listed)
{
    QSet<QString> names;
    for (const Borrower *person : listed)
        names.insert(person->name().toLower());
    return names;
}

QString BorrowerListRules::deleteMenuTitle(const Borrower &person)
{
    return QStringLiteral("Delete ") + person.name();
}

QString BorrowerListRules::deleteConfirmationTitle(const Borrower &person)
{
    return QStringLiteral("Delete ") + person.name() + QLatin1Char('?');
}

void BorrowerListRules::remove(Borrower &person, ModelContext &context)
{
    person.setIsRemoved(true);
    context.save();
}

void BorrowerListRules::remove(Borrower &person, ModelContext &context, CloudSession &session)
{
    remove(person, context);
    // Runs after the local removal is marked and its save attempted. The contact can still be read
    // here because removal sets a flag and leaves the other fields alone.
    session.followUpFriendRemoval(person.contactInfo(), context);
}

std::vector<Borrower *> BorrowerListRules::removeAt(const QList<qsizetype> &rows, const std::vector<Borrower *> &listed,
                                                    ModelContext &context)
{
    // Works on a sorted copy without repeats, so nobody is removed twice. With four people listed,
    // rows 3, 1, 3, 9 become 1, 3, 9, and 9 is then dropped as out of range.
    QList<qsizetype> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::vector<Borrower *> chosen;
    for (qsizetype row : sorted) {
        if (row >= 0 && row < qsizetype(listed.size()))
            chosen.push_back(listed[size_t(row)]);
    }
    // A separate pass, because each removal saves and may cause the list to be refreshed; row
    // numbers looked up after that could point to other people.
    for (Borrower *person : chosen)
        remove(*person, context);
    return chosen;
}

} // namespace tomekeeper
