#pragma once

#include "services/imports/parsedbookentry.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <chrono>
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
// Everything runs on the main thread, synchronously.
class BookListDropImport : public QObject {
    Q_OBJECT

public:
    explicit BookListDropImport(ModelContext &context, QObject *parent = nullptr);

    void handleDroppedDocument(const QString &filePath);
    // Stores the pending list at the chosen destination; does nothing without one, or for a new friend
    // without a name.
    void finalizeDroppedImport();
    // Drops the pending list; the status and the error stay as they are.
    void cancel();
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
    // Whether the sheet's Add button is enabled.
    bool canFinalize() const;

    static QString headerText(const DroppedBookListImport &import);
    static QString addButtonText(const DroppedBookListImport &import);

    void setStatusDurationForTesting(std::chrono::milliseconds duration) { m_statusDuration = duration; }

signals:
    void changed();
    // The pending list was set or cleared: the destination sheet opens or closes.
    void pendingImportChanged();

private:
    void importLibraryFile(const std::vector<ParsedBookEntry> &entries);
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
};

} // namespace tomekeeper
