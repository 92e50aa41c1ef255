/*
 * Builds the dialog for one book of a friend's library and keeps it in step with the stored state.
 * The constructor creates the widgets once, wires edits and buttons, and ends with refresh(),
 * which later changes only visibility, texts, enabled states and height. Presses go to the shared
 * FriendBookActions; their effects come back through its borrowingChanged signal or through the
 * owner calling refresh(). The sheet holds the book by reference, so the handlers that touch it,
 * and refresh(), first check that the record is still live and, where needed, that the actions
 * object still exists.
 */
#include "views/friends/friendbooksheet.h"

#include "models/friendbook.h"
#include "models/friendlibrary.h"
#include "views/common/busyindicator.h"
#include "views/common/coverthumbnail.h"
#include "views/common/inlinetextfield.h"
#include "views/common/subtlebutton.h"
#include "views/common/textlabel.h"
#include "views/common/theme.h"
#include "views/friends/friendbookactions.h"
#include "views/friends/friendlibraryrules.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tomekeeper {

namespace {
// The name is used three times: for the field maker, as the placeholder and inside the object
// name, so "Title" gives "friendBookTitleField".
QLineEdit *plainField(const QString &name, const QString &text, QWidget *parent)
{
    QLineEdit *edit = InlineTextField::make(name, text, parent);
    edit->setObjectName(QStringLiteral("friendBook%1Field").arg(name));
    edit->setPlaceholderText(name);
    return edit;
}

QWidget *statusLine(const QString &name, const QString &symbol, const QString &text, const QColor &colour,
                    Theme::TextStyle style, QWidget *parent)
{
    QWidget *line = TextLabel::withSymbol(symbol, text, colour, Theme::font(style), parent);
    line->setObjectName(name);
    return line;
}

SubtleButton *actionButton(const QString &name, const QString &text, SubtleButtonStyle style, QWidget *parent)
{
    auto *button = new SubtleButton(text, style, parent);
    button->setObjectName(name);
    button->setAccessibleName(text);
    // Push buttons in a dialog are auto-default, and a focused one would take Return away from the
    // default button. Switched off, Return stays with Close even when the focus is here.
    button->setAutoDefault(false);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}
} // namespace

FriendBookSheet::FriendBookSheet(FriendBook &book, FriendBookActions &actions, std::function<FriendDisplayBook()> marks,
                                 CoverImageCache &covers, QWidget *parent)
    : QDialog(parent)
    , m_book(book)
    , m_actions(&actions)
    , m_marks(std::move(marks))
{
    setObjectName(QStringLiteral("friendBookSheet"));
    // Closing destroys the sheet, so whoever opened it must not keep using a plain pointer
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(book.title());
    setFixedWidth(340);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(26, 26, 26, 26);
    layout->setSpacing(16);
    layout->addWidget(new CoverThumbnail(covers, book.coverImageData(), 96, 142, this), 0, Qt::AlignHCenter);

    auto *titleBlock = new QVBoxLayout;
    titleBlock->setSpacing(4);
    m_title = plainField(QStringLiteral("Title"), book.title(), this);
    m_title->setFont(Theme::font(Theme::TextStyle::Title3, QFont::DemiBold));
    m_author = plainField(QStringLiteral("Author"), book.author().value_or(QString()), this);
    TextLabel::setTone(m_author, TextLabel::Tone::Secondary);
    titleBlock->addWidget(m_title);
    titleBlock->addWidget(m_author);
    const FriendLibrary *library = book.library();
    auto *from = TextLabel::make(QStringLiteral("From ") + (library ? library->name() : QString()) +
                                     QStringLiteral("'s library"),
                                 Theme::TextStyle::Caption, TextLabel::Tone::Secondary, this);
    from->setObjectName(QStringLiteral("friendBookFrom"));
    from->setAlignment(Qt::AlignCenter);
    from->setWordWrap(true);
    titleBlock->addWidget(from);
    layout->addLayout(titleBlock);
    // Edits go straight into the record, untrimmed; an emptied author is stored as none.
    connect(m_title, &QLineEdit::textEdited, this, [this](const QString &text) {
        // textEdited fires for the user's typing only, not for setText(). The record can go away
        // while the sheet is open, so each edit checks first.
        if (m_book.isLive())
            m_book.setTitle(text);
    });
    connect(m_author, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_book.isLive())
            m_book.setAuthor(text.isEmpty() ? std::nullopt : std::optional(text));
    });

    m_lentOut = statusLine(QStringLiteral("friendBookLentOut"), QStringLiteral("info.circle"),
                           QStringLiteral("Was lent out when this list was shared"), Theme::systemOrange(),
                           Theme::TextStyle::Caption, this);
    m_borrowed =
        statusLine(QStringLiteral("friendBookBorrowed"), QStringLiteral("checkmark.circle.fill"),
                   QStringLiteral("In your Borrowed by Me list"), Theme::emerald(), Theme::TextStyle::Body, this);
    m_requested = statusLine(QStringLiteral("friendBookRequested"), QStringLiteral("paperplane.fill"),
                             QStringLiteral("Requested"), Theme::amber(), Theme::TextStyle::Body, this);
    // All three lines are laid out here, and refresh() shows those that apply. A hidden line takes
    // up no room in the layout.
    for (QWidget *line : {m_lentOut, m_borrowed, m_requested})
        layout->addWidget(line, 0, Qt::AlignHCenter);

    auto *buttons = new QVBoxLayout;
    buttons->setSpacing(8);
    buttons->setContentsMargins(0, 2, 0, 0);
    m_ask = actionButton(QStringLiteral("friendBookAskButton"), QStringLiteral("Ask to Borrow"),
                         SubtleButtonStyle{Theme::sapphire(), true, true}, this);
    buttons->addWidget(m_ask);
    m_borrow = actionButton(QStringLiteral("friendBookBorrowButton"), QStringLiteral("I Borrowed It"),
                            SubtleButtonStyle{Theme::emerald(), false, true}, this);
    m_busy = new BusyIndicator(16, m_borrow);
    // The layout belongs to the button itself, which centres the indicator on it. refresh()
    // empties the button's text while the indicator shows, so the two don't overlap.
    auto *busyRow = new QHBoxLayout(m_borrow);
    busyRow->setContentsMargins(0, 0, 0, 0);
    busyRow->addWidget(m_busy, 0, Qt::AlignCenter);
    buttons->addWidget(m_borrow);
    m_addToWishlist = actionButton(QStringLiteral("friendBookWishlistButton"), QStringLiteral("Add to Wishlist"),
                                   SubtleButtonStyle{Theme::violet(), false, true}, this);
    buttons->addWidget(m_addToWishlist);
    // Stands in for the wishlist button: refresh() shows exactly one of the two.
    m_onWishlist = statusLine(QStringLiteral("friendBookOnWishlist"), QStringLiteral("sparkles"),
                              QStringLiteral("On your Wishlist"), Theme::violet(), Theme::TextStyle::Callout, this);
    buttons->addSpacing(2);
    buttons->addWidget(m_onWishlist, 0, Qt::AlignHCenter);
    layout->addLayout(buttons);

    m_close = new QPushButton(QStringLiteral("Close"), this);
    m_close->setObjectName(QStringLiteral("friendBookCloseButton"));
    m_close->setAccessibleName(m_close->text());
    m_close->setFlat(true);
    TextLabel::setTone(m_close, TextLabel::Tone::Secondary);
    // Return closes the sheet: it never asks, records or adds anything.
    m_close->setDefault(true);
    layout->addSpacing(2);
    layout->addWidget(m_close, 0, Qt::AlignHCenter);

    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ask, &QPushButton::clicked, this, [this] {
        // The address is read at the moment of the press, so a change made while the sheet is open
        // counts. Without a library or an address the press does nothing, and the optional is
        // never dereferenced empty.
        if (m_actions && m_book.isLive() && m_book.library() && m_book.library()->email())
            m_actions->askToBorrow(m_book, *m_book.library()->email());
    });
    connect(m_borrow, &QPushButton::clicked, this, [this] {
        if (m_actions && m_book.isLive())
            m_actions->borrow(m_book);
    });
    connect(m_addToWishlist, &QPushButton::clicked, this, [this] {
        if (m_actions && m_book.isLive())
            m_actions->addToWishlist(m_book);
    });
    // The actions object tracks a single borrow at a time, so a borrow of another book changes
    // this sheet's button too.
    connect(&actions, &FriendBookActions::borrowingChanged, this, &FriendBookSheet::refresh);
    refresh();
}

// Defined here and not in the header, where SubtleButton is only forward-declared and could not be
// converted to its QPushButton base. The same goes for the two accessors below.
QPushButton *FriendBookSheet::askButton() const
{
    return m_ask;
}

QPushButton *FriendBookSheet::borrowButton() const
{
    return m_borrow;
}

QPushButton *FriendBookSheet::wishlistButton() const
{
    return m_addToWishlist;
}

// Derives every changing widget from the current marks, library and actions and remembers nothing
// between calls, so it can be called at any time and repeatedly. Once the actions are gone or the
// record is no longer live, it leaves the widgets as they are.
void FriendBookSheet::refresh()
{
    if (!m_actions || !m_book.isLive())
        return;
    const FriendDisplayBook marks = m_marks();
    const FriendLibrary *library = m_book.library();
    m_lentOut->setVisible(!m_book.wasAvailable());
    m_borrowed->setVisible(marks.borrowed);
    // Borrowed wins over requested among the lines. With both marks set only the borrowed line
    // shows, while the ask button below still reads "Requested" and stays disabled.
    m_requested->setVisible(marks.requested && !marks.borrowed);

    m_ask->setVisible(library && library->email());
    const QString ask = marks.requested ? QStringLiteral("Requested") : QStringLiteral("Ask to Borrow");
    m_ask->setText(ask);
    m_ask->setAccessibleName(ask);
    m_ask->setEnabled(!marks.requested);

    const std::optional<QUuid> &borrowing = m_actions->borrowingBookID();
    // An empty optional equals no id, so nothing is busy when no borrow runs. While book A is
    // being borrowed, A's sheet shows the indicator and a sheet for book B keeps its text, but the
    // borrow button is disabled in both.
    const bool busy = borrowing == m_book.id();
    const QString borrow = marks.borrowed ? QStringLiteral("Borrow Another Copy") : QStringLiteral("I Borrowed It");
    m_borrow->setText(busy ? QString() : borrow);
    // Set from the full label and not from the visible text, which is empty while busy; a screen
    // reader still has a name to read.
    m_borrow->setAccessibleName(borrow);
    m_busy->setVisible(busy);
    m_borrow->setEnabled(!borrowing);

    const bool onWishlist = m_actions->isOnWishlist(m_book);
    m_addToWishlist->setVisible(!onWishlist);
    m_onWishlist->setVisible(onWishlist);
    // Lines that were shown or hidden change the height needed; the width is fixed in the
    // constructor.
    adjustSize();
}

} // namespace tomekeeper
