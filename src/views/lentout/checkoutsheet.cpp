/*
 * Shows a CheckoutForm as a window-modal dialog and passes the user's edits back to it. Control
 * runs in a loop: a widget's signal writes one value into the form, then syncFromForm() redraws
 * panes, dates, caption and the Lend button from the form, with the date and due-date signals
 * blocked. The people query feeds the same loop through reloadPicker(). The form holds the state,
 * so a handler that changes what is visible or allowed has to end in syncFromForm(). The first
 * show calls the form's appear() and fits the height; lend() ends in closing, staying open, or an
 * alert that closes the sheet.
 */
#include "views/lentout/checkoutsheet.h"

#include "models/book.h"
#include "models/borrower.h"
#include "store/livequery.h"
#include "views/common/glasscard.h"
#include "views/common/okalert.h"
#include "views/common/sheetbuttons.h"
#include "views/common/sheetfit.h"
#include "views/common/stainedglassbackground.h"
#include "views/common/subtlebutton.h"
#include "views/common/textlabel.h"
#include "views/common/theme.h"
#include "views/lentout/checkoutform.h"
#include "views/people/borrowerlistrules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tomekeeper {

namespace {

QLabel *headline(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(Theme::font(Theme::TextStyle::Headline));
    return label;
}

QVBoxLayout *cardLayout(QWidget *card)
{
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(14);
    return layout;
}

// Takes a picker created without a parent and hands it to the row, which then owns it. The fixed
// label width lines up the pickers of the two date rows, and the buddy ties the label to its
// picker for keyboard and screen reader users.
QWidget *dateRow(const QString &text, QDateEdit *picker, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(text, row);
    TextLabel::setTone(label, TextLabel::Tone::Secondary);
    label->setFixedWidth(96);
    label->setBuddy(picker);
    picker->setParent(row);
    picker->setCalendarPopup(true);
    picker->setAccessibleName(text);
    layout->addWidget(label);
    layout->addWidget(picker);
    layout->addStretch(1);
    return row;
}

} // namespace

// The form keeps a reference to the people query, so the query has to exist before the form is
// built and stay alive as long as the form is used.
CheckoutSheet::CheckoutSheet(Book &book, const ViewEnvironment &environment, QWidget *parent)
    : QDialog(parent)
    , m_environment(environment)
    , m_people(std::make_unique<LiveQuery<Borrower>>(environment.context, BorrowerListRules::allBorrowers()))
    , m_form(std::make_unique<CheckoutForm>(book, *m_people, environment.preferences))
{
    setObjectName(QStringLiteral("checkoutSheet"));
    setWindowTitle(m_form->heading());
    setWindowModality(Qt::WindowModal);
    setFixedWidth(520);
    setMinimumHeight(440);
    setMaximumHeight(600);
    // Until it is on screen; then the sheet takes the height its cards need (fitHeight).
    resize(520, 500);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *scroll = new QScrollArea(this);
    m_scroll = scroll;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // With the bar always present, the viewport keeps its width when the content grows, so the
    // wrapped text heights measured in fitHeight() stay right.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(20);

    m_heading = new QLabel(m_form->heading(), content);
    m_heading->setObjectName(QStringLiteral("checkoutHeading"));
    m_heading->setFont(Theme::font(Theme::TextStyle::Title2, QFont::Bold));
    m_heading->setWordWrap(true);
    column->addWidget(m_heading);

    auto *friendCard = new GlassCard(environment.preferences, 14, content);
    friendCard->setObjectName(QStringLiteral("friendCard"));
    buildFriendCard(friendCard);
    column->addWidget(friendCard);

    auto *loanCard = new GlassCard(environment.preferences, 14, content);
    loanCard->setObjectName(QStringLiteral("loanCard"));
    buildLoanCard(loanCard);
    column->addWidget(loanCard);
    column->addStretch(1);

    scroll->setWidget(content);
    StainedGlassBackground::clearScrollBackground(scroll);
    outer->addWidget(scroll, 1);

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    outer->addWidget(divider);

    const SheetButtons bottom =
        SheetButtons::make(this, QStringLiteral("Lend Book"), Theme::amber(), QStringLiteral("lendButton"));
    bottom.row->setContentsMargins(24, 16, 24, 16);
    m_lend = bottom.confirm;
    connect(m_lend, &QPushButton::clicked, this, &CheckoutSheet::lend);
    outer->addLayout(bottom.row);

    // A person added or removed elsewhere while the sheet is open shows up in the picker at once.
    connect(m_people.get(), &LiveQueryBase::resultsChanged, this, [this] {
        reloadPicker();
        syncFromForm();
    });

    // The picker is filled before the first sync. At this point the due date still equals the lend
    // date; showEvent() brings in the default before the user can edit it.
    reloadPicker();
    syncFromForm();
}

// Defined here, where CheckoutForm and LiveQuery are complete types, as unique_ptr needs them to
// be when it deletes its object.
CheckoutSheet::~CheckoutSheet() = default;

// Returns at once, without waiting for the user's answer. The sheet deletes itself on closing, so
// a caller that keeps the pointer must not use it after that. Without an opener the sheet has no
// parent window.
CheckoutSheet *CheckoutSheet::open(Book &book, const ViewEnvironment &environment, QWidget *opener)
{
    auto *sheet = new CheckoutSheet(book, environment, opener ? opener->window() : nullptr);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Qualified because this class's static open() hides the one inherited from QDialog.
    sheet->QDialog::open();
    return sheet;
}

// Builds both panes up front; syncFromForm() shows one of them at a time. Typed text survives a
// switch because the hidden pane keeps its fields.
void CheckoutSheet::buildFriendCard(QWidget *card)
{
    auto *layout = cardLayout(card);
    layout->addWidget(headline(QStringLiteral("Friend"), card));

    m_pickerPane = new QWidget(card);
    auto *pickerLayout = new QVBoxLayout(m_pickerPane);
    pickerLayout->setContentsMargins(0, 0, 0, 0);
    pickerLayout->setSpacing(14);
    m_picker = new QComboBox(m_pickerPane);
    m_picker->setObjectName(QStringLiteral("borrowerPicker"));
    m_picker->setAccessibleName(QStringLiteral("Borrower"));
    // The picker's label is not shown, but screen readers find it as the picker's label.
    auto *pickerLabel = new QLabel(QStringLiteral("Borrower"), m_pickerPane);
    pickerLabel->setObjectName(QStringLiteral("borrowerPickerLabel"));
    pickerLabel->setBuddy(m_picker);
    pickerLabel->hide();
    pickerLayout->addWidget(m_picker);
    auto *addFriend = new SubtleButton(QStringLiteral("Add a friend"), {Theme::sapphire(), false, false}, m_pickerPane);
    addFriend->setObjectName(QStringLiteral("addFriendButton"));
    addFriend->setAccessibleName(QStringLiteral("Add a friend"));
    addFriend->setSymbol(QStringLiteral("plus"));
    // Push buttons in a dialog are auto-default, so without this Enter in a text field could press
    // this button.
    addFriend->setAutoDefault(false);
    pickerLayout->addWidget(addFriend, 0, Qt::AlignLeft);
    layout->addWidget(m_pickerPane);

    connect(m_picker, &QComboBox::currentIndexChanged, this, [this](int index) {
        // The placeholder at index 0 carries no data, so its id is invalid and clears the choice,
        // which disables Lend Book. Index 2 carries the id of the second person.
        const QVariant id = m_picker->itemData(index);
        m_form->selectedBorrowerID = id.isValid() ? std::optional<QUuid>(id.toUuid()) : std::nullopt;
        syncFromForm();
    });
    connect(addFriend, &QPushButton::clicked, this, [this] {
        m_form->isAddingNew = true;
        // The sync comes first: it makes the new pane visible, so fitHeight() measures that pane
        // and the name field can take the focus.
        syncFromForm();
        fitHeight();
        m_name->setFocus();
    });

    m_addPane = new QWidget(card);
    auto *addLayout = new QVBoxLayout(m_addPane);
    addLayout->setContentsMargins(0, 0, 0, 0);
    addLayout->setSpacing(14);
    m_name = new QLineEdit(m_addPane);
    m_name->setObjectName(QStringLiteral("newBorrowerName"));
    m_name->setPlaceholderText(QStringLiteral("Friend's name"));
    m_name->setAccessibleName(QStringLiteral("Friend's name"));
    m_contact = new QLineEdit(m_addPane);
    m_contact->setObjectName(QStringLiteral("newBorrowerContact"));
    m_contact->setPlaceholderText(QStringLiteral("Friend's email (needed to sync this loan)"));
    m_contact->setAccessibleName(QStringLiteral("Friend's email"));
    addLayout->addWidget(m_name);
    addLayout->addWidget(m_contact);
    addLayout->addWidget(
        TextLabel::wrapping(QStringLiteral("Use the email they use to sign in to Quillory. They\u2019ll see the "
                                           "book in Borrowed by Me after you lend it."),
                            Theme::TextStyle::Caption, TextLabel::Tone::Secondary, m_addPane));
    m_chooseExisting = new SubtleButton(QStringLiteral("Choose someone who's borrowed before"),
                                        {Theme::sapphire(), false, false}, m_addPane);
    m_chooseExisting->setObjectName(QStringLiteral("chooseExistingButton"));
    m_chooseExisting->setAccessibleName(QStringLiteral("Choose someone who's borrowed before"));
    m_chooseExisting->setAutoDefault(false);
    addLayout->addWidget(m_chooseExisting, 0, Qt::AlignLeft);
    layout->addWidget(m_addPane);

    // The name decides whether lending is allowed, so each edit needs a sync. The sync does not
    // write to the field, which leaves the cursor where it is.
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_form->newBorrowerName = text;
        syncFromForm();
    });
    // No sync here, since neither canSave() nor anything else on the sheet depends on the contact.
    connect(m_contact, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_form->newBorrowerContact = text; });
    connect(m_chooseExisting, &QPushButton::clicked, this, [this] {
        m_form->isAddingNew = false;
        syncFromForm();
        m_picker->setFocus();
    });
}

void CheckoutSheet::buildLoanCard(QWidget *card)
{
    auto *layout = cardLayout(card);
    layout->addWidget(headline(QStringLiteral("Loan details"), card));

    m_checkoutDate = new QDateEdit;
    m_checkoutDate->setObjectName(QStringLiteral("checkoutDate"));
    layout->addWidget(dateRow(QStringLiteral("Lent on"), m_checkoutDate, card));
    // A new lend day can move the due date inside the form; the sync carries that into the other
    // picker and the caption.
    connect(m_checkoutDate, &QDateEdit::dateChanged, this, [this](QDate day) {
        m_form->setCheckoutDay(day);
        syncFromForm();
    });

    m_hasDueDate = new QCheckBox(QStringLiteral("Set a due date"), card);
    m_hasDueDate->setObjectName(QStringLiteral("hasDueDate"));
    m_hasDueDate->setAccessibleName(QStringLiteral("Set a due date"));
    layout->addWidget(m_hasDueDate);
    connect(m_hasDueDate, &QCheckBox::toggled, this, [this](bool on) {
        // The form's due date is left alone, so switching the box off and on again brings back the
        // same day.
        m_form->hasDueDate = on;
        syncFromForm();
    });

    m_dueDate = new QDateEdit;
    m_dueDate->setObjectName(QStringLiteral("dueDate"));
    m_dueRow = dateRow(QStringLiteral("Due back"), m_dueDate, card);
    layout->addWidget(m_dueRow);
    connect(m_dueDate, &QDateEdit::dateChanged, this, [this](QDate day) {
        m_form->setDueDay(day);
        syncFromForm();
    });

    m_dueCaption = TextLabel::wrapping({}, Theme::TextStyle::Caption, TextLabel::Tone::Secondary, card);
    m_dueCaption->setObjectName(QStringLiteral("dueDateCaption"));
    layout->addWidget(m_dueCaption);
}

void CheckoutSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A window can get further show events, for example when it is restored. Running appear()
    // again could switch the user to the new-person fields, and the refit would undo a height the
    // user had set.
    if (m_appeared)
        return;
    m_appeared = true;
    m_form->appear();
    syncFromForm();
    fitHeight();
}

// Asks for the content's height plus all that surrounds the viewport. With a sheet of 500, a
// viewport of 420 and content of 480, that is 480 + 500 - 420 = 560. Call it after syncFromForm(),
// as it measures what is visible at that moment.
void CheckoutSheet::fitHeight()
{
    // Panes just shown or hidden leave the layouts pending; activating them now keeps the sizes
    // read below from being stale.
    layout()->activate();
    QWidget *content = m_scroll->widget();
    content->layout()->activate();
    const int width = m_scroll->viewport()->width();
    // Wrapped labels get taller as the width shrinks, so the height is asked for at the viewport's
    // real width; the size hint serves content without that dependency.
    const int contentHeight =
        content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
    SheetFit::fitOwner(this, contentHeight + height() - m_scroll->viewport()->height());
}

void CheckoutSheet::reloadPicker()
{
    // clear() and the first addItem() change the current index. Unblocked, those signals would
    // reset selectedBorrowerID before the loop compares it.
    const QSignalBlocker blocker(m_picker);
    m_picker->clear();
    m_picker->addItem(QStringLiteral("Choose a friend..."));
    int selected = 0;
    for (Borrower *person : m_form->activeBorrowers()) {
        m_picker->addItem(person->name(), person->id());
        // An empty choice equals no id, so the placeholder at 0 stays selected. The person just
        // added is the last item: with two people in, count() is 3 and the index 2.
        if (m_form->selectedBorrowerID == person->id())
            selected = m_picker->count() - 1;
    }
    m_picker->setCurrentIndex(selected);
}

void CheckoutSheet::syncFromForm()
{
    const bool picker = m_form->isPickerMode();
    m_pickerPane->setVisible(picker);
    m_addPane->setVisible(!picker);
    m_chooseExisting->setVisible(m_form->offersChooseExisting());

    {
        // Blocked so that writing the form's values does not set off the handlers, which would
        // write back to the form and call this method again. The blockers end with the braces,
        // before the remaining widgets are updated.
        const QSignalBlocker blockLent(m_checkoutDate);
        const QSignalBlocker blockDue(m_dueDate);
        const QSignalBlocker blockToggle(m_hasDueDate);
        m_checkoutDate->setDate(m_form->checkoutDate().date());
        m_dueDate->setDate(m_form->dueDate().date());
        m_hasDueDate->setChecked(m_form->hasDueDate);
    }
    m_dueRow->setVisible(m_form->hasDueDate);
    m_dueCaption->setText(m_form->dueDateCaption());
    m_lend->setEnabled(m_form->canSave());
}

void CheckoutSheet::lend()
{
    if (!m_form->canSave())
        return;
    const CheckoutForm::Result result = m_form->checkOut(m_environment.lending);
    switch (result.outcome) {
    case CheckoutForm::Outcome::NotReady:
        // The person may have gone since the last sync, so the sheet stays open and is redrawn for
        // another choice.
        syncFromForm();
        return;
    case CheckoutForm::Outcome::Lent:
        accept();
        return;
    case CheckoutForm::Outcome::NotSaved:
        showNotice();
        return;
    }
}

// Does nothing without a notice. The alert opens without blocking, so the clean-up waits for its
// finished signal; reject() closes the sheet as not lent.
void CheckoutSheet::showNotice()
{
    if (!m_form->cloudNotice())
        return;
    QMessageBox *alert = OkAlert::make(this, QStringLiteral("bookLentAlert"), QMessageBox::NoIcon,
                                       QStringLiteral("Book Lent"), *m_form->cloudNotice());
    // However the alert goes, the sheet goes with it.
    connect(alert, &QDialog::finished, this, [this] {
        m_form->dismissNotice();
        reject();
    });
    alert->open();
}

} // namespace tomekeeper
