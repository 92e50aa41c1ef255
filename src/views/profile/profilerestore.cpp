// Backups & Restore and Tidy Up on the cloud profile screen: one panel for a backup or a book list, the
// confirmed restore through the recovery-copy pipeline, the book-list import, the detail pass and merging
// duplicate books.
#include "models/book.h"
#include "platform/desktop/filemanager.h"
#include "services/backup/backupservice.h"
#include "services/imports/booklistfile.h"
#include "services/imports/libraryimportservice.h"
#include "services/imports/libraryshareservice.h"
#include "services/imports/parsedbookentry.h"
#include "store/modelcontext.h"
#include "views/common/busyindicator.h"
#include "views/common/destructivequestion.h"
#include "views/common/filepanels.h"
#include "views/common/subtlebutton.h"
#include "views/common/theme.h"
#include "views/profile/backupprogress.h"
#include "views/profile/duplicatebookmerge.h"
#include "views/profile/profilesections.h"
#include "views/profile/profileview.h"
#include "views/profile/recentlydeletedview.h"
#include "views/window/welcomeview.h"

#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tomekeeper {

namespace {

// Shown for a .json file from which no backup could be read, whatever the reason.
QString notABackup()
{
    return QStringLiteral("That doesn't look like a Quillory backup file.");
}

// The patterns list upper-case endings beside the lower-case ones because name matching can be
// case-sensitive. chooseFile() lowers the suffix itself, so both spellings then take the same
// path.
QString defaultOpenPanel(QWidget *parent)
{
    return FilePanels::open(
        parent,
        QStringLiteral("Choose a daily backup (.json), a Quillory library file (.txt), or a Word/Excel book list."),
        QStringLiteral("Backups and book lists (*.json *.JSON *.txt *.TXT *.text *.md *.docx *.DOCX *.xlsx *.XLSX)"),
        // The daily backups' folder; not created here.
        BackupService::backupsFolderPath());
}

// Starts with a space because it is appended to a finished sentence. With 12 entries in the file
// and 9 books added, `skipped` is 3 and the sentence appears; at zero or below nothing is added.
QString skippedSentence(qsizetype skipped)
{
    if (skipped <= 0)
        return QString();
    return QStringLiteral(" %1 were already in your library and were skipped.").arg(skipped);
}

} // namespace

// Creates the button, spinner and two status lines that setRestoring() and setRestoreMessages()
// use without null checks, so it must run before either of them. It also installs the default file
// panel, replacing one set earlier.
QWidget *ProfileView::buildBackups(QWidget *parent)
{
    m_openPanel = defaultOpenPanel;
    auto *box = profileSection(QStringLiteral("Backups & Restore"), parent);
    auto *layout = profileColumn(box);
    // QMargins takes left, top, right, bottom, so this adds 4 above and 4 below to the column's
    // own margins and leaves the sides alone.
    layout->setContentsMargins(layout->contentsMargins() + QMargins(0, 4, 0, 4));
    layout->addWidget(
        profileHelpText(QStringLiteral("Every day, the first time you open the app, your whole library (books, people, "
                                       "loans) is automatically backed up. The last 30 days are kept."),
                        box));
    auto *row = new QHBoxLayout;
    m_restoreButton = profileButton(QStringLiteral("Restore from Backup..."), "restoreFromBackupButton",
                                    Theme::sapphire(), false, box);
    // Shares the row with the restore button. Exactly one of the two is meant to show at a time,
    // and setRestoring() swaps them.
    m_restoring = new BusyIndicator(16, box);
    m_restoring->setAccessibleName(QStringLiteral("Restoring"));
    m_restoring->setVisible(false);
    auto *reveal =
        profileButton(QStringLiteral("Show Backups Folder"), "showBackupsFolderButton", Theme::sapphire(), false, box);
    row->addWidget(m_restoreButton);
    row->addWidget(m_restoring);
    row->addWidget(reveal);
    row->addStretch(1);
    layout->addLayout(row);
    connect(m_restoreButton, &QPushButton::clicked, this, &ProfileView::chooseRestoreFile);
    // The folder is not created here; the first daily backup makes it.
    connect(reveal, &QPushButton::clicked, this, [] { FileManager::reveal(BackupService::backupsFolderPath()); });
    layout->addWidget(profileHelpText(
        QStringLiteral("Restores everything from a daily backup (.json). You can also open a book list here to load "
                       "its books into your own library \u2014 a shared Quillory file (.txt), a Word document, or an "
                       "Excel spreadsheet."),
        box));
    m_restoreStatusLine = profileStatusLine("restoreStatusLine", false, box);
    m_restoreErrorLine = profileStatusLine("restoreErrorLine", true, box);
    layout->addWidget(m_restoreStatusLine);
    layout->addWidget(m_restoreErrorLine);
    return box;
}

// Creates m_mergeStatusLine, which mergeDuplicates() writes to, so the section has to be built
// before a merge is run.
QWidget *ProfileView::buildTidyUp(QWidget *parent)
{
    auto *box = profileSection(QStringLiteral("Tidy Up"), parent);
    auto *layout = profileColumn(box);
    layout->setContentsMargins(layout->contentsMargins() + QMargins(0, 4, 0, 4));
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    auto *merge =
        profileButton(QStringLiteral("Merge Duplicate Books"), "mergeDuplicatesButton", Theme::sapphire(), false, box);
    auto *trash =
        profileButton(QStringLiteral("Recently Deleted"), "recentlyDeletedButton", Theme::violet(), false, box);
    trash->setSymbol(QStringLiteral("trash"));
    row->addWidget(merge);
    row->addWidget(trash);
    row->addStretch(1);
    layout->addLayout(row);
    connect(merge, &QPushButton::clicked, this, &ProfileView::mergeDuplicates);
    connect(trash, &QPushButton::clicked, this, &ProfileView::showRecentlyDeleted);
    layout->addWidget(profileHelpText(
        QStringLiteral("Finds books listed more than once (same title and author, even with slightly different "
                       "punctuation) and merges each into a single entry, keeping covers and lending history."),
        box));
    m_mergeStatusLine = profileStatusLine("mergeStatusLine", false, box);
    layout->addWidget(m_mergeStatusLine);
    return box;
}

// Sets both lines together, and std::nullopt clears one. To keep a line, callers pass its current
// member back in; that works because the parameters are copies, made before the members are
// assigned.
void ProfileView::setRestoreMessages(std::optional<QString> status, std::optional<QString> error)
{
    m_restoreStatus = std::move(status);
    m_restoreError = std::move(error);
    showProfileLine(m_restoreStatusLine, m_restoreStatus);
    showProfileLine(m_restoreErrorLine, m_restoreError);
}

// Hiding the button while work is under way also stops the user from starting a second restore
// with it. Each path that turns this on must reach a matching call with false, here either a
// failed restore or the end of fetchDetails().
void ProfileView::setRestoring(bool restoring)
{
    m_isRestoring = restoring;
    m_restoreButton->setVisible(!restoring);
    m_restoring->setVisible(restoring);
}

void ProfileView::chooseRestoreFile()
{
    // Calling an empty std::function throws, so an unset panel is treated like a cancelled one.
    const QString path = m_openPanel ? m_openPanel(this) : QString();
    if (path.isEmpty())
        return;
    chooseFile(path);
}

void ProfileView::chooseFile(const QString &path)
{
    // Clears both lines left by the previous file, so that the messages passed along later in this
    // run belong to this file alone.
    setRestoreMessages(std::nullopt, std::nullopt);
    // Only the ending decides the route, and its case does not matter: "daily.JSON" is read as a
    // backup, while "books.txt" or a name without an ending goes to the book-list import.
    if (QFileInfo(path).suffix().toLower() != QLatin1String("json"))
        return importBookList(path);
    BackupProgress::readBackup(this, path, [this](BackupActions::Chosen chosen) {
        if (!chosen.backup)
            return setRestoreMessages(std::nullopt, notABackup());
        m_pendingBackup = std::move(chosen.backup);
        confirmRestore();
    });
}

// Needs m_pendingBackup set beforehand. A question left over from an earlier choice is scheduled
// for deletion, so m_confirmation refers to the newest one.
void ProfileView::confirmRestore()
{
    if (m_confirmation)
        m_confirmation->deleteLater();
    const QString title = QStringLiteral("Replace your current library?");
    // Return never replaces the library.
    const DestructiveQuestion ask = DestructiveQuestion::make(
        this, QStringLiteral("restoreConfirmation"), title,
        QStringLiteral("Restoring a backup replaces everything currently in the app \u2014 books, people, and loans "
                       "\u2014 with the backup's contents."),
        QStringLiteral("Replace with Backup"), QStringLiteral("replaceWithBackupButton"));
    QMessageBox *box = ask.box;
    QPushButton *replace = ask.action;
    m_confirmation = box;
    connect(box, &QMessageBox::finished, this, [this, box, replace] {
        // Runs the restore only when the replace button closed the box. The reset below covers all
        // other ways out, and is a no-op after a restore because runPendingRestore() has emptied
        // the optional.
        if (box->clickedButton() == replace)
            runPendingRestore();
        m_pendingBackup.reset();
    });
    box->open();
}

// Takes the backup out of m_pendingBackup before starting, so one confirmation starts at most one
// restore. Without a pending backup it returns with the button still showing.
void ProfileView::runPendingRestore()
{
    if (!m_pendingBackup)
        return;
    const BackupActions::ChosenBackup backup = std::move(*m_pendingBackup);
    m_pendingBackup.reset();
    setRestoring(true);
    // The recovery copy comes first and the result is saved; a failure leaves the library as it was saved.
    const BackupData::Summary summary = backup.summary;
    BackupProgress::restore(
        this, backup, m_environment.context, m_environment.reminders, [this, summary](const QString &outcome) {
            // The outcome arrives as text only, so success is recognised by comparing it with
            // restoredMessage(); any other text is treated as the reason for a failure. The
            // spinner stops here in that case, because no detail pass follows.
            if (outcome != BackupActions::restoredMessage()) {
                setRestoring(false);
                return setRestoreMessages(m_restoreStatus, QStringLiteral("The restore failed: ") + outcome);
            }
            setRestoreMessages(QStringLiteral("Backup restored: %1 books, %2 people. Covers are filling in now.")
                                   .arg(summary.books)
                                   .arg(summary.people),
                               m_restoreError);
            // The books are fetched anew because the restore has replaced the library's contents.
            // If the fetch fails, the pass gets an empty list. The spinner keeps running until
            // that pass reports its end.
            fetchDetails(m_environment.context.tryFetch<Book>().value_or(std::vector<Book *>{}));
        });
}

// The file yields one of three things: an error, a shared library, or a plain list of entries. The
// first is handled before the spinner starts, so an unreadable file leaves the button in place;
// both others end in fetchDetails(), which stops it.
void ProfileView::importBookList(const QString &path)
{
    ModelContext &context = m_environment.context;
    const BookListFile::Contents contents = BookListFile::read(path);
    if (const auto *error = std::get_if<DocumentImportError>(&contents))
        return setRestoreMessages(m_restoreStatus, documentImportErrorMessage(*error));
    setRestoring(true);
    if (const auto *parsed = std::get_if<LibraryShareService::ParsedLibrary>(&contents)) {
        const std::vector<ParsedBookEntry> entries = parsed->bookEntries();
        // Counts the lines marked unavailable over the whole file, including books that the import
        // then skips as already owned.
        const auto lentOut = std::ranges::count_if(parsed->books, [](const auto &line) { return !line.available; });
        const std::vector<Book *> added = LibraryImportService::importIntoOwnLibrary(entries, context);
        const qsizetype count = qsizetype(added.size());
        // The added books are subtracted from the entries read: 20 entries with 17 added report 17
        // imported and 3 skipped. The sizes are converted to signed numbers first, so the
        // subtraction cannot wrap round.
        QString status = QStringLiteral("Imported %1 books. Covers and genres are filling in now.").arg(count) +
                         skippedSentence(qsizetype(entries.size()) - count);
        if (lentOut != 0)
            status += QStringLiteral(" %1 were marked lent out in that file \u2014 lend them to the right people "
                                     "in the app so they're tracked again.")
                          .arg(lentOut);
        setRestoreMessages(status, m_restoreError);
        return fetchDetails(added);
    }
    // The two other kinds have returned by now, so this std::get finds the list; a further kind
    // added to Contents would need its own branch above, or this call would throw.
    const auto &entries = std::get<std::vector<ParsedBookEntry>>(contents);
    const std::vector<Book *> added = LibraryImportService::importIntoOwnLibrary(entries, context);
    // Counts the books added, so a list of books already owned never claims an import.
    const qsizetype count = qsizetype(added.size());
    // The count is filled in before the file name, so a name that itself contains "%1" or "%2" is
    // shown as it is and not taken for a placeholder.
    setRestoreMessages(QStringLiteral("Imported %1 books from \u201c%2\u201d. Covers and genres are filling in now.")
                               .arg(count)
                               .arg(QFileInfo(path).fileName()) +
                           skippedSentence(qsizetype(entries.size()) - count),
                       m_restoreError);
    fetchDetails(added);
}

// The common last step of a restore and both imports. Callers set the status line first, because
// the closing words are appended to it.
void ProfileView::fetchDetails(const std::vector<Book *> &books)
{
    // The pass skips books deleted meanwhile (a merge, say); its end is taken only while the screen exists.
    QPointer<ProfileView> self(this);
    LibraryImportService::fetchOwnBookDetails(books, [self] {
        if (!self)
            return;
        self->setRestoring(false);
        // Turns "... are filling in now." into "... are filling in now. All done." and leaves the
        // error line as it was.
        self->setRestoreMessages(self->m_restoreStatus.value_or(QString()) + QStringLiteral(" All done."),
                                 self->m_restoreError);
    });
}

// The merge finishes before the status text is made, and each run replaces the previous run's
// result.
void ProfileView::mergeDuplicates()
{
    m_mergeStatus = DuplicateBookMerge::statusText(DuplicateBookMerge::mergeDuplicates(m_environment.context));
    showProfileLine(m_mergeStatusLine, m_mergeStatus);
}

void ProfileView::showRecentlyDeleted()
{
    openRecentlyDeletedSheet(m_environment, this);
}

void ProfileView::showWalkthrough()
{
    openWalkthroughSheet(m_environment.preferences, this);
}

// The sheet is window-modal and open() returns at once, so it must live on the heap;
// WA_DeleteOnClose frees it when it is closed.
void openRecentlyDeletedSheet(const ViewEnvironment &environment, QWidget *parent)
{
    auto *sheet = new RecentlyDeletedView(environment, parent);
    sheet->setObjectName(QStringLiteral("recentlyDeletedSheet"));
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

// Follows the same ownership as the sheet above. It opens whenever it is called and checks no
// setting first.
void openWalkthroughSheet(Preferences &preferences, QWidget *parent)
{
    auto *sheet = new WelcomeView(preferences, parent);
    sheet->setObjectName(QStringLiteral("walkthroughSheet"));
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

} // namespace tomekeeper
