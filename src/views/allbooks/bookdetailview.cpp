/*
 * Shows one book for editing and offers to lend, return or delete it. Edits go from the widgets
 * straight to the book's setters. The context's changed signal leads through followChanges to
 * refresh, which writes the book back into the widgets and rebuilds the status and history boxes.
 * That write-back must not count as user input, which the textEdited signals and the m_refreshing
 * flag take care of. The view holds a reference to the book, and its refreshing methods stop early
 * once the book is deleted.
 */
#include "views/allbooks/bookdetailview.h"

#include "models/book.h"
#include "models/borrower.h"
#include "models/loan.h"
#include "models/textutils.h"
#include "services/imports/coverimagefile.h"
#include "services/lending/lendingactions.h"
#include "store/changeset.h"
#include "store/modelcontext.h"
#include "views/allbooks/bookdetailrules.h"
#include "views/common/coverthumbnail.h"
#include "views/common/destructivequestion.h"
#include "views/common/filepanels.h"
#include "views/common/loanreturn.h"
#include "views/common/menubutton.h"
#include "views/common/navigationstack.h"
#include "views/common/stainedglassbackground.h"
#include "views/common/subtlebutton.h"
#include "views/common/symbols.h"
#include "views/common/textlabel.h"
#include "views/common/theme.h"
#include "views/common/undobanner.h"
#include "views/lentout/checkoutsheet.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QScrollArea>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace tomekeeper {

namespace {

// Empties a layout and the layouts nested in it. Widgets go through deleteLater because a rebuild
// can start from a button in the same layout: Mark as Returned leads to rebuildStatus while its
// clicked signal is still being delivered, and deleting the button at once would destroy the
// sender.
void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        else if (QLayout *child = item->layout())
            clearLayout(child);
        // takeAt hands the item over to the caller. For a nested layout the item is the layout
        // itself, so this frees it too; for a widget it frees only the wrapper.
        delete item;
    }
}

// Leaves the field alone when the text is the same, because setText moves the cursor to the end
// and clears the field's undo history, which would disturb someone typing while refresh runs.
void setTextKeepingCursor(QLineEdit *field, const QString &text)
{
    if (field->text() == text)
        return;
    const int cursor = field->cursorPosition();
    field->setText(text);
    // The old position is cut to the new length: a cursor at 8 lands at 5 when the new text has 5
    // characters.
    field->setCursorPosition(std::min(cursor, int(text.size())));
}

} // namespace

BookDetailView::BookDetailView(const ViewEnvironment &environment, Book &book, QWidget *parent)
    : QWidget(parent)
    , m_environment(environment)
    , m_book(book)
    , m_banner(new UndoBanner(undoLifetime, this))
{
    setObjectName(QStringLiteral("bookDetailView"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("bookDetailScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto *content = new QWidget(scroll);
    auto *form = new QVBoxLayout(content);
    form->setContentsMargins(20, 16, 20, 20);
    form->setSpacing(14);
    scroll->setWidget(content);
    StainedGlassBackground::clearScrollBackground(scroll);

    form->addWidget(buildCoverSection());
    form->addWidget(buildBookSection());

    auto *statusBox = new QGroupBox(QStringLiteral("Status"), content);
    statusBox->setObjectName(QStringLiteral("bookStatusSection"));
    m_status = new QVBoxLayout(statusBox);
    form->addWidget(statusBox);

    auto *history = new QGroupBox(QStringLiteral("Borrowing History"), content);
    history->setObjectName(QStringLiteral("bookHistorySection"));
    m_history = new QVBoxLayout(history);
    m_historySection = history;
    form->addWidget(history);

    auto *deleteButton =
        new SubtleButton(QStringLiteral("Delete This Book..."), SubtleButtonStyle{Theme::ruby()}, content);
    deleteButton->setDestructive(true);
    deleteButton->setObjectName(QStringLiteral("deleteBookButton"));
    deleteButton->setAccessibleName(QStringLiteral("Delete This Book..."));
    connect(deleteButton, &QPushButton::clicked, this, &BookDetailView::confirmDelete);
    auto *deleteRow = new QHBoxLayout;
    deleteRow->addWidget(deleteButton);
    deleteRow->addStretch();
    form->addLayout(deleteRow);
    form->addStretch();

    connect(&environment.context, &ModelContext::changed, this, &BookDetailView::followChanges);
    // Only the status box depends on the banner, so its changes do not need a full refresh.
    connect(m_banner, &UndoBanner::changed, this, &BookDetailView::rebuildStatus);
    // Comes last because it fills widgets that the code above creates.
    refresh();
}

BookDetailView::~BookDetailView() = default;

QMessageBox *BookDetailView::confirmation() const
{
    return m_confirmation;
}

QWidget *BookDetailView::buildCoverSection()
{
    auto *section = new QWidget(this);
    section->setObjectName(QStringLiteral("bookCoverSection"));
    auto *row = new QHBoxLayout(section);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    // Starts without an image; the first refresh hands over the book's cover.
    m_cover = new CoverThumbnail(m_environment.covers, std::nullopt, 60, 88, section);
    m_cover->setObjectName(QStringLiteral("bookCover"));
    m_cover->setAccessibleName(QStringLiteral("Cover"));
    row->addWidget(m_cover, 0, Qt::AlignVCenter);
    auto *column = new QVBoxLayout;
    column->setSpacing(6);
    m_removeCover = new SubtleButton(QStringLiteral("Remove Cover"), SubtleButtonStyle{Theme::ruby()}, section);
    m_removeCover->setObjectName(QStringLiteral("removeCoverButton"));
    m_removeCover->setAccessibleName(QStringLiteral("Remove Cover"));
    connect(m_removeCover, &QPushButton::clicked, this, &BookDetailView::removeCover);
    auto *choose =
        new SubtleButton(QStringLiteral("Choose Your Own Cover…"), SubtleButtonStyle{Theme::violet()}, section);
    choose->setSymbol(QStringLiteral("photo.on.rectangle"));
    m_chooseCover = choose;
    m_chooseCover->setObjectName(QStringLiteral("chooseCoverButton"));
    m_chooseCover->setAccessibleName(QStringLiteral("Choose Your Own Cover…"));
    m_chooseCover->setToolTip(QStringLiteral("Choose an image from your computer to use as this book's cover"));
    connect(m_chooseCover, &QPushButton::clicked, this, &BookDetailView::chooseCustomCover);
    // Stays empty here, since refresh sets both its text and its visibility from
    // m_customCoverError.
    m_coverError = TextLabel::wrapping(QString(), Theme::TextStyle::Caption, TextLabel::Tone::Secondary, section);
    m_coverError->setObjectName(QStringLiteral("coverErrorLabel"));
    for (QWidget *widget : {static_cast<QWidget *>(m_removeCover), static_cast<QWidget *>(m_chooseCover),
                            static_cast<QWidget *>(m_coverError)})
        column->addWidget(widget, 0, Qt::AlignLeft);
    row->addLayout(column);
    row->addStretch();
    return section;
}

// Builds the editable fields and ties each to a setter of the book. The text fields listen to
// textEdited, which Qt emits for the user's edits but not for setText, so refresh can fill them
// without writing the values back. There is no apply step: a keystroke changes the book in memory.
QWidget *BookDetailView::buildBookSection()
{
    auto *box = new QGroupBox(QStringLiteral("Book"), this);
    box->setObjectName(QStringLiteral("bookFieldsSection"));
    auto *form = new QFormLayout(box);
    const auto field = [&](const QString &label, const QString &name, const QString &prompt) {
        auto *edit = new QLineEdit(box);
        edit->setObjectName(name);
        edit->setAccessibleName(label);
        edit->setPlaceholderText(prompt);
        auto *caption = new QLabel(label, box);
        caption->setBuddy(edit);
        form->addRow(caption, edit);
        return edit;
    };
    m_title = field(QStringLiteral("Title"), QStringLiteral("titleField"), QString());
    // The title goes in as typed, even when empty, whereas the author, genre, tags and notes go
    // through setOptional.
    connect(m_title, &QLineEdit::textEdited, this, [this](const QString &text) { m_book.setTitle(text); });
    m_author = field(QStringLiteral("Author"), QStringLiteral("authorField"), QString());
    connect(m_author, &QLineEdit::textEdited, this,
            [this](const QString &text) { setOptional(&Book::setAuthor, text); });
    m_genre = field(QStringLiteral("Genre"), QStringLiteral("genreField"),
                    QStringLiteral("e.g. Theology, Fiction, Devotional"));
    connect(m_genre, &QLineEdit::textEdited, this, [this](const QString &text) { setOptional(&Book::setGenre, text); });

    // The location field and its menu of common places.
    m_location = new QLineEdit(box);
    m_location->setObjectName(QStringLiteral("locationField"));
    m_location->setAccessibleName(QStringLiteral("Location"));
    m_location->setPlaceholderText(QStringLiteral("e.g. Bookshelf, E-book, Storage box"));
    connect(m_location, &QLineEdit::textEdited, this, [this](const QString &text) { m_book.setLocation(text); });
    // Shows the stored (trimmed) value once editing ends.
    connect(m_location, &QLineEdit::editingFinished, this, &BookDetailView::refresh);
    m_locationMenu = new QToolButton(box);
    m_locationMenu->setObjectName(QStringLiteral("locationMenuButton"));
    m_locationMenu->setAccessibleName(QStringLiteral("Pick a common location"));
    m_locationMenu->setToolTip(QStringLiteral("Pick a common location"));
    m_locationMenu->setIcon(Symbols::icon(QStringLiteral("chevron.up.chevron.down")));
    m_locationMenu->setAutoRaise(true);
    auto *menu = new QMenu(m_locationMenu);
    menu->setObjectName(QStringLiteral("locationMenu"));
    // The menu is filled anew each time it opens, because Clear Location belongs in it only while
    // the book has a location at that moment.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        // Also deletes the actions of the previous opening, and their connections with them, so
        // entries do not pile up.
        menu->clear();
        for (const QString &place : BookDetailRules::commonLocations())
            connect(menu->addAction(place), &QAction::triggered, this, [this, place] { m_book.setLocation(place); });
        if (m_book.effectiveLocation()) {
            menu->addSeparator();
            // The raw location and the storage location are separate values on the book, so
            // clearing takes both calls.
            connect(menu->addAction(QStringLiteral("Clear Location")), &QAction::triggered, this, [this] {
                m_book.setRawLocation(std::nullopt);
                m_book.setStorageLocation(std::nullopt);
            });
        }
    });
    MenuButton::attach(m_locationMenu, menu);
    auto *locationRow = new QHBoxLayout;
    locationRow->addWidget(m_location, 1);
    locationRow->addWidget(m_locationMenu);
    auto *locationLabel = new QLabel(QStringLiteral("Location"), box);
    locationLabel->setBuddy(m_location);
    form->addRow(locationLabel, locationRow);

    m_tags = field(QStringLiteral("Tags"), QStringLiteral("tagsField"),
                   QStringLiteral("Comma-separated, e.g. reference, ministry"));
    connect(m_tags, &QLineEdit::textEdited, this, [this](const QString &text) { setOptional(&Book::setTags, text); });

    m_copies = new QSpinBox(box);
    m_copies->setObjectName(QStringLiteral("copiesStepper"));
    m_copies->setAccessibleName(QStringLiteral("Copies"));
    m_copies->setPrefix(QStringLiteral("Copies: "));
    m_copies->setSingleStep(1);
    // Unlike textEdited, valueChanged also fires when code moves the box, so the flag is needed.
    // Take a stored quantity of 5 with 2 copies out and a new box at 0: in refresh, setRange(2,
    // 99) raises the box to 2, and without the flag that 2 would overwrite the 5 before setValue
    // reads it.
    connect(m_copies, &QSpinBox::valueChanged, this, [this](int value) {
        if (!m_refreshing)
            m_book.setQuantity(value);
    });
    // In the field column, in line with the fields above, not across the labels; a stepper keeps its size.
    m_copies->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    form->addRow(QString(), m_copies);
    m_shelfLine = TextLabel::wrapping(QString(), Theme::TextStyle::Caption, TextLabel::Tone::Secondary, box);
    m_shelfLine->setObjectName(QStringLiteral("shelfLine"));
    form->addRow(QString(), m_shelfLine);

    m_notes = field(QStringLiteral("Notes"), QStringLiteral("notesField"), QString());
    connect(m_notes, &QLineEdit::textEdited, this, [this](const QString &text) { setOptional(&Book::setNotes, text); });
    return box;
}

// Gives the optional text fields one rule: a field that has been emptied is stored as absent and
// not as an empty string. The setter arrives as a member pointer, so a new optional field only
// needs a Book setter of the same signature.
void BookDetailView::setOptional(void (Book::*setter)(const std::optional<QString> &), const QString &typed)
{
    (m_book.*setter)(TextUtils::absentIfEmpty(typed));
}

// Besides the book itself, any changed loan or borrower causes a refresh, because the status, the
// history and the lower limit of the copies are drawn from those records. The test goes by record
// type, so loans of other books count too, at the cost of a needless rebuild.
void BookDetailView::followChanges(const ChangeSet &changes)
{
    // The view may still exist when the deletion of its book is announced, and a deleted book is
    // not to be read.
    if (m_book.isDeleted())
        return;
    if (changes.affects(&m_book) || changes.touches(Loan::entityDescription()) ||
        changes.touches(Borrower::entityDescription()))
        refresh();
}

// Copies the book into every widget and then rebuilds the two lists. It can be called at any time
// and as often as needed, since it works from the book's present state and skips text and covers
// that have not changed.
void BookDetailView::refresh()
{
    if (m_book.isDeleted())
        return;
    // Raised while the widgets are written and lowered after the copies box is set. An early
    // return added in between would leave it raised, and the copies box would then stop changing
    // the book.
    m_refreshing = true;
    setWindowTitle(m_book.title());
    const std::optional<QByteArray> cover = m_book.coverImageData();
    // Many refreshes come from edits that leave the cover alone, so the thumbnail is given data
    // only when the bytes differ.
    if (m_cover->data() != cover)
        m_cover->setData(cover);
    m_removeCover->setVisible(m_book.hasCoverImageData());
    m_coverError->setText(m_customCoverError.value_or(QString()));
    m_coverError->setVisible(m_customCoverError.has_value());

    setTextKeepingCursor(m_title, m_book.title());
    setTextKeepingCursor(m_author, m_book.author().value_or(QString()));
    setTextKeepingCursor(m_genre, m_book.genre().value_or(QString()));
    // While typing, the field keeps what is typed; the stored value is the trimmed one.
    if (!m_location->hasFocus())
        setTextKeepingCursor(m_location, m_book.effectiveLocation().value_or(QString()));
    setTextKeepingCursor(m_tags, m_book.tags().value_or(QString()));
    setTextKeepingCursor(m_notes, m_book.notes().value_or(QString()));

    const auto [low, high] = BookDetailRules::copiesRange(m_book);
    // The range has to come before the value, because setValue clamps to the range in force. A
    // stored 150 would become 99 in a box that still ended at 99.
    m_copies->setRange(int(low), int(high));
    m_copies->setValue(int(m_book.quantity()));
    const std::optional<QString> shelf = BookDetailRules::shelfLine(m_book);
    m_shelfLine->setText(shelf.value_or(QString()));
    m_shelfLine->setVisible(shelf.has_value());
    m_refreshing = false;

    rebuildStatus();
    rebuildHistory();
}

// Throws away the contents of the status box and builds them again: the undo banner if a return
// can be undone, a block for each loan that is out, then either the lend button or the line saying
// all copies are out. Pointers to widgets in this box must not be kept across a call.
void BookDetailView::rebuildStatus()
{
    if (m_book.isDeleted())
        return;
    clearLayout(m_status);
    QWidget *box = m_status->parentWidget();
    const QFont body = font();

    if (Record *item = m_banner->item()) {
        // The banner hands back a plain Record. This view passes its banner only to LoanReturn,
        // together with a Loan, and the cast relies on that.
        auto *loan = static_cast<Loan *>(item);
        auto *banner = new QWidget(box);
        banner->setObjectName(QStringLiteral("undoBanner"));
        auto *row = new QHBoxLayout(banner);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(TextLabel::withSymbol(QStringLiteral("checkmark.circle.fill"),
                                             BookDetailRules::returnedBannerText(*loan), Theme::emerald(), body,
                                             banner),
                       1);
        auto *undo = new SubtleButton(QStringLiteral("Undo"), SubtleButtonStyle{Theme::sapphire()}, banner);
        undo->setObjectName(QStringLiteral("undoButton"));
        undo->setAccessibleName(QStringLiteral("Undo"));
        // The button holds a bare loan pointer, which has to stay valid until the next rebuild
        // replaces the button. Changes to loans bring that rebuild about through followChanges.
        connect(undo, &QPushButton::clicked, this, [this, loan] { undoReturn(*loan); });
        row->addWidget(undo);
        m_status->addWidget(banner);
    }

    // Several copies can be out at once, so each active loan gets its own block, and its button
    // acts on that loan alone.
    for (Loan *loan : m_book.activeLoans()) {
        auto *block = new QWidget(box);
        block->setObjectName(QStringLiteral("loanBlock"));
        auto *column = new QVBoxLayout(block);
        column->setContentsMargins(0, 2, 0, 2);
        column->setSpacing(6);
        auto *top = new QHBoxLayout;
        top->addWidget(TextLabel::withSymbol(QStringLiteral("person.fill"), BookDetailRules::borrowerName(*loan),
                                             palette().text().color(), body, block),
                       1);
        top->addWidget(TextLabel::wrapping(BookDetailRules::lentLine(*loan), Theme::TextStyle::Caption,
                                           TextLabel::Tone::Secondary, block));
        column->addLayout(top);
        const auto [kind, text] = BookDetailRules::dueLine(*loan);
        // The kind picks the symbol, colour and font, while the wording comes ready from the
        // rules. A kind added to DueKind needs a case here, or its loan would show no due line.
        switch (kind) {
        case BookDetailRules::DueKind::Overdue:
            column->addWidget(
                TextLabel::withSymbol(QStringLiteral("exclamationmark.circle.fill"), text, Theme::systemRed(),
                                      Theme::font(Theme::TextStyle::Subheadline, QFont::DemiBold), block));
            break;
        case BookDetailRules::DueKind::OpenEnded:
            column->addWidget(TextLabel::withSymbol(QStringLiteral("infinity"), text, Theme::secondaryText(palette()),
                                                    Theme::font(Theme::TextStyle::Caption), block));
            break;
        case BookDetailRules::DueKind::Due:
            column->addWidget(
                TextLabel::withSymbol(QStringLiteral("calendar"), text, Theme::secondaryText(palette()), body, block));
            break;
        }
        auto *buttons = new QHBoxLayout;
        auto *returned =
            new SubtleButton(QStringLiteral("Mark as Returned"), SubtleButtonStyle{Theme::emerald(), true}, block);
        returned->setObjectName(QStringLiteral("markReturnedButton"));
        returned->setAccessibleName(QStringLiteral("Mark as Returned"));
        connect(returned, &QPushButton::clicked, this, [this, loan] { markReturned(*loan); });
        auto *remind =
            new SubtleButton(QStringLiteral("Email a Reminder..."), SubtleButtonStyle{Theme::amber()}, block);
        remind->setObjectName(QStringLiteral("emailReminderButton"));
        remind->setAccessibleName(QStringLiteral("Email a Reminder..."));
        remind->setEnabled(false);
        buttons->addWidget(returned);
        buttons->addWidget(remind);
        buttons->addStretch();
        column->addLayout(buttons);
        m_status->addWidget(block);
    }

    // The line is absent exactly when no copy is free, so it also decides whether lending is
    // offered. With 1 of 3 copies out, the box shows the loan's block and the lend button
    // together.
    if (const std::optional<QString> available = BookDetailRules::availabilityLine(m_book)) {
        m_status->addWidget(
            TextLabel::withSymbol(QStringLiteral("checkmark.circle"), *available, Theme::systemGreen(), body, box));
        auto *lend =
            new SubtleButton(QStringLiteral("Lend This Book..."), SubtleButtonStyle{Theme::amber(), true}, box);
        lend->setObjectName(QStringLiteral("lendButton"));
        lend->setAccessibleName(QStringLiteral("Lend This Book..."));
        // Nothing is taken back from the sheet here; a new loan reaches this view through the
        // context's changed signal.
        connect(lend, &QAbstractButton::clicked, this, [this] { CheckoutSheet::open(m_book, m_environment, this); });
        m_status->addWidget(lend, 0, Qt::AlignLeft);
    } else {
        auto *allOut = TextLabel::wrapping(BookDetailRules::allOutText(), Theme::TextStyle::Caption,
                                           TextLabel::Tone::Secondary, box);
        allOut->setObjectName(QStringLiteral("allOutLabel"));
        m_status->addWidget(allOut);
    }
}

// Lists the returned loans along with those still out, and hides the whole section when the book
// has no loans. It does not check for a deleted book itself but relies on refresh having done so.
void BookDetailView::rebuildHistory()
{
    clearLayout(m_history);
    m_historySection->setVisible(!m_book.loans().empty());
    for (Loan *loan : BookDetailRules::sortedLoans(m_book)) {
        auto *name = new QLabel(BookDetailRules::historyName(*loan), m_historySection);
        m_history->addWidget(name);
        m_history->addWidget(TextLabel::wrapping(BookDetailRules::loanRangeText(*loan), Theme::TextStyle::Caption,
                                                 TextLabel::Tone::Secondary, m_historySection));
    }
}

void BookDetailView::chooseCustomCover()
{
    const QString path = FilePanels::open(
        this, QStringLiteral("Choose a Book Cover"),
        QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.bmp *.webp *.tif *.tiff *.heic);;All Files (*)"));
    // An empty path means that no file was chosen, so the cover and any earlier error message stay
    // as they are.
    if (path.isEmpty())
        return;
    useCoverFile(path);
}

// Reads the file into either image bytes or an error. On an error the book keeps the cover it had
// and the message appears below the buttons; on success the new bytes replace the cover, the
// message goes and the context is saved at once.
void BookDetailView::useCoverFile(const QString &path)
{
    const std::variant<QByteArray, CoverImageFile::Error> read = CoverImageFile::read(path);
    if (const auto *error = std::get_if<CoverImageFile::Error>(&read)) {
        // Kept in a member and not written to the label directly, because each refresh sets the
        // label from this value and would wipe any other text.
        m_customCoverError = CoverImageFile::message(*error);
        refresh();
        return;
    }
    m_book.setCoverImageData(std::get<QByteArray>(read));
    m_customCoverError.reset();
    // A failed save is left to the automatic saving.
    m_environment.context.save();
    refresh();
}

void BookDetailView::removeCover()
{
    // Absent, not empty bytes, is the value that stands for no cover. No save is asked for here,
    // unlike after choosing a file.
    m_book.setCoverImageData(std::nullopt);
    refresh();
}

// The return itself happens in LoanReturn, which is given the banner so that the step can be
// undone.
void BookDetailView::markReturned(Loan &loan)
{
    LoanReturn::markReturned(loan, m_environment.lending, *m_banner);
    // The banner's signal rebuilds only the status box, while a return also changes the history
    // and the lowest number of copies allowed. With 3 copies and 2 out, that minimum falls from 2
    // to 1.
    refresh();
}

void BookDetailView::undoReturn(Loan &loan)
{
    LoanReturn::undo(loan, m_environment.lending, *m_banner);
    // Brings the history and the copies range back in line with the loan, which counts as out
    // again once the undo has gone through.
    refresh();
}

void BookDetailView::confirmDelete()
{
    // A question left from an earlier click is discarded first, so that m_confirmation refers to
    // the newest one.
    if (m_confirmation)
        m_confirmation->deleteLater();
    const DestructiveQuestion question = DestructiveQuestion::make(
        this, QStringLiteral("bookDeleteConfirmation"), BookDetailRules::deleteConfirmationTitle(m_book),
        BookDetailRules::deleteConfirmationMessage(), QStringLiteral("Delete Book"), QStringLiteral("deleteButton"));
    // Connected before the box opens. Only the action button leads to deleteBook, so closing the
    // question in another way leaves the book alone.
    connect(question.action, &QPushButton::clicked, this, &BookDetailView::deleteBook);
    m_confirmation = question.box;
    // open returns at once and does not wait for an answer, so nothing after it may assume that
    // the user has decided.
    question.box->open();
}

void BookDetailView::deleteBook()
{
    // The book may have been deleted elsewhere while the question was open.
    if (m_book.isDeleted())
        return;
    // Leaves the screen before the book goes, so the user is not left on the details of a deleted
    // book. The test for the top keeps pop from removing some other screen, and a view outside any
    // stack skips this step.
    if (NavigationStack *stack = NavigationStack::of(this); stack && stack->top() == this)
        stack->pop();
    // Reads members after pop, so this depends on the view still existing when pop returns.
    m_environment.lending.deleteBook(m_book);
}

} // namespace tomekeeper
