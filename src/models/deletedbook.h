/*
 * Holds what is kept of a book after its deletion. Plain values are read straight from the members
 * and changed through setStored with their Property value, while the cover goes through
 * readExternal and writeExternal. New snapshots come from the public constructor; the private one
 * makes the blank record that the factory in entityDescription() returns.
 */
#pragma once

#include "models/daycalendar.h"
#include "store/record.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

namespace tomekeeper {

// What remains of a deleted book for Recently Deleted. It has no identifier of its own: lists tell
// snapshots apart by persistentID().
class DeletedBook : public Record {
public:
    enum Property { BookID, DeletedAt, Title, Author, CoverImageData };

    // The default deletion time is evaluated afresh at each call that omits it, so it is the
    // moment of construction, not of program start.
    DeletedBook(QUuid bookID = {}, QDateTime deletedAt = DayCalendar::current().now(), QString title = {},
                std::optional<QString> author = {}, std::optional<QByteArray> coverImageData = {});

    static const EntityDescription &entityDescription();
    const EntityDescription &entity() const override { return entityDescription(); }

    const QUuid &bookID() const { return m_bookID; }
    const QDateTime &deletedAt() const { return m_deletedAt; }
    const QString &title() const { return m_title; }
    const std::optional<QString> &author() const { return m_author; }
    std::optional<QByteArray> coverImageData() const { return readExternal(m_coverImageData, CoverImageData); }
    bool hasCoverImageData() const { return hasExternal(m_coverImageData); }

    void setBookID(const QUuid &id) { setStored(BookID, m_bookID, id); }
    void setDeletedAt(const QDateTime &date) { setStored(DeletedAt, m_deletedAt, date); }
    void setTitle(const QString &title) { setStored(Title, m_title, title); }
    void setAuthor(const std::optional<QString> &author) { setStored(Author, m_author, author); }
    void setCoverImageData(std::optional<QByteArray> bytes)
    {
        writeExternal(m_coverImageData, CoverImageData, std::move(bytes));
    }

private:
    // Leaves the id null and the deletion time invalid, without asking DayCalendar for the current
    // moment.
    explicit DeletedBook(FromStore) {}
    QUuid m_bookID;
    QDateTime m_deletedAt;
    QString m_title;
    std::optional<QString> m_author;
    ExternalBytes m_coverImageData;
};

} // namespace tomekeeper
