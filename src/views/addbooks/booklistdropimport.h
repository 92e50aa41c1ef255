#pragma once

#include "services/imports/libraryimportservice.h"
#include "services/imports/parsedbookentry.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUuid>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace tomekeeper {

class FriendLibrary;
class ModelContext;

// A book list read from a dropped or chosen file, waiting for the user to say where its books go.
struct DroppedBookListImport {
    QUuid id;
    QString fileName;
    std::vector<ParsedBookEntry> entries;
};

enum class ImportDestination { Mine, Friend };

// What Add Books does with a book-list file: a library file goes straight into the own library, any other
// list waits in the destination sheet; the outcome is one status sentence (for a while) or an error line.
// Everything runs on the main thread. A confirmed list is stored in slices short enough for the window to
// repaint between them: a short list is done before finalizeDroppedImport returns, a long one goes on over
// the next turns of the event loop while the sheet shows how far it has got.
class BookListDropImport : public QObject {
    Q_OBJECT

public:
    explicit BookListDropImport(ModelContext &context, QObject *parent = nullptr);

    void handleDroppedDocument(const QString &filePath);
    // Stores the pending list at the chosen destination; does nothing without one, for a new friend without
    // a name, or while a list is being stored. The pending list is cleared once every entry is stored.
    void finalizeDroppedImport();
    // Drops the pending list; the status and the error stay as they are. Not while it is being stored.
    void cancel();

    // While a confirmed list is being stored: how many of its units (books compared, entries stored) are
    // done, of how many.
    struct Progress {
        size_t done = 0;
        size_t total = 0;
    };
    std::optional<Progress> storingProgress() const;
    bool isStoring() const { return m_storing.has_value(); }
    // The sentence is cleared after the status duration, unless another has replaced it by then.
    void showDropStatus(const QString &message);

    const std::optional<DroppedBookListImport> &pendingDroppedImport() const { return m_pendingDroppedImport; }
    ImportDestination dropImportDestination() const { return m_dropImportDestination; }
    void setDropImportDestination(ImportDestination destination);
    // Absent means a new friend.
    std::optional<QUuid> dropImportFriendID() const { return m_dropImportFriendID; }
    void setDropImportFriendID(std::optional<QUuid> id);
    QString dropImportFriendName() const { return m_dropImportFriendName; }
    void setDropImportFriendName(const QString &name);
    QString dropImportFriendEmail() const { return m_dropImportFriendEmail; }
    void setDropImportFriendEmail(const QString &email);
    const std::optional<QString> &dropImportStatus() const { return m_dropImportStatus; }
    const std::optional<QString> &dropImportError() const { return m_dropImportError; }

    // Every friend library, by name.
    std::vector<FriendLibrary *> friendLibraries() const;
    // Whether the sheet's Add button is enabled: not while the list is being stored.
    bool canFinalize() const;

    static QString headerText(const DroppedBookListImport &import);
    static QString addButtonText(const DroppedBookListImport &import);

    void setStatusDurationForTesting(std::chrono::milliseconds duration) { m_statusDuration = duration; }
    // Every slice of storing then does exactly this many units, however long they take.
    void setUnitsPerSliceForTesting(size_t units) { m_unitsPerSliceForTesting = units; }

signals:
    // Any field above changed, storing progress included.
    void changed();
    // The pending list was set or cleared: the destination sheet opens or closes.
    void pendingImportChanged();

private:
    void importLibraryFile(const std::vector<ParsedBookEntry> &entries);
    using Stored = std::function<void(const LibraryImportService::ListInsertion &)>;
    void startStoring(LibraryImportService::ListInsertion insertion, Stored stored);
    void storeSlice();
    void setPendingDroppedImport(std::optional<DroppedBookListImport> import);
    void setDropImportError(std::optional<QString> error);

    ModelContext &m_context;
    std::optional<DroppedBookListImport> m_pendingDroppedImport;
    ImportDestination m_dropImportDestination = ImportDestination::Mine;
    std::optional<QUuid> m_dropImportFriendID;
    QString m_dropImportFriendName;
    QString m_dropImportFriendEmail;
    std::optional<QString> m_dropImportStatus;
    std::optional<QString> m_dropImportError;
    std::chrono::milliseconds m_statusDuration{6000};
    size_t m_unitsPerSliceForTesting = 0;
    std::optional<LibraryImportService::ListInsertion> m_storing;
    Stored m_whenStored;
    QTimer m_nextSlice;
};

} // namespace tomekeeper
