#pragma once

#include "models/daycalendar.h"
#include "store/record.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace tomekeeper {

class Loan;

// A person the user lends to. Removing a person only marks them removed, so their loans and the
// histories that name them stay intact.
class Borrower : public Record {
public:
    enum Property { Id, Name, ContactInfo, DateAdded, IsRemoved };

    // Values are kept exactly as given: no trimming, an empty contact text stays empty.
    Borrower(QString name = {}, std::optional<QString> contactInfo = {},
             QDateTime dateAdded = DayCalendar::current().now());

    static const EntityDescription &entityDescription();
    const EntityDescription &entity() const override { return entityDescription(); }

    const QUuid &id() const { return m_id; }
    const QString &name() const { return m_name; }
    const std::optional<QString> &contactInfo() const { return m_contactInfo; }
    const QDateTime &dateAdded() const { return m_dateAdded; }
    bool isRemoved() const { return m_isRemoved; }
    const std::vector<Loan *> &loans() const { return m_loans; }

    void setId(const QUuid &id) { setStored(Id, m_id, id); }
    void setName(const QString &name) { setStored(Name, m_name, name); }
    void setContactInfo(const std::optional<QString> &contact) { setStored(ContactInfo, m_contactInfo, contact); }
    void setDateAdded(const QDateTime &date) { setStored(DateAdded, m_dateAdded, date); }
    void setIsRemoved(bool removed) { setStored(IsRemoved, m_isRemoved, removed); }

    std::vector<Loan *> activeLoans() const;

private:
    explicit Borrower(FromStore) {}
    QUuid m_id;
    QString m_name;
    std::optional<QString> m_contactInfo;
    QDateTime m_dateAdded;
    bool m_isRemoved = false;
    std::vector<Loan *> m_loans;
};

} // namespace tomekeeper
