#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class QMimeData;

namespace tomekeeper {

class Book;
class WishlistFolders;

// Drag and drop on the wishlist. Drags carry plain text: a book's identifier, or "folder:" and a folder's
// name. The targets are the folder headers (into that folder) and, in the covers layout, each folder's grid
// and the grid of unfiled books; the widgets forward their drag events here:
//   header:  dragEnter -> enterHeader(F) and accept when canDrop(); dragLeave -> leaveHeader(F);
//            drop -> dropOnHeader(F, mime), accepted when it returns true.
//   grid:    dragEnter/dragMove -> accept when canDrop(); drop -> dropOnGrid(F or none, mime).
class WishlistDrop : public QObject {
    Q_OBJECT

public:
    static constexpr const char *folderPrefix = "folder:";

    explicit WishlistDrop(WishlistFolders &folders, QObject *parent = nullptr);

    static QString bookPayload(const Book &book);
    static QString folderPayload(const QString &folder);
    // What a drag carries: plain text for any target, and every payload in order for our own targets, so a
    // drag of several books (or a name with a line break) arrives as it left.
    static QMimeData *mimeData(const QStringList &payloads);
    // The dropped strings: our own list when present, else the plain text as one string.
    static QStringList droppedStrings(const QMimeData &mime);
    static bool canDrop(const QMimeData *mime);

    // The folder header under a drag, tinted while set.
    const std::optional<QString> &dropHighlight() const { return m_dropHighlight; }
    void enterHeader(const QString &folder);
    // Clears the tint only while it is still this header's, whichever of leave and enter comes first.
    void leaveHeader(const QString &folder);

    bool dropOnHeader(const QString &folder, const QMimeData *mime);
    bool dropOnGrid(const std::optional<QString> &folder, const QMimeData *mime);

    // A folder payload moves that folder before the target (and wins over any books); otherwise the listed
    // wishlist books are filed into the target, or unfiled without one. False when nothing was taken.
    bool handleDrop(const QStringList &strings, const std::optional<QString> &folder);

signals:
    void dropHighlightChanged();

private:
    void setDropHighlight(const std::optional<QString> &folder);

    WishlistFolders &m_folders;
    std::optional<QString> m_dropHighlight;
};

} // namespace tomekeeper
