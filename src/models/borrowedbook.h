#pragma once

#include "models/daycalendar.h"
#include "store/record.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace tomekeeper {

class ModelContext;

// A book the user borrowed from someone; it stays listed after it went back.
class BorrowedBook : public Record {
public:
    enum Property {
        Id,
        Title,
        Author,
        OwnerName,
        DateBorrowed,
        DateReturned,
        Notes,
        CloudLoanID,
        Quantity,
        CoverImageData,
    };

    BorrowedBook(QString title = {}, std::optional<QString> author = {}, QString ownerName = {},
                 QDateTime dateBorrowed = DayCalendar::current().now(), std::optional<QDateTime> dateReturned = {},
                 std::optional<QString> notes = {}, std::optional<QUuid> cloudLoanID = {}, qint64 quantity = 1,
                 std::optional<QByteArray> coverImageData = {});

    static const EntityDescription &entityDescription();
    const EntityDescription &entity() const override { return entityDescription(); }

    const QUuid &id() const { return m_id; }
    const QString &title() const { return m_title; }
    const std::optional<QString> &author() const { return m_author; }
    const QString &ownerName() const { return m_ownerName; }
    const QDateTime &dateBorrowed() const { return m_dateBorrowed; }
    const std::optional<QDateTime> &dateReturned() const { return m_dateReturned; }
    const std::optional<QString> &notes() const { return m_notes; }
    const std::optional<QUuid> &cloudLoanID() const { return m_cloudLoanID; }
    qint64 quantity() const { return m_quantity; }
    std::optional<QByteArray> coverImageData() const { return readExternal(m_coverImageData, CoverImageData); }
    bool hasCoverImageData() const { return hasExternal(m_coverImageData); }

    void setId(const QUuid &id) { setStored(Id, m_id, id); }
    void setTitle(const QString &title) { setStored(Title, m_title, title); }
    void setAuthor(const std::optional<QString> &author) { setStored(Author, m_author, author); }
    void setOwnerName(const QString &name) { setStored(OwnerName, m_ownerName, name); }
    void setDateBorrowed(const QDateTime &date) { setStored(DateBorrowed, m_dateBorrowed, date); }
    void setDateReturned(const std::optional<QDateTime> &date) { setStored(DateReturned, m_dateReturned, date); }
    void setNotes(const std::optional<QString> &notes) { setStored(Notes, m_notes, notes); }
    void setCloudLoanID(const std::optional<QUuid> &id) { setStored(CloudLoanID, m_cloudLoanID, id); }
    void setQuantity(qint64 quantity) { setStored(Quantity, m_quantity, quantity); }
    void setCoverImageData(std::optional<QByteArray> bytes)
    {
        writeExternal(m_coverImageData, CoverImageData, std::move(bytes));
    }

    bool isStillOut() const { return !m_dateReturned; }
    qint64 daysOut() const;

    // What one record() call changed, so that a failed save can take back exactly that copy.
    struct RecordedCopy {
        bool inserted = false;
        bool coverAdded = false;
    };
    // Adds a copy to the first open record with the same title and owner (compared lower-cased and
    // trimmed of spaces and tabs), else inserts a new record. Never saves.
    static BorrowedBook *record(ModelContext &context, const QString &title, const std::optional<QString> &author,
                                const QString &ownerName, const QDateTime &dateBorrowed,
                                const std::optional<QByteArray> &coverImageData, RecordedCopy *recorded = nullptr);
    // Undoes that call: the inserted record goes, or the copy and the cover it brought come off again.
    static void takeBack(ModelContext &context, BorrowedBook &book, const RecordedCopy &recorded);
    // The record of a loan reported to its owner's account: a new record of one copy linked to that shared
    // loan, or none (null) when a record is already linked to it, as a refresh that answered first leaves
    // one; one shared loan, one record. Never saves.
    static BorrowedBook *insertReported(ModelContext &context, const QUuid &sharedLoanID, const QString &title,
                                        const std::optional<QString> &author, const QString &ownerName,
                                        const QDateTime &dateBorrowed, const std::optional<QByteArray> &coverImageData);
    // Folds open records that mirror no cloud loan and share title and owner into the first of each
    // group, in list order. Never saves.
    static void mergeLocalActiveDuplicates(const std::vector<BorrowedBook *> &books, ModelContext &context);

private:
    explicit BorrowedBook(FromStore) {}
    QUuid m_id;
    QString m_title;
    std::optional<QString> m_author;
    QString m_ownerName;
    QDateTime m_dateBorrowed;
    std::optional<QDateTime> m_dateReturned;
    std::optional<QString> m_notes;
    std::optional<QUuid> m_cloudLoanID;
    qint64 m_quantity = 1;
    ExternalBytes m_coverImageData;
};

} // namespace tomekeeper
