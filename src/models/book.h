#pragma once

#include "store/record.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace tomekeeper {

struct RecordEvent;

class Loan;
class ModelContext;

// One title of the library: owned (with its copies and where they stand) or wished for.
class Book : public Record {
public:
    enum Property {
        Id,
        Title,
        Author,
        Notes,
        RawScanText,
        DateAdded,
        CoverImageData,
        OnWishlist,
        WishlistFolder,
        Genre,
        Quantity,
        Location,
        StorageLocation,
        Tags,
    };

    // A new book with a fresh identifier, added now, one copy.
    explicit Book(QString title = {});

    static const EntityDescription &entityDescription();
    const EntityDescription &entity() const override { return entityDescription(); }

    const QUuid &id() const { return m_id; }
    const QString &title() const { return m_title; }
    const std::optional<QString> &author() const { return m_author; }
    const std::optional<QString> &notes() const { return m_notes; }
    const std::optional<QString> &rawScanText() const { return m_rawScanText; }
    const QDateTime &dateAdded() const { return m_dateAdded; }
    // Read from the store on demand; hasCoverImageData() answers without reading.
    std::optional<QByteArray> coverImageData() const { return readExternal(m_coverImageData, CoverImageData); }
    bool hasCoverImageData() const { return hasExternal(m_coverImageData); }
    bool onWishlist() const { return m_onWishlist; }
    const std::optional<QString> &wishlistFolder() const { return m_wishlistFolder; }
    const std::optional<QString> &genre() const { return m_genre; }
    qint64 quantity() const { return m_quantity; }
    const std::optional<QString> &location() const { return m_location; }
    const std::optional<QString> &storageLocation() const { return m_storageLocation; }
    const std::optional<QString> &tags() const { return m_tags; }
    const std::vector<Loan *> &loans() const { return m_loans; }

    void setId(const QUuid &id) { setStored(Id, m_id, id); }
    void setTitle(const QString &title) { setStored(Title, m_title, title); }
    void setAuthor(const std::optional<QString> &author) { setStored(Author, m_author, author); }
    void setNotes(const std::optional<QString> &notes) { setStored(Notes, m_notes, notes); }
    void setRawScanText(const std::optional<QString> &text) { setStored(RawScanText, m_rawScanText, text); }
    void setDateAdded(const QDateTime &date) { setStored(DateAdded, m_dateAdded, date); }
    void setCoverImageData(std::optional<QByteArray> bytes)
    {
        writeExternal(m_coverImageData, CoverImageData, std::move(bytes));
    }
    void setOnWishlist(bool onWishlist) { setStored(OnWishlist, m_onWishlist, onWishlist); }
    void setWishlistFolder(const std::optional<QString> &folder)
    {
        setStored(WishlistFolder, m_wishlistFolder, folder);
    }
    void setGenre(const std::optional<QString> &genre) { setStored(Genre, m_genre, genre); }
    void setQuantity(qint64 quantity) { setStored(Quantity, m_quantity, quantity); }
    // Writes the field as given; setLocation() is the trimming operation the screens use.
    void setRawLocation(const std::optional<QString> &location) { setStored(Location, m_location, location); }
    void setStorageLocation(const std::optional<QString> &location)
    {
        setStored(StorageLocation, m_storageLocation, location);
    }
    void setTags(const std::optional<QString> &tags) { setStored(Tags, m_tags, tags); }

    // The copies currently lent out, in the order of loans().
    std::vector<Loan *> activeLoans() const;
    // Copies owned minus copies out; negative when more are out than owned.
    qint64 freeCopies() const;
    std::optional<QString> effectiveLocation() const;
    // Trims the value (blank becomes absent) and writes it to both location fields.
    void setLocation(const std::optional<QString> &location);

    // Whether a change reported to a context's observers can change which owned books carry which titles:
    // what caches of owned titles are rebuilt after.
    static bool changesOwnedTitles(const RecordEvent &event);

    // What an added copy brings besides its title. The author also decides which owned book is the same one.
    // Every member has an initializer so callers can name only the fields they have.
    struct AddedFields {
        std::optional<QString> author = {};
        std::optional<QString> genre = {};
        std::optional<QString> rawScanText = {};
        std::optional<QByteArray> coverImageData = {};
        std::optional<QString> location = {};
        std::optional<QString> tags = {};
    };

    // Adds one copy of a title: to the first owned book that is the same book, which takes only the genre,
    // cover, location and tags it lacks, else as a new book with every field as given. Never saves.
    static Book *insertOrIncrement(ModelContext &context, const QString &title, const AddedFields &fields);

private:
    explicit Book(FromStore) {}
    friend class Loan;

    QUuid m_id;
    QString m_title;
    std::optional<QString> m_author;
    std::optional<QString> m_notes;
    std::optional<QString> m_rawScanText;
    QDateTime m_dateAdded;
    ExternalBytes m_coverImageData;
    bool m_onWishlist = false;
    std::optional<QString> m_wishlistFolder;
    std::optional<QString> m_genre;
    qint64 m_quantity = 1;
    std::optional<QString> m_location;
    std::optional<QString> m_storageLocation;
    std::optional<QString> m_tags;
    std::vector<Loan *> m_loans;
};

} // namespace tomekeeper
