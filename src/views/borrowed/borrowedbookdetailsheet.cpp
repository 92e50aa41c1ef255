/*
 * Shows one borrowed record in a dialog whose text fields write straight into that record, with a
 * block of return and delete controls below them. The fields, header and Close button are built
 * once, while the block in between is thrown away and rebuilt whenever a single copy is given
 * back. Returning the whole loan or deleting it is handed to callbacks from the opener, and
 * afterwards the sheet only watches the record and the shared loan store. A return begun here is
 * remembered in a flag, so the sheet can close itself when the record stops being out, even if
 * that happens much later.
 */
#include "views/borrowed/borrowedbookdetailsheet.h"

#include "services/cloud/sharedloanstore.h"
#include "store/modelcontext.h"
#include "views/borrowed/borrowedlistrules.h"
#include "views/borrowed/borrowedloanactionpolicy.h"
#include "views/common/busyindicator.h"
#include "views/common/coverthumbnail.h"
#include "views/common/datetext.h"
#include "views/common/inlinetextfield.h"
#include "views/common/subtlebutton.h"
#include "views/common/symbols.h"
#include "views/common/textlabel.h"
#include "views/common/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tomekeeper {

namespace {
// The name serves twice, as the field's label for InlineTextField and as the placeholder seen
// while it is empty; the notes field later swaps its placeholder for an invitation to type.
QLineEdit *plainField(const QString &name, const QString &objectName, const QString &text, QWidget *parent)
{
    QLineEdit *field = InlineTextField::make(name, text, parent);
    field->setObjectName(objectName);
    field->setPlaceholderText(name);
    return field;
}
} // namespace

// The book is held by reference, so it has to outlive the sheet. The shared loan is a copy taken
// at opening, and its status is what later rebuilds use to pick the return controls.
BorrowedBookDetailSheet::BorrowedBookDetailSheet(const ViewEnvironment &environment, BorrowedBook &book,
                                                 std::optional<SharedLoan> shared, Actions actions, QWidget *parent)
    : QDialog(parent)
    , m_environment(environment)
    , m_book(book)
    , m_shared(std::move(shared))
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("borrowedBookDetailSheet"));
    setWindowTitle(book.title());
    setWindowModality(Qt::WindowModal);
    // The sheet deletes itself once closed, so it must be created on the heap, and handlers that
    // call close() should not count on it living beyond the current event.
    setAttribute(Qt::WA_DeleteOnClose);
    // With margins of 26 on both sides, the fixed 340 leaves 288 for the content.
    setFixedWidth(340);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(26, 26, 26, 26);
    m_layout->setSpacing(16);

    auto *cover = new CoverThumbnail(environment.covers, book.coverImageData(), 96, 142, this);
    m_layout->addWidget(cover, 0, Qt::AlignHCenter);

    auto *fields = new QVBoxLayout;
    fields->setSpacing(4);
    m_title = plainField(QStringLiteral("Title"), QStringLiteral("borrowedDetailTitle"), book.title(), this);
    m_title->setFont(Theme::font(Theme::TextStyle::Title3, QFont::DemiBold));
    fields->addWidget(m_title);
    m_author = plainField(QStringLiteral("Author"), QStringLiteral("borrowedDetailAuthor"),
                          book.author().value_or(QString()), this);
    TextLabel::setTone(m_author, TextLabel::Tone::Secondary);
    fields->addWidget(m_author);

    auto *ownerRow = new QHBoxLayout;
    ownerRow->setSpacing(4);
    auto *from = new QLabel(QStringLiteral("From"), this);
    const QColor orange(255, 149, 0);
    from->setFont(Theme::font(Theme::TextStyle::Caption));
    from->setStyleSheet(QStringLiteral("color: %1;").arg(orange.name()));
    m_owner = plainField(QStringLiteral("Owner"), QStringLiteral("borrowedDetailOwner"), book.ownerName(), this);
    m_owner->setFont(Theme::font(Theme::TextStyle::Caption));
    m_owner->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: %1; }").arg(orange.name()));
    m_owner->setAlignment(Qt::AlignLeft);
    from->setBuddy(m_owner);
    ownerRow->addStretch();
    ownerRow->addWidget(from);
    ownerRow->addWidget(m_owner);
    ownerRow->addStretch();
    fields->addLayout(ownerRow);

    m_notes = plainField(QStringLiteral("Notes"), QStringLiteral("borrowedDetailNotes"),
                         book.notes().value_or(QString()), this);
    m_notes->setPlaceholderText(QStringLiteral("Add a note"));
    m_notes->setFont(Theme::font(Theme::TextStyle::Caption));
    TextLabel::setTone(m_notes, TextLabel::Tone::Secondary);
    fields->addWidget(m_notes);
    m_layout->addLayout(fields);

    // Edits go straight to the record, keystroke by keystroke, untrimmed; the list behind follows.
    connect(m_title, &QLineEdit::textEdited, this, [this](const QString &text) { m_book.setTitle(text); });
    // textEdited fires for typing but not for setText(), so filling a field from code never writes
    // back. An emptied author is stored as no author, not as an empty string, and notes follow the
    // same rule; title and owner are stored exactly as typed.
    connect(m_author, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_book.setAuthor(text.isEmpty() ? std::nullopt : std::optional(text)); });
    connect(m_owner, &QLineEdit::textEdited, this, [this](const QString &text) { m_book.setOwnerName(text); });
    connect(m_notes, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_book.setNotes(text.isEmpty() ? std::nullopt : std::optional(text)); });

    m_header = new QLabel(this);
    m_header->setObjectName(QStringLiteral("borrowedDetailHeader"));
    m_header->setAlignment(Qt::AlignCenter);
    m_header->setFont(Theme::font(Theme::TextStyle::Caption));
    m_layout->addWidget(m_header);

    // This has to run after the header label exists, because it fills it, and before Close is
    // added: the first action area goes to the current end of the layout, which puts it above
    // Close.
    rebuildActions();
    // Loan actions in flight (on this sheet or elsewhere on the screen) and the record's return.
    connect(&environment.sharedLoanStore, &SharedLoanStore::changed, this, [this] { updateReturnControl(); });
    connect(&environment.context, &ModelContext::changed, this, [this] { updateReturnControl(); });

    auto *close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("borrowedDetailClose"));
    close->setFlat(true);
    // Push buttons in a dialog are auto-default unless told otherwise, and Return in a text field
    // would then press this one and close the sheet.
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    m_layout->addWidget(close, 0, Qt::AlignHCenter);
}

// A returned record shows only its return date, and the dereference relies on a record that is no
// longer out having one. Otherwise the copies part appears from two upwards: quantity 3 after 12
// days gives "3 copies · Borrowed <date> · 12 days", while quantity 1 starts at "Borrowed".
QString BorrowedBookDetailSheet::headerText() const
{
    if (!m_book.isStillOut())
        return QStringLiteral("Returned ") + DateText::abbreviated(*m_book.dateReturned());
    QString text;
    if (m_book.quantity() >= 2)
        text = QString::number(m_book.quantity()) + QStringLiteral(" copies · ");
    return text + QStringLiteral("Borrowed ") + DateText::abbreviated(m_book.dateBorrowed()) + QStringLiteral(" · ") +
           QString::number(m_book.daysOut()) + QStringLiteral(" days");
}

void BorrowedBookDetailSheet::updateHeader()
{
    m_header->setText(headerText());
    if (m_book.isStillOut()) {
        // Any colour set through the style sheet for a returned book is dropped before the
        // secondary tone is applied.
        m_header->setStyleSheet(QString());
        TextLabel::setTone(m_header, TextLabel::Tone::Secondary);
    } else {
        m_header->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::emerald().name()));
    }
}

// Replaces the whole action area instead of patching it, since the quantity decides which buttons
// exist. It is safe to call from a click on one of those buttons, and it refreshes the header too,
// as the copy count appears there.
void BorrowedBookDetailSheet::rebuildActions()
{
    updateHeader();
    // The slot is read before the old area leaves the layout. Afterwards indexOf() would give -1,
    // and inserting at -1 would append the new area below Close.
    const int position = m_actionArea ? m_layout->indexOf(m_actionArea) : m_layout->count();
    if (m_actionArea) {
        // The pressed button may still be on the stack: take the old area out now, delete it later.
        m_layout->removeWidget(m_actionArea);
        m_actionArea->hide();
        m_actionArea->setParent(nullptr);
        m_actionArea->deleteLater();
    }
    // Both pointers refer to children of the old area and would dangle once it is deleted. They
    // stay null when the new area has no such widgets, which updateReturnControl() checks for.
    m_returnButton = nullptr;
    m_markingIndicator = nullptr;
    m_actionArea = new QWidget(this);
    m_actionArea->setObjectName(QStringLiteral("borrowedDetailActions"));
    auto *actions = new QVBoxLayout(m_actionArea);
    actions->setContentsMargins(0, 2, 0, 0);
    actions->setSpacing(8);

    // Without a cached shared loan the policy gets no status and decides from the loan ID alone.
    const auto action = BorrowedLoanActionPolicy::action(m_book.cloudLoanID(),
                                                         m_shared ? std::optional(m_shared->status) : std::nullopt);
    if (m_book.isStillOut()) {
        // Copies can be given back one at a time only where the return is purely local. Any other
        // loan gets the single button below, even with a quantity of 2 or more.
        if (action == BorrowedLoanActionPolicy::Action::LocalReturn && m_book.quantity() >= 2) {
            auto *one = new SubtleButton(QStringLiteral("Returned One Copy"),
                                         SubtleButtonStyle{Theme::emerald(), true, true}, m_actionArea);
            one->setObjectName(QStringLiteral("borrowedReturnOneCopy"));
            connect(one, &QPushButton::clicked, this, [this] {
                // The branch guarantees at least two copies, so the quantity never drops below 1
                // here. From 3 it goes to 2 and the rebuild offers "Returned All 2"; from 2 it
                // goes to 1 and the plain "I Returned It" button takes over.
                m_book.setQuantity(m_book.quantity() - 1);
                rebuildActions();
            });
            actions->addWidget(one);
            auto *all = new SubtleButton(QStringLiteral("Returned All ") + QString::number(m_book.quantity()),
                                         SubtleButtonStyle{Theme::emerald(), false, true}, m_actionArea);
            all->setObjectName(QStringLiteral("borrowedReturnAll"));
            connect(all, &QPushButton::clicked, this, [this] {
                if (m_actions.markReturned)
                    m_actions.markReturned(&m_book);
                // Closes directly, without waiting for a change in the record as the single return
                // button does.
                close();
            });
            actions->addWidget(all);
        } else {
            auto *returned = new SubtleButton(QStringLiteral("I Returned It"),
                                              SubtleButtonStyle{Theme::emerald(), true, true}, m_actionArea);
            returned->setObjectName(QStringLiteral("borrowedDetailReturn"));
            connect(returned, &QPushButton::clicked, this, [this] {
                // Set before the callback, because the record may change while the callback runs
                // and the resulting signal must already find the flag.
                m_returnStarted = true;
                if (m_actions.returnBook)
                    m_actions.returnBook(&m_book);
                // Covers a callback that finished without any signal. If a signal has already
                // closed the sheet, the flag is down again and this call does not close it twice.
                updateReturnControl();
            });
            auto *indicator = new BusyIndicator(16, m_actionArea);
            indicator->setObjectName(QStringLiteral("borrowedDetailMarking"));
            indicator->setAccessibleName(BorrowedListRules::markingReturnedLabel());
            auto *row = new QHBoxLayout;
            row->setSpacing(8);
            row->addWidget(returned, 1);
            row->addWidget(indicator);
            actions->addLayout(row);
            m_returnButton = returned;
            m_markingIndicator = indicator;
        }
    }
    // Deleting is offered for records without a cloud loan ID, whether still out or already
    // returned; linked ones get an explanatory note instead.
    if (!m_book.cloudLoanID()) {
        auto *remove =
            new SubtleButton(QStringLiteral("Delete"), SubtleButtonStyle{Theme::ruby(), false, true}, m_actionArea);
        remove->setObjectName(QStringLiteral("borrowedDetailDelete"));
        remove->setDestructive(true);
        connect(remove, &QPushButton::clicked, this, [this] {
            // The record pointer and the callback are copied to locals first, so the request made
            // after close() does not depend on the sheet's members. Closing first also gets the
            // sheet out of the way before the confirmation starts.
            BorrowedBook *book = &m_book;
            auto requestDelete = m_actions.requestDelete;
            close();
            if (requestDelete)
                requestDelete(book);
        });
        actions->addWidget(remove);
    } else {
        auto *note = new QLabel(QStringLiteral("Synced loans stay here until you mark them returned."), m_actionArea);
        note->setObjectName(QStringLiteral("borrowedDetailSyncedNote"));
        note->setFont(Theme::font(Theme::TextStyle::Caption));
        note->setAlignment(Qt::AlignCenter);
        note->setWordWrap(true);
        TextLabel::setTone(note, TextLabel::Tone::Secondary);
        actions->addWidget(note);
    }
    for (auto *button : m_actionArea->findChildren<QPushButton *>()) {
        // Edits happen in place: Return in a field only ends the edit, it presses nothing.
        button->setAutoDefault(false);
        button->setAccessibleName(button->text());
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    m_layout->insertWidget(position, m_actionArea);
    updateReturnControl();
}

// Runs on each store or context change as well as after a rebuild, so it must stay cheap and cope
// with missing buttons.
void BorrowedBookDetailSheet::updateReturnControl()
{
    if (m_returnStarted && !m_book.isStillOut()) {
        // Cleared before close() so that a further change signal arriving before the sheet is
        // deleted does not close it again.
        m_returnStarted = false;
        close();
        return;
    }
    // A missing returnEnabled callback means the button is enabled, whereas a missing marking
    // callback means the indicator stays hidden.
    if (m_returnButton)
        m_returnButton->setEnabled(!m_actions.returnEnabled || m_actions.returnEnabled(m_book));
    if (m_markingIndicator)
        m_markingIndicator->setVisible(m_actions.marking && m_actions.marking(m_book));
}

} // namespace tomekeeper
