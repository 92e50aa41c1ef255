/*
 * Represents one book in a friend's library snapshot. Value setters hand their Property to
 * setStored, the cover goes through readExternal and writeExternal, and the library pointer is
 * changed through setToOne. A book made with the public constructor has no library until
 * setLibrary() is called.
 */
#pragma once

#include "store/record.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace tomekeeper {

class FriendLibrary;

// One book of a friend's library snapshot.
class FriendBook : public Record {
public:
    // The first five values follow the order of the fields in entityDescription(); LibraryProperty
    // comes after them, as the library is a relationship and not a stored field.
    enum Property { Id, Title, Author, WasAvailable, CoverImageData, LibraryProperty };

    FriendBook(QString title = {}, std::optional<QString> author = {}, bool wasAvailable = true,
               std::optional<QByteArray> coverImageData = {});

    static const EntityDescription &entityDescription();
    const EntityDescription &entity() const override { return entityDescription(); }

    const QUuid &id() const { return m_id; }
    const QString &title() const { return m_title; }
    const std::optional<QString> &author() const { return m_author; }
    bool wasAvailable() const { return m_wasAvailable; }
    std::optional<QByteArray> coverImageData() const { return readExternal(m_coverImageData, CoverImageData); }
    bool hasCoverImageData() const { return hasExternal(m_coverImageData); }
    FriendLibrary *library() const { return m_library; }

    void setId(const QUuid &id) { setStored(Id, m_id, id); }
    void setTitle(const QString &title) { setStored(Title, m_title, title); }
    void setAuthor(const std::optional<QString> &author) { setStored(Author, m_author, author); }
    void setWasAvailable(bool available) { setStored(WasAvailable, m_wasAvailable, available); }
    void setCoverImageData(std::optional<QByteArray> bytes)
    {
        writeExternal(m_coverImageData, CoverImageData, std::move(bytes));
    }
    void setLibrary(FriendLibrary *library);

private:
    // Leaves m_id null, where the public constructor would generate a random one.
    explicit FriendBook(FromStore) {}
    QUuid m_id;
    QString m_title;
    std::optional<QString> m_author;
    bool m_wasAvailable = true;
    ExternalBytes m_coverImageData;
    // Null while the book has no library; a plain pointer that does not own it.
    FriendLibrary *m_library = nullptr;
};

} // namespace tomekeeper
