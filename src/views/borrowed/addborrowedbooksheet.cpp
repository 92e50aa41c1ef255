/*
 * Builds a dialog for recording a book borrowed from someone, then stores that loan. The owner is
 * either picked from the stored people or typed in, and updateState() derives row visibility,
 * button states and the preview line from the current mode and text. save() settles the owner
 * first, then goes one of two ways: recordLocally() when there is no email or no cloud client,
 * otherwise reportToOwner() and, once the backend answers, recordReported(). A failed store or
 * report takes back what the attempt inserted and unlocks the sheet for another try. Because the
 * backend can answer after the sheet is gone, the later steps hold it through a QPointer.
 */
#include "views/borrowed/addborrowedbooksheet.h"

#include "models/borrowedbook.h"
#include "models/daycalendar.h"
#include "models/textutils.h"
#include "services/cloud/cloudsession.h"
#include "services/cloud/sharedloanmessage.h"
#include "services/cloud/sharedloanservice.h"
#include "services/cloud/sharedloanstore.h"
#include "store/modelcontext.h"
#include "store/storeerror.h"
#include "views/common/busyindicator.h"
#include "views/common/okalert.h"
#include "views/common/subtlebutton.h"
#include "views/common/textlabel.h"
#include "views/common/theme.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tomekeeper {

namespace {
// Sets an order but no filter, so the query also returns people that other screens might leave
// out; save() relies on that when it looks for a typed name.
FetchDescriptor<Borrower> everyPersonByName()
{
    FetchDescriptor<Borrower> descriptor;
    descriptor.lessThan = [](const Borrower &a, const Borrower &b) {
        return QString::localeAwareCompare(a.name(), b.name()) < 0;
    };
    return descriptor;
}

// A person this attempt added for a new owner goes again when nothing was stored for the book.
void takeBack(ModelContext &context, Borrower *created)
{
    // The pointer is null when the owner was already stored. The isDeleted() check keeps a person
    // who was removed in the meantime from being removed twice.
    if (created && !created->isDeleted())
        context.remove(*created);
}

// The buddy link ties the label to its field, and the same text becomes the field's accessible
// name, so a screen reader announces the picker and the name field with the same question.
QLabel *fieldLabel(const QString &text, QWidget *field, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setBuddy(field);
    field->setAccessibleName(text);
    return label;
}
} // namespace

AddBorrowedBookSheet::AddBorrowedBookSheet(const ViewEnvironment &environment, QWidget *parent)
    : QDialog(parent)
    , m_environment(environment)
    , m_people(environment.context, everyPersonByName())
    , m_dateBorrowed(DayCalendar::current().now())
{
    setObjectName(QStringLiteral("addBorrowedBookSheet"));
    setWindowTitle(QStringLiteral("Add a Book You Borrowed"));
    setWindowModality(Qt::WindowModal);
    // Closing destroys the sheet, so code that runs after a backend reply must check its QPointer
    // before touching a member.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedWidth(420);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);

    auto *heading = new QLabel(QStringLiteral("Add a Book You Borrowed"), this);
    heading->setFont(Theme::font(Theme::TextStyle::Title2, QFont::Bold));
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);

    auto *form = new QFormLayout;
    m_title = new QLineEdit(this);
    m_title->setObjectName(QStringLiteral("addBorrowedTitle"));
    m_title->setPlaceholderText(QStringLiteral("Full book title"));
    form->addRow(fieldLabel(QStringLiteral("Book title"), m_title, this), m_title);
    m_author = new QLineEdit(this);
    m_author->setObjectName(QStringLiteral("addBorrowedAuthor"));
    form->addRow(fieldLabel(QStringLiteral("Author (optional)"), m_author, this), m_author);

    // The owner rows of both modes share the form's columns; the mode hides the other's rows.
    m_form = form;
    m_picker = new QComboBox(this);
    m_picker->setObjectName(QStringLiteral("addBorrowedPersonPicker"));
    form->addRow(fieldLabel(QStringLiteral("Whose book is it?"), m_picker, this), m_picker);
    m_someoneNew = new QPushButton(QStringLiteral("+ Someone New"), this);
    m_someoneNew->setObjectName(QStringLiteral("addBorrowedSomeoneNew"));
    m_someoneNew->setAccessibleName(m_someoneNew->text());
    // Push buttons in a dialog are auto-default unless told otherwise, and a focused one would
    // then take the Enter key from Add.
    m_someoneNew->setAutoDefault(false);
    form->addRow(m_someoneNew);

    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("addBorrowedOwnerName"));
    form->addRow(fieldLabel(QStringLiteral("Whose book is it?"), m_name, this), m_name);
    m_contact = new QLineEdit(this);
    m_contact->setObjectName(QStringLiteral("addBorrowedOwnerContact"));
    form->addRow(fieldLabel(QStringLiteral("Phone or Email (optional)"), m_contact, this), m_contact);
    m_chooseExisting = new QPushButton(QStringLiteral("Choose Someone From Your People List"), this);
    m_chooseExisting->setObjectName(QStringLiteral("addBorrowedChooseExisting"));
    m_chooseExisting->setAccessibleName(m_chooseExisting->text());
    m_chooseExisting->setAutoDefault(false);
    form->addRow(m_chooseExisting);

    m_date = new QDateEdit(m_dateBorrowed.date(), this);
    m_date->setObjectName(QStringLiteral("addBorrowedDate"));
    m_date->setCalendarPopup(true);
    form->addRow(fieldLabel(QStringLiteral("Borrowed on"), m_date, this), m_date);
    layout->addLayout(form);

    m_matchPreview = new QLabel(this);
    m_matchPreview->setObjectName(QStringLiteral("addBorrowedMatchPreview"));
    m_matchPreview->setFont(Theme::font(Theme::TextStyle::Caption));
    m_matchPreview->setWordWrap(true);
    TextLabel::setTone(m_matchPreview, TextLabel::Tone::Secondary);
    layout->addWidget(m_matchPreview);

    auto *note =
        new QLabel(QStringLiteral("This is your private borrowing record on this computer. New people are saved in "
                                  "Friends; no notifications are sent."),
                   this);
    note->setFont(Theme::font(Theme::TextStyle::Caption));
    note->setWordWrap(true);
    TextLabel::setTone(note, TextLabel::Tone::Secondary);
    layout->addWidget(note);

    auto *buttons = new QHBoxLayout;
    auto *cancel = new SubtleButton(QStringLiteral("Cancel"), SubtleButtonStyle{Theme::sapphire(), false, false}, this);
    cancel->setObjectName(QStringLiteral("addBorrowedCancel"));
    cancel->setAccessibleName(cancel->text());
    cancel->setAutoDefault(false);
    buttons->addWidget(cancel);
    buttons->addStretch();
    m_add = new SubtleButton(QStringLiteral("Add"), SubtleButtonStyle{Theme::emerald(), true, false}, this);
    m_add->setObjectName(QStringLiteral("addBorrowedAdd"));
    m_add->setAccessibleName(m_add->text());
    m_add->setDefault(true);
    buttons->addWidget(m_add);
    m_savingIndicator = new BusyIndicator(16, this);
    m_savingIndicator->setObjectName(QStringLiteral("addBorrowedSaving"));
    m_savingIndicator->setAccessibleName(QStringLiteral("Saving"));
    m_savingIndicator->hide();
    buttons->addWidget(m_savingIndicator);
    layout->addLayout(buttons);

    // Calls done() directly and so passes by the m_isSaving check in reject(): Cancel closes the
    // sheet even while a report is running.
    connect(cancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    connect(m_add, &QPushButton::clicked, this, &AddBorrowedBookSheet::save);
    connect(m_someoneNew, &QPushButton::clicked, this, [this] { setAddingNew(true); });
    connect(m_chooseExisting, &QPushButton::clicked, this, [this] { setAddingNew(false); });
    // The field edits the day alone, so the time of day from when the sheet opened is carried
    // over: opened at 14:30 and set to 3 May, the loan is dated 3 May 14:30.
    connect(m_date, &QDateEdit::dateChanged, this,
            [this](QDate date) { m_dateBorrowed = QDateTime(date, m_dateBorrowed.time()); });
    // Title and owner name are the two text fields canSave() reads; author and contact are
    // optional and need no refresh.
    for (QLineEdit *field : {m_title, m_name})
        connect(field, &QLineEdit::textChanged, this, &AddBorrowedBookSheet::updateState);
    connect(m_picker, &QComboBox::currentIndexChanged, this, &AddBorrowedBookSheet::updateState);
    connect(&m_people, &LiveQueryBase::resultsChanged, this, &AddBorrowedBookSheet::reloadPeople);

    // Has to come after every widget is built, since it ends in updateState(), which touches the
    // form rows, the Add button, the indicator and the preview.
    reloadPeople();
    // Someone with no people starts with the name and contact fields and never sees the picker.
    if (m_people.size() == 0)
        m_isAddingNew = true;
    updateState();
}

QPushButton *AddBorrowedBookSheet::addButton() const
{
    return m_add;
}

// Refills the picker whenever the people query changes, keeping the current choice by id rather
// than by position, as a new name can shift the rows.
void AddBorrowedBookSheet::reloadPeople()
{
    const QVariant picked = m_picker->currentData();
    // Clearing and refilling would otherwise fire currentIndexChanged and run updateState() on a
    // half-filled list. With signals blocked, the call at the end does that work once.
    const QSignalBlocker blocker(m_picker);
    m_picker->clear();
    // This entry carries no data, so currentData() is invalid while it is selected; canSave() and
    // save() read that as nobody picked.
    m_picker->addItem(QStringLiteral("Select..."));
    for (const Borrower *person : m_people.results())
        m_picker->addItem(person->name(), person->id());
    // findData() gives -1 when the picked person has left the list, and the max() below turns that
    // into 0, the "Select..." row, which disables Add until someone is picked again.
    const int index = picked.isValid() ? m_picker->findData(picked) : 0;
    m_picker->setCurrentIndex(std::max(index, 0));
    updateState();
}

void AddBorrowedBookSheet::setAddingNew(bool addingNew)
{
    // Text typed in the other mode is kept while its rows are hidden; save() reads the fields of
    // the current mode, so it does no harm.
    m_isAddingNew = addingNew;
    updateState();
}

bool AddBorrowedBookSheet::pickingMode() const
{
    // The size check matters apart from the flag: if the last person disappears while the picker
    // is showing, the sheet falls back to the name fields instead of offering an empty list.
    return !m_isAddingNew && m_people.size() > 0;
}

bool AddBorrowedBookSheet::canSave() const
{
    if (m_title->text().trimmed().isEmpty())
        return false;
    if (pickingMode())
        return m_picker->currentData().isValid();
    return !m_name->text().trimmed().isEmpty();
}

// Can be called at any time and as often as needed, because it recomputes everything from the
// fields and flags. Whatever changes m_isSaving or m_isAddingNew must call it afterwards, unless
// the sheet is about to close.
void AddBorrowedBookSheet::updateState()
{
    const bool picking = pickingMode();
    // Hiding by row takes the label away together with its field, and the form leaves no gap.
    m_form->setRowVisible(m_picker, picking);
    m_form->setRowVisible(m_someoneNew, picking);
    m_form->setRowVisible(m_name, !picking);
    m_form->setRowVisible(m_contact, !picking);
    m_form->setRowVisible(m_chooseExisting, !picking && m_people.size() > 0);
    m_add->setEnabled(canSave() && !m_isSaving);
    m_add->setVisible(!m_isSaving);
    m_savingIndicator->setVisible(m_isSaving);
    // Depends on the trimmed length alone: " It " counts 2 and shows nothing, "Emma" counts 4 and
    // shows the line.
    m_matchPreview->setText(m_title->text().trimmed().size() >= 3
                                ? QStringLiteral("No match found yet — the book will be added exactly as typed.")
                                : QString());
    m_matchPreview->setVisible(!m_matchPreview->text().isEmpty());
    // Grow with a shown line or row rather than squeeze the rows above it.
    if (layout()) {
        // The layout must take in the changed rows before its height is asked for. The max() lets
        // the sheet grow but not shrink: at 400 high and needing 430 it becomes 430, and stays
        // there when the row goes again.
        layout()->activate();
        resize(width(), std::max(height(), heightForWidth(width())));
    }
}

// Checks the input again rather than trusting the button state, resolves the owner, locks the
// sheet, then hands over to the local or the reported path. The early returns leave nothing
// inserted and the sheet unlocked.
void AddBorrowedBookSheet::save()
{
    if (m_isSaving)
        return;
    const QString title = m_title->text().trimmed();
    if (title.isEmpty())
        return;

    ModelContext &context = m_environment.context;
    Owner owner;
    Borrower *created = nullptr;
    const std::vector<Borrower *> people = m_people.results();
    if (pickingMode()) {
        const QVariant picked = m_picker->currentData();
        if (!picked.isValid())
            return;
        // Looks the person up by id, since two people may share a name. Someone no longer in the
        // results ends the attempt quietly.
        const auto person = std::find_if(people.begin(), people.end(),
                                         [&](const Borrower *candidate) { return candidate->id() == picked.toUuid(); });
        if (person == people.end())
            return;
        owner = {(*person)->name(), (*person)->contactInfo()};
    } else {
        const QString name = m_name->text().trimmed();
        if (name.isEmpty())
            return;
        // A typed name that is already in the people list (removed people too) reuses that person as stored.
        const auto person = std::find_if(people.begin(), people.end(), [&](const Borrower *candidate) {
            // Lower-casing both sides makes a typed "anna lee" find "Anna Lee"; the stored name
            // and contact are then used, and the contact typed in the sheet is ignored.
            return QString::localeAwareCompare(candidate->name().toLower(), name.toLower()) == 0;
        });
        if (person != people.end()) {
            owner = {(*person)->name(), (*person)->contactInfo()};
        } else {
            const QString contact = m_contact->text().trimmed();
            owner = {name, contact.isEmpty() ? std::nullopt : std::optional(contact)};
            // The one place where created becomes non-null. The person is inserted here but saved
            // together with the book, so each later failure path has to pass created to
            // takeBack().
            created = context.insert(std::make_unique<Borrower>(name, owner.contact, DayCalendar::current().now()));
        }
    }

    // Set after the last early return; any earlier and a rejected input would leave the sheet
    // locked with its Add button hidden.
    m_isSaving = true;
    updateState();

    const QString author = m_author->text();
    const std::optional<QString> typedAuthor = author.isEmpty() ? std::nullopt : std::optional(author);
    // Reads the owner's resolved contact, so a stored person's email sends the report just as a
    // newly typed one does.
    const std::optional<QString> email = TextUtils::emailIn(owner.contact);
    if (email && m_environment.cloudSession.client())
        return reportToOwner({*email, title, typedAuthor, m_dateBorrowed}, owner.name, created);
    recordLocally(title, typedAuthor, owner.name, created);
}

// Stores the loan on this computer without contacting the backend. BorrowedBook::record() fills in
// recorded, which its takeBack() needs to undo that same step if the save fails.
void AddBorrowedBookSheet::recordLocally(const QString &title, const std::optional<QString> &author,
                                         const QString &ownerName, Borrower *created)
{
    ModelContext &context = m_environment.context;
    BorrowedBook::RecordedCopy recorded;
    BorrowedBook *stored =
        BorrowedBook::record(context, title, author, ownerName, m_dateBorrowed, std::nullopt, &recorded);

    if (!context.save()) {
        // Take back what this attempt added, so pressing Add again records the book once.
        BorrowedBook::takeBack(context, *stored, recorded);
        takeBack(context, created);
        failed(this, m_environment.cloudSession, context.lastError().description());
        return;
    }
    m_isSaving = false;
    accept();
}

void AddBorrowedBookSheet::reportToOwner(const Report &report, const QString &ownerName, Borrower *created)
{
    CloudSession &session = m_environment.cloudSession;
    // The backend already holds this report from an attempt whose save failed: link that loan again.
    if (m_reported && m_reported->report == report && session.userID() == m_reported->userID)
        return recordReported(this, m_environment, report, ownerName, created, m_reported->loanID);

    // Remembers which sign-in the report belongs to, so the reply can tell whether the account
    // changed while it was under way.
    const quint64 epoch = session.identityEpoch();
    QPointer<AddBorrowedBookSheet> sheet(this);
    // The report runs to its end even when the sheet closes meanwhile.
    SharedLoanService(*session.client())
        .reportBorrowedBook(report.ownerEmail, report.title, report.author, report.checkoutDate,
                            [sheet, environment = m_environment, report, ownerName, created,
                             epoch](const std::optional<SharedLoan> &loan, const std::optional<BackendError> &error) {
                                // The userID() half of this check also guarantees a value for the
                                // dereference further down, where the loan is remembered.
                                CloudSession &current = environment.cloudSession;
                                // Another account signed in meanwhile: its library never gets this loan.
                                if (current.identityEpoch() != epoch || !current.userID()) {
                                    // An account change unlocks the sheet without an alert, and
                                    // m_reported stays as it was.
                                    takeBack(environment.context, created);
                                    if (sheet) {
                                        sheet->m_isSaving = false;
                                        sheet->updateState();
                                    }
                                    return;
                                }
                                if (!loan) {
                                    takeBack(environment.context, created);
                                    failed(sheet, current, error ? error->description() : QString());
                                    return;
                                }
                                // Remembered before the local save is tried. If that save fails,
                                // pressing Add with the same details and account reuses this loan
                                // id; a changed title makes a different report and sends a new
                                // one.
                                if (sheet)
                                    sheet->m_reported = Reported{report, *current.userID(), loan->id};
                                recordReported(sheet, environment, report, ownerName, created, loan->id);
                            });
}

// Runs both from the backend reply and from a retry, and uses no sheet member until the end, so
// the loan is stored even when the sheet is already closed.
void AddBorrowedBookSheet::recordReported(QPointer<AddBorrowedBookSheet> sheet, const ViewEnvironment &environment,
                                          const Report &report, const QString &ownerName, Borrower *created,
                                          const QUuid &loanID)
{
    ModelContext &context = environment.context;
    BorrowedBook *inserted = BorrowedBook::insertReported(context, loanID, report.title, report.author, ownerName,
                                                          report.checkoutDate, std::nullopt);
    if (!context.save()) {
        // insertReported() may return null, in which case there is no book to remove.
        if (inserted)
            context.remove(*inserted);
        takeBack(context, created);
        failed(sheet, environment.cloudSession, context.lastError().description());
        return;
    }
    // The sheet stays locked until the refresh calls back, then closes; it may have been cancelled
    // by then, hence the check.
    environment.sharedLoanStore.refresh(context, true, [sheet] {
        if (!sheet)
            return;
        sheet->m_isSaving = false;
        sheet->accept();
    });
}

void AddBorrowedBookSheet::failed(QPointer<AddBorrowedBookSheet> sheet, CloudSession &session,
                                  const QString &description)
{
    // Comes before the sheet check so that the failure is recorded even with nobody left to show
    // it to.
    session.recordFailure(description);
    if (!sheet)
        return;
    sheet->m_isSaving = false;
    sheet->updateState();
    sheet->showFailure(sharedLoanMessage(description));
}

// Escape and the window's close button arrive here, and both are ignored while a save is running.
void AddBorrowedBookSheet::reject()
{
    if (!m_isSaving)
        QDialog::reject();
}

void AddBorrowedBookSheet::showFailure(const QString &message)
{
    // open() returns at once instead of waiting for an answer, so the backend callback that led
    // here can finish while the alert is showing.
    OkAlert::make(this, QStringLiteral("addBorrowedFailureAlert"), QMessageBox::Warning,
                  QStringLiteral("Couldn’t Add to Both Libraries"),
                  message.isEmpty() ? QStringLiteral("Please try again.") : message)
        ->open();
}

} // namespace tomekeeper
