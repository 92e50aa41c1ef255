/*
 * Describes a borrower to the store and picks the open loans out of the borrower's to-many
 * relationship.
 */
#include "models/borrower.h"

#include "models/loan.h"

namespace tomekeeper {

Borrower::Borrower(QString name, std::optional<QString> contactInfo, QDateTime dateAdded)
    : m_id(QUuid::createUuid())
    , m_name(std::move(name))
    , m_contactInfo(std::move(contactInfo))
    , m_dateAdded(std::move(dateAdded))
{
}

const EntityDescription &Borrower::entityDescription()
{
    static const EntityDescription description = [] {
        EntityDescription d;
        d.name = QStringLiteral("Borrower");
        // Called for records read from the store; the FromStore constructor sets no id, as that is
        // one of the stored fields below.
        d.create = [] { return std::unique_ptr<Borrower>(new Borrower(FromStore())); };
        d.fields = {
            storedField(QStringLiteral("id"), &Borrower::m_id),
            storedField(QStringLiteral("name"), &Borrower::m_name),
            storedField(QStringLiteral("contactInfo"), &Borrower::m_contactInfo),
            storedField(QStringLiteral("dateAdded"), &Borrower::m_dateAdded),
            storedField(QStringLiteral("isRemoved"), &Borrower::m_isRemoved),
        };
        d.toManys = {toManyRelationship(QStringLiteral("loans"), &Borrower::m_loans)};
        return d;
    }();
    return description;
}

std::vector<Loan *> Borrower::activeLoans() const
{
    // Returns a new list in the order of m_loans, so a caller can mark loans as returned while
    // looping over it. A borrower without open loans gives an empty list.
    std::vector<Loan *> active;
    for (Loan *loan : m_loans) {
        if (!loan->returnDate())
            active.push_back(loan);
    }
    return active;
}

} // namespace tomekeeper
