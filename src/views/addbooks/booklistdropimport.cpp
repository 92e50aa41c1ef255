#include "views/addbooks/booklistdropimport.h"

#include "models/daycalendar.h"
#include "models/friendlibrary.h"
#include "models/textutils.h"
#include "services/imports/booklistfile.h"
#include "services/imports/libraryshareservice.h"
#include "store/modelcontext.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>

namespace tomekeeper {

namespace {
// Counts the books added; entries that matched a book already owned are named in a sentence of their own.
QString ownLibrarySentence(qsizetype added, qsizetype skipped)
{
    QString sentence =
        QStringLiteral("Imported ") + QString::number(added) + QStringLiteral(" books into your library.");
    if (skipped > 0)
        sentence += QLatin1Char(' ') + QString::number(skipped) +
                    QStringLiteral(" were already in your library and were skipped.");
    return sentence + QStringLiteral(" Add your own covers in each book’s details.");
}
} // namespace

BookListDropImport::BookListDropImport(ModelContext &context, QObject *parent)
    : QObject(parent)
    , m_context(context)
{
    // A timer rather than a posted call: the window's timers and repaints get their turn before each slice.
    // It belongs to this object, so a screen that has gone away stores nothing more.
    m_nextSlice.setSingleShot(true);
    m_nextSlice.setInterval(0);
    connect(&m_nextSlice, &QTimer::timeout, this, &BookListDropImport::storeSlice);
    // The sheet's picker lists the friend libraries, so it has to hear of new, renamed and deleted ones.
    connect(&m_context, &ModelContext::changed, this, [this](const ChangeSet &changes) {
        if (changes.touches(FriendLibrary::entityDescription()))
            emit changed();
    });
}

void BookListDropImport::handleDroppedDocument(const QString &filePath)
{
    // The list being stored is read until its last entry; the sheet over the window holds other drops off.
    if (m_storing)
        return;
    setDropImportError(std::nullopt);

    BookListFile::Contents contents = BookListFile::read(filePath);
    if (const auto *parsed = std::get_if<LibraryShareService::ParsedLibrary>(&contents)) {
        importLibraryFile(parsed->bookEntries());
        return;
    }
    if (const auto *error = std::get_if<DocumentImportError>(&contents)) {
        setDropImportError(documentImportErrorMessage(*error));
        return;
    }
    std::vector<ParsedBookEntry> &entries = std::get<std::vector<ParsedBookEntry>>(contents);

    m_dropImportDestination = ImportDestination::Mine;
    const std::vector<FriendLibrary *> friends = friendLibraries();
    m_dropImportFriendID = friends.empty() ? std::nullopt : std::optional<QUuid>(friends.front()->id());
    m_dropImportFriendName.clear();
    m_dropImportFriendEmail.clear();
    setPendingDroppedImport(
        DroppedBookListImport{QUuid::createUuid(), QFileInfo(filePath).fileName(), std::move(entries)});
}

void BookListDropImport::importLibraryFile(const std::vector<ParsedBookEntry> &entries)
{
    // Whoever exported the file, its books are taken as the user's own.
    const std::vector<Book *> created = LibraryImportService::importIntoOwnLibrary(entries, m_context);
    showDropStatus(ownLibrarySentence(qsizetype(created.size()), qsizetype(entries.size() - created.size())));
    LibraryImportService::fetchOwnBookDetails(created);
}

void BookListDropImport::finalizeDroppedImport()
{
    if (!m_pendingDroppedImport || m_storing)
        return;
    // The list stays pending, untouched, until it is stored: the insertion reads its entries.
    const DroppedBookListImport &import = *m_pendingDroppedImport;
    const qsizetype count = qsizetype(import.entries.size());
    using ListInsertion = LibraryImportService::ListInsertion;

    if (m_dropImportDestination == ImportDestination::Mine) {
        startStoring(
            ListInsertion::intoOwnLibrary(import.entries, m_context), [this, count](const ListInsertion &stored) {
                const std::vector<Book *> &created = stored.createdBooks();
                showDropStatus(ownLibrarySentence(qsizetype(created.size()), count - qsizetype(created.size())));
                LibraryImportService::fetchOwnBookDetails(created);
            });
        return;
    }

    if (m_dropImportFriendID) {
        for (FriendLibrary *library : friendLibraries()) {
            if (library->id() != *m_dropImportFriendID)
                continue;
            library->setExportDate(DayCalendar::current().now());
            const QString name = library->name();
            startStoring(ListInsertion::intoFriendLibrary(import.entries, *library, m_context),
                         [this, name](const ListInsertion &stored) {
                             const std::vector<FriendBook *> &created = stored.createdFriendBooks();
                             showDropStatus(QStringLiteral("Added ") + QString::number(qsizetype(created.size())) +
                                            QStringLiteral(" books to ") + name +
                                            QStringLiteral("'s library. Covers will fill in shortly."));
                             LibraryImportService::fetchFriendBookCovers(created);
                         });
            return;
        }
    }

    // A new friend, or a chosen library that has gone in the meantime.
    const QString name = TextUtils::trimmedWhitespaceAndNewlines(m_dropImportFriendName);
    if (name.isEmpty())
        return;
    // As createFriendLibrary does it, with the books stored in slices between its first and last step.
    FriendLibrary *library = LibraryImportService::replaceFriendLibrary(name, m_dropImportFriendEmail, m_context);
    const QString fileName = import.fileName;
    startStoring(ListInsertion::intoFriendLibrary(import.entries, *library, m_context),
                 [this, library, name, fileName](const ListInsertion &stored) {
                     const bool addedToPeople =
                         LibraryImportService::addFriendToPeople(library->name(), library->email(), m_context);
                     const std::vector<FriendBook *> &created = stored.createdFriendBooks();
                     // Joined by hand rather than with arg(): names and file names may contain '%'.
                     // The books stored: a line repeated in the file is kept once.
                     QString message = QStringLiteral("Imported ") + name + QStringLiteral("'s library — ") +
                                       QString::number(qsizetype(created.size())) + QStringLiteral(" books from “") +
                                       fileName + QStringLiteral("”. Covers will fill in shortly.");
                     if (addedToPeople)
                         message += QStringLiteral(" Added ") + name + QStringLiteral(" to People.");
                     showDropStatus(message);
                     LibraryImportService::fetchFriendBookCovers(created);
                 });
}

void BookListDropImport::startStoring(LibraryImportService::ListInsertion insertion, Stored stored)
{
    m_storing.emplace(std::move(insertion));
    m_whenStored = std::move(stored);
    storeSlice();
}

void BookListDropImport::storeSlice()
{
    // Short enough for the window to repaint between slices, long enough that a list of thousands is in soon.
    constexpr qint64 sliceMilliseconds = 40;
    // Units between looks at the clock: a few hundred microseconds of work.
    constexpr size_t unitsPerLook = 64;
    QElapsedTimer slice;
    slice.start();
    bool finished = false;
    if (m_unitsPerSliceForTesting > 0) {
        finished = m_storing->step(m_unitsPerSliceForTesting);
    } else {
        do
            finished = m_storing->step(unitsPerLook);
        while (!finished && slice.elapsed() < sliceMilliseconds);
    }
    if (!finished) {
        emit changed();
        m_nextSlice.start();
        return;
    }
    const LibraryImportService::ListInsertion insertion = std::move(*m_storing);
    m_storing.reset();
    const Stored whenStored = std::exchange(m_whenStored, {});
    whenStored(insertion);
    setPendingDroppedImport(std::nullopt);
}

std::optional<BookListDropImport::Progress> BookListDropImport::storingProgress() const
{
    if (!m_storing)
        return std::nullopt;
    return Progress{m_storing->done(), m_storing->total()};
}

void BookListDropImport::cancel()
{
    if (!m_storing)
        setPendingDroppedImport(std::nullopt);
}

void BookListDropImport::showDropStatus(const QString &message)
{
    m_dropImportStatus = message;
    emit changed();
    // Tied to this object, so a screen that has gone away hears nothing.
    QTimer::singleShot(m_statusDuration, this, [this, message] {
        if (m_dropImportStatus != message)
            return;
        m_dropImportStatus.reset();
        emit changed();
    });
}

void BookListDropImport::setDropImportDestination(ImportDestination destination)
{
    if (m_dropImportDestination == destination)
        return;
    m_dropImportDestination = destination;
    emit changed();
}

void BookListDropImport::setDropImportFriendID(std::optional<QUuid> id)
{
    if (m_dropImportFriendID == id)
        return;
    m_dropImportFriendID = id;
    emit changed();
}

void BookListDropImport::setDropImportFriendName(const QString &name)
{
    if (m_dropImportFriendName == name)
        return;
    m_dropImportFriendName = name;
    emit changed();
}

void BookListDropImport::setDropImportFriendEmail(const QString &email)
{
    if (m_dropImportFriendEmail == email)
        return;
    m_dropImportFriendEmail = email;
    emit changed();
}

std::vector<FriendLibrary *> BookListDropImport::friendLibraries() const
{
    return m_context.fetch<FriendLibrary>({{},
                                           [](const FriendLibrary &a, const FriendLibrary &b) {
                                               return TextUtils::localizedCaseInsensitiveCompare(a.name(), b.name()) <
                                                      0;
                                           },
                                           {}});
}

bool BookListDropImport::canFinalize() const
{
    if (!m_pendingDroppedImport || m_storing)
        return false;
    return m_dropImportDestination != ImportDestination::Friend || m_dropImportFriendID ||
           !TextUtils::trimmedWhitespaceAndNewlines(m_dropImportFriendName).isEmpty();
}

QString BookListDropImport::headerText(const DroppedBookListImport &import)
{
    return QStringLiteral("Found ") + TextUtils::counted(qsizetype(import.entries.size()), QStringLiteral("book")) +
           QStringLiteral(" in “") + import.fileName + QStringLiteral("”.");
}

QString BookListDropImport::addButtonText(const DroppedBookListImport &import)
{
    return QStringLiteral("Add ") + TextUtils::counted(qsizetype(import.entries.size()), QStringLiteral("Book"));
}

void BookListDropImport::setPendingDroppedImport(std::optional<DroppedBookListImport> import)
{
    if (!import && !m_pendingDroppedImport)
        return;
    m_pendingDroppedImport = std::move(import);
    emit changed();
    emit pendingImportChanged();
}

void BookListDropImport::setDropImportError(std::optional<QString> error)
{
    if (m_dropImportError == error)
        return;
    m_dropImportError = std::move(error);
    emit changed();
}

} // namespace tomekeeper
