/*
 * Shows one wishlist book in a sheet and writes each edit to it at once, so there is no save step.
 * The constructor fills the widgets from the book it is given; from then on every handler asks
 * m_target for the book and skips its change when that returns null. The folder menu is rebuilt
 * each time it opens. Removal and creating a folder are left to whoever listens to the signals,
 * which are emitted after the sheet has closed.
 */
#include "views/wishlist/wishlistdetailsheet.h"

#include "models/book.h"
#include "models/textutils.h"
#include "views/common/coverthumbnail.h"
#include "views/common/inlinetextfield.h"
#include "views/common/subtlebutton.h"
#include "views/common/symbols.h"
#include "views/common/textlabel.h"
#include "views/common/theme.h"
#include "views/wishlist/wishlistfolders.h"
#include "views/wishlist/wishlistrules.h"

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tomekeeper {

// The sheet keeps no reference to book itself, only target and folders. The folders must outlive
// the sheet, and target must hold a callable, since calling an empty std::function throws.
WishlistDetailSheet::WishlistDetailSheet(const Book &book, std::function<Book *()> target, CoverImageCache &covers,
                                         WishlistFolders &folders, QWidget *parent)
    : QDialog(parent)
    , m_target(std::move(target))
    , m_folders(folders)
{
    setObjectName(QStringLiteral("wishlistDetailSheet"));
    // The sheet deletes itself once closed, so it has to be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(book.title());
    setFixedWidth(340);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(26, 26, 26, 26);
    layout->setSpacing(16);
    auto *cover = new CoverThumbnail(covers, book.coverImageData(), 96, 142, this);
    layout->addWidget(cover, 0, Qt::AlignHCenter);

    // Builds a field whose object name comes from its label: "Title" gives detailTitleField.
    auto field = [this](const QString &name, const QString &text) {
        QLineEdit *edit = InlineTextField::make(name, text, this);
        edit->setObjectName(QStringLiteral("detail%1Field").arg(name));
        return edit;
    };
    auto *fields = new QVBoxLayout;
    fields->setSpacing(4);
    QLineEdit *title = field(QStringLiteral("Title"), book.title());
    title->setFont(Theme::font(Theme::TextStyle::Title3, QFont::DemiBold));
    QLineEdit *author = field(QStringLiteral("Author"), book.author().value_or(QString()));
    // Without a frame an empty field would not show at all.
    author->setPlaceholderText(QStringLiteral("Author"));
    QLineEdit *genre = field(QStringLiteral("Genre"), book.genre().value_or(QString()));
    genre->setPlaceholderText(QStringLiteral("Genre"));
    for (QLineEdit *secondary : {author, genre})
        TextLabel::setTone(secondary, TextLabel::Tone::Secondary);
    fields->addWidget(title);
    fields->addWidget(author);
    fields->addWidget(genre);
    layout->addLayout(fields);
    // textEdited reports typing but not setText, so filling a field from code never writes back to
    // the book. The title is stored exactly as typed, while author and genre are optional and pass
    // through absentIfEmpty first.
    connect(title, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (Book *t = m_target())
            t->setTitle(text);
    });
    connect(author, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (Book *t = m_target())
            t->setAuthor(TextUtils::absentIfEmpty(text));
    });
    connect(genre, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (Book *t = m_target())
            t->setGenre(TextUtils::absentIfEmpty(text));
    });

    m_folderButton = new QToolButton(this);
    m_folderButton->setObjectName(QStringLiteral("detailFolderMenu"));
    m_folderButton->setAutoRaise(true);
    // A press opens the menu directly; the button has no action of its own.
    m_folderButton->setPopupMode(QToolButton::InstantPopup);
    m_folderButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_folderButton->setIcon(Symbols::icon(QStringLiteral("folder")));
    m_folderButton->setText(WishlistRules::folderMenuLabel(book));
    m_folderButton->setAccessibleName(QStringLiteral("Folder"));
    // setMenu does not take ownership, so the menu is given the button as its parent to be deleted
    // with it.
    m_folderMenu = new QMenu(m_folderButton);
    // Filling the menu just before it shows lets it pick up folders and book changes made since
    // the last time.
    connect(m_folderMenu, &QMenu::aboutToShow, this, &WishlistDetailSheet::fillFolderMenu);
    m_folderButton->setMenu(m_folderMenu);
    layout->addWidget(m_folderButton, 0, Qt::AlignHCenter);

    auto *buttons = new QVBoxLayout;
    buttons->setSpacing(8);
    buttons->setContentsMargins(0, 2, 0, 0);
    auto *gotIt = new SubtleButton(QStringLiteral("Got It — Add to Library"),
                                   SubtleButtonStyle{Theme::emerald(), false, true}, this);
    gotIt->setObjectName(QStringLiteral("detailGotItButton"));
    gotIt->setAccessibleName(gotIt->text());
    auto *remove =
        new SubtleButton(QStringLiteral("Remove from Wishlist"), SubtleButtonStyle{Theme::ruby(), false, true}, this);
    remove->setObjectName(QStringLiteral("detailRemoveButton"));
    remove->setAccessibleName(remove->text());
    remove->setDestructive(true);
    for (SubtleButton *button : {gotIt, remove}) {
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);
    auto *closeButton = new QPushButton(QStringLiteral("Close"), this);
    closeButton->setObjectName(QStringLiteral("detailCloseButton"));
    closeButton->setFlat(true);
    TextLabel::setTone(closeButton, TextLabel::Tone::Secondary);
    layout->addWidget(closeButton, 0, Qt::AlignHCenter);

    // Every edit is kept as typed, so Return in a field only ends the editing: no button is the default.
    for (QPushButton *button : {static_cast<QPushButton *>(gotIt), static_cast<QPushButton *>(remove), closeButton})
        button->setAutoDefault(false);

    // The sheet closes even when the book is already gone.
    connect(gotIt, &QPushButton::clicked, this, [this] {
        if (Book *t = m_target())
            WishlistRules::gotIt(*t);
        close();
    });
    connect(remove, &QPushButton::clicked, this, [this] {
        // close() only schedules the deletion for a later pass of the event loop, so the signal
        // can still be emitted from this object. Closing first means the sheet is out of the way
        // when a listener reacts.
        close();
        emit removeRequested();
    });
    connect(closeButton, &QPushButton::clicked, this, &QDialog::close);
}

void WishlistDetailSheet::fillFolderMenu()
{
    // Deletes the menu's old actions along with their connections, so repeated openings do not
    // pile up entries.
    m_folderMenu->clear();
    Book *current = m_target();
    // Without a book there is nothing to file, and the menu stays empty.
    if (!current)
        return;
    const QStringList folders = m_folders.folders();
    // The folder name is captured by value because the action fires after this list has gone. The
    // book is looked up again at that moment instead of capturing current, which may no longer be
    // valid.
    for (const QString &folder : folders)
        connect(m_folderMenu->addAction(folder), &QAction::triggered, this, [this, folder] {
            if (Book *t = m_target()) {
                t->setWishlistFolder(folder);
                showFolder();
            }
        });
    // With no folders the separator would stand above the first entry, so it is left out.
    if (!folders.isEmpty())
        m_folderMenu->addSeparator();
    // Closes before emitting, in the same order as the removal button.
    connect(m_folderMenu->addAction(QStringLiteral("New Folder...")), &QAction::triggered, this, [this] {
        close();
        emit newFolderRequested();
    });
    // Offered only while the book is in a folder; choosing it stores no folder at all, not an
    // empty name.
    if (current->wishlistFolder())
        connect(m_folderMenu->addAction(QStringLiteral("Remove from Folder")), &QAction::triggered, this, [this] {
            if (Book *t = m_target()) {
                t->setWishlistFolder(std::nullopt);
                showFolder();
            }
        });
}

// Takes the text from the book through the same function as the constructor, so both follow one
// wording. If the book is gone, the old label stays.
void WishlistDetailSheet::showFolder()
{
    if (Book *t = m_target())
        m_folderButton->setText(WishlistRules::folderMenuLabel(*t));
}

} // namespace tomekeeper
