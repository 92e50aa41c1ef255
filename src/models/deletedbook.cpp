/*
 * Builds the snapshot of a deleted book from given values and describes it as an entity: five
 * field names, each tied to the member that holds the value, and a factory for a blank record.
 */
#include "models/deletedbook.h"

namespace tomekeeper {

DeletedBook::DeletedBook(QUuid bookID, QDateTime deletedAt, QString title, std::optional<QString> author,
                         std::optional<QByteArray> coverImageData)
    : m_bookID(bookID)
    , m_deletedAt(std::move(deletedAt))
    , m_title(std::move(title))
    , m_author(std::move(author))
    , m_coverImageData(std::move(coverImageData))
{
}

const EntityDescription &DeletedBook::entityDescription()
{
    static const EntityDescription description = [] {
        EntityDescription d;
        d.name = QStringLiteral("DeletedBook");
        // Plain new, because the FromStore constructor is private: this lambda may call it,
        // std::make_unique could not.
        d.create = [] { return std::unique_ptr<DeletedBook>(new DeletedBook(FromStore())); };
        // Same order as the Property enum, from bookID at 0 to coverImageData at 4; keep the two
        // in step.
        d.fields = {
            storedField(QStringLiteral("bookID"), &DeletedBook::m_bookID),
            storedField(QStringLiteral("deletedAt"), &DeletedBook::m_deletedAt),
            storedField(QStringLiteral("title"), &DeletedBook::m_title),
            storedField(QStringLiteral("author"), &DeletedBook::m_author),
            externalField(QStringLiteral("coverImageData"), &DeletedBook::m_coverImageData),
        };
        return d;
    }();
    return description;
}

} // namespace tomekeeper
