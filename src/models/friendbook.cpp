/*
 * Creates the books of a friend's library snapshot, each with a fresh random id, and describes
 * their fields and their link to the library. That link names "books", the to-many relationship
 * FriendLibrary describes, so a rename must be made on both sides.
 */
#include "models/friendbook.h"

#include "models/friendlibrary.h"

namespace tomekeeper {

FriendBook::FriendBook(QString title, std::optional<QString> author, bool wasAvailable,
                       std::optional<QByteArray> coverImageData)
    : m_id(QUuid::createUuid())
    , m_title(std::move(title))
    , m_author(std::move(author))
    , m_wasAvailable(wasAvailable)
    , m_coverImageData(std::move(coverImageData))
{
}

void FriendBook::setLibrary(FriendLibrary *library)
{
    // 0 is the position of library in the toOnes list below, not its Property value, which is 5.
    // The body stands here because the header only forward-declares FriendLibrary.
    setToOne(0, library);
}

const EntityDescription &FriendBook::entityDescription()
{
    static const EntityDescription description = [] {
        EntityDescription d;
        d.name = QStringLiteral("FriendBook");
        d.create = [] { return std::unique_ptr<FriendBook>(new FriendBook(FromStore())); };
        d.fields = {
            storedField(QStringLiteral("id"), &FriendBook::m_id),
            storedField(QStringLiteral("title"), &FriendBook::m_title),
            storedField(QStringLiteral("author"), &FriendBook::m_author),
            storedField(QStringLiteral("wasAvailable"), &FriendBook::m_wasAvailable),
            externalField(QStringLiteral("coverImageData"), &FriendBook::m_coverImageData),
        };
        d.toOnes = {toOneRelationship(QStringLiteral("library"), &FriendBook::m_library, QStringLiteral("books"))};
        return d;
    }();
    return description;
}

} // namespace tomekeeper
