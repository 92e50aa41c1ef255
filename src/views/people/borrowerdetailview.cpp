/*
 * Builds the page of one person once and then refills only its loan rows and undo banner. The
 * constructor lays out the fields, the banner, two loan boxes and the removal button, then
 * connects the loan query and the banner to the functions that refresh them. Returning a loan or
 * undoing it goes through LoanReturn, which shares the banner with this page, and is followed by a
 * rebuild of the rows. Removal is asked in a message box and carried out in its button handler.
 */
#include "views/people/borrowerdetailview.h"

#include "models/borrower.h"
#include "views/common/destructivequestion.h"
#include "views/common/loanreturn.h"
#include "views/common/navigationstack.h"
#include "views/common/subtlebutton.h"
#include "views/common/textlabel.h"
#include "views/common/theme.h"
#include "views/common/undobanner.h"
#include "views/people/borrowerdetailrules.h"
#include "views/people/borrowerlistrules.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tomekeeper {

namespace {

// Empties a layout for refilling. takeAt() hands over the item, so it is deleted here, while its
// widget belongs to the parent box and has to be disposed of separately. Only direct widgets are
// handled, so each row must be added as a widget and not as a nested layout.
void clear(QVBoxLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        // Deferred, because a click on a row's Return button leads to this call; deleting at once
        // would destroy the button while its clicked signal is still being delivered.
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
}

} // namespace

// Keeps a reference to the person, who must outlive the page. The loan query and the banner are
// created in the initializer list, so both exist when they are connected at the end.
BorrowerDetailView::BorrowerDetailView(Borrower &person, const ViewEnvironment &environment, QWidget *parent)
    : QWidget(parent)
    , m_person(person)
    , m_environment(environment)
    , m_loans(environment.context)
    , m_banner(new UndoBanner(BorrowerDetailRules::undoLifetime, this))
{
    setObjectName(QStringLiteral("borrowerDetailView"));
    setWindowTitle(person.name());
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);

    auto *personBox = new QGroupBox(QStringLiteral("Person"), content);
    auto *form = new QFormLayout(personBox);
    m_name = new QLineEdit(person.name(), personBox);
    m_name->setObjectName(QStringLiteral("personName"));
    m_name->setAccessibleName(QStringLiteral("Name"));
    auto *nameLabel = new QLabel(QStringLiteral("Name"), personBox);
    nameLabel->setBuddy(m_name);
    form->addRow(nameLabel, m_name);
    m_contact = new QLineEdit(BorrowerDetailRules::contactFieldText(person), personBox);
    m_contact->setObjectName(QStringLiteral("personContact"));
    m_contact->setAccessibleName(QStringLiteral("Phone or Email (optional)"));
    auto *contactLabel = new QLabel(QStringLiteral("Phone or Email (optional)"), personBox);
    contactLabel->setBuddy(m_contact);
    form->addRow(contactLabel, m_contact);
    column->addWidget(personBox);
    // Written as typed; automatic saving keeps it.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_person.setName(text);
        setWindowTitle(text);
    });
    connect(m_contact, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_person.setContactInfo(BorrowerDetailRules::storedContact(text)); });

    m_bannerRow = new QWidget(content);
    m_bannerRow->setObjectName(QStringLiteral("undoBanner"));
    auto *bannerLayout = new QHBoxLayout(m_bannerRow);
    bannerLayout->setContentsMargins(0, 0, 0, 0);
    m_bannerText = new QLabel(m_bannerRow);
    m_bannerText->setObjectName(QStringLiteral("undoBannerText"));
    // The text contains a book title; plain text keeps a title with markup characters from being
    // rendered as rich text.
    m_bannerText->setTextFormat(Qt::PlainText);
    QPalette bannerPalette = m_bannerText->palette();
    bannerPalette.setColor(QPalette::WindowText, Theme::emerald());
    m_bannerText->setPalette(bannerPalette);
    bannerLayout->addWidget(m_bannerText, 1);
    auto *undo = new SubtleButton(QStringLiteral("Undo"), {Theme::sapphire(), false, false}, m_bannerRow);
    undo->setObjectName(QStringLiteral("undoButton"));
    undo->setAccessibleName(QStringLiteral("Undo"));
    connect(undo, &QPushButton::clicked, this, &BorrowerDetailView::undoReturn);
    bannerLayout->addWidget(undo);
    column->addWidget(m_bannerRow);

    m_current = new QGroupBox(QStringLiteral("Currently Has"), content);
    m_current->setObjectName(QStringLiteral("currentLoans"));
    m_currentRows = new QVBoxLayout(m_current);
    column->addWidget(m_current);
    m_history = new QGroupBox(QStringLiteral("Borrowing History"), content);
    m_history->setObjectName(QStringLiteral("loanHistory"));
    m_historyRows = new QVBoxLayout(m_history);
    column->addWidget(m_history);

    auto *remove = new SubtleButton(QStringLiteral("Remove From Friends"), {Theme::ruby(), false, false}, content);
    remove->setObjectName(QStringLiteral("removeFromFriendsButton"));
    remove->setAccessibleName(QStringLiteral("Remove From Friends"));
    remove->setDestructive(true);
    connect(remove, &QPushButton::clicked, this, &BorrowerDetailView::confirmRemoval);
    column->addWidget(remove, 0, Qt::AlignLeft);
    column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll);

    // Connected once all the widgets exist, since both slots use them. The two direct calls below
    // then fill the page without waiting for a first signal.
    connect(&m_loans, &LiveQueryBase::resultsChanged, this, &BorrowerDetailView::rebuild);
    connect(m_banner, &UndoBanner::changed, this, &BorrowerDetailView::refreshBanner);
    rebuild();
    refreshBanner();
}

// Empties both boxes and fills them again from the person's present loans. It keeps nothing
// between runs, so a second call, such as one from the loan query after a return made here,
// produces the same rows.
void BorrowerDetailView::rebuild()
{
    // A person has few loans, so plain rows are rebuilt rather than kept in a model.
    clear(m_currentRows);
    const std::vector<Loan *> current = BorrowerDetailRules::currentLoans(m_person);
    for (Loan *loan : current) {
        auto *row = new QWidget(m_current);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *title = new QLabel(BorrowerDetailRules::bookTitle(*loan), row);
        title->setTextFormat(Qt::PlainText);
        texts->addWidget(title);
        const BorrowerDetailRules::StatusLine status = BorrowerDetailRules::statusLine(*loan);
        // Overdue lines get their own label, as they need a red palette and a larger role than the
        // secondary caption used for due and since lines.
        if (status.kind == BorrowerDetailRules::StatusLine::Kind::Overdue) {
            auto *line = new QLabel(status.text, row);
            line->setFont(Theme::font(Theme::TextStyle::Subheadline));
            QPalette palette = line->palette();
            palette.setColor(QPalette::WindowText, Theme::systemRed());
            line->setPalette(palette);
            texts->addWidget(line);
        } else {
            texts->addWidget(TextLabel::make(status.text, Theme::TextStyle::Caption, TextLabel::Tone::Secondary, row));
        }
        layout->addLayout(texts, 1);
        auto *returnButton = new SubtleButton(QStringLiteral("Return"), {Theme::emerald(), false, false}, row);
        returnButton->setObjectName(QStringLiteral("returnButton"));
        returnButton->setAccessibleName(QStringLiteral("Return ") + BorrowerDetailRules::bookTitle(*loan));
        // The handler holds the loan's pointer, not a row number, so it still means the same loan
        // when the list changes; the loan must live as long as its row.
        connect(returnButton, &QPushButton::clicked, this, [this, loan] { returnLoan(*loan); });
        layout->addWidget(returnButton);
        m_currentRows->addWidget(row);
    }
    // Hides the whole box, heading included, when nothing is out; the history box below follows
    // the same rule.
    m_current->setVisible(!current.empty());

    clear(m_historyRows);
    const std::vector<Loan *> history = BorrowerDetailRules::historyLoans(m_person);
    for (Loan *loan : history) {
        auto *title = new QLabel(BorrowerDetailRules::bookTitle(*loan), m_history);
        title->setTextFormat(Qt::PlainText);
        m_historyRows->addWidget(title);
        m_historyRows->addWidget(TextLabel::make(BorrowerDetailRules::loanRangeText(*loan), Theme::TextStyle::Caption,
                                                 TextLabel::Tone::Secondary, m_history));
    }
    m_history->setVisible(!history.empty());
}

// Shows or hides the banner row to match what the banner holds. With no item the row is hidden and
// the label keeps its last text, which is replaced before the row is next used.
void BorrowerDetailView::refreshBanner()
{
    // The cast is unchecked, so this page's banner must be given loans and nothing else.
    auto *loan = static_cast<Loan *>(m_banner->item());
    m_bannerRow->setVisible(loan != nullptr);
    if (loan)
        m_bannerText->setText(BorrowerDetailRules::undoBannerText(*loan));
}

// LoanReturn gets the banner along with the loan so that the return can be undone. The direct
// rebuild then moves the loan from the current box to the history without relying on the query's
// signal.
void BorrowerDetailView::returnLoan(Loan &loan)
{
    LoanReturn::markReturned(loan, m_environment.lending, *m_banner);
    rebuild();
}

void BorrowerDetailView::undoReturn()
{
    auto *loan = static_cast<Loan *>(m_banner->item());
    // Nothing is held when no return is waiting to be undone, so a late click or call does
    // nothing.
    if (!loan)
        return;
    LoanReturn::undo(*loan, m_environment.lending, *m_banner);
    rebuild();
}

// Asks first and returns before there is an answer; the removal happens in the handler connected
// below.
void BorrowerDetailView::confirmRemoval()
{
    const DestructiveQuestion question = DestructiveQuestion::make(
        this, QStringLiteral("removeFriendConfirmation"), BorrowerDetailRules::removeConfirmationTitle(m_person),
        BorrowerDetailRules::removeConfirmationMessage(), QStringLiteral("Remove Friend"),
        QStringLiteral("removeFriendButton"));
    QMessageBox *box = question.box;
    QPushButton *remove = question.action;
    connect(box, &QMessageBox::buttonClicked, this, [this, remove](QAbstractButton *clicked) {
        // Any other button, such as the one that cancels, leaves the person untouched.
        if (clicked != remove)
            return;
        // Done before the signal, so whoever listens to removed() already finds the person marked
        // as removed.
        BorrowerListRules::remove(m_person, m_environment.context, m_environment.cloudSession);
        emit removed();
        // A listener of removed() may already have closed this page. Checking that it is still on
        // top prevents popping the page beneath it, and a page outside any stack is simply left
        // open.
        if (NavigationStack *stack = NavigationStack::of(this); stack && stack->top() == this)
            stack->pop();
    });
    // open() shows the box without blocking, so the handler has to be connected before this point.
    box->open();
}

} // namespace tomekeeper
