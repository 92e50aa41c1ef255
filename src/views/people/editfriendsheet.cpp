/*
 * Edits a person's name and e-mail in a window-modal dialog whose fields copy every change into an
 * EditFriendForm. The form decides whether saving is allowed, and the Save button follows its
 * answer. Saving runs in a fixed order: the form writes to the context, the sync of the personal
 * library starts, and the dialog closes as accepted.
 */
#include "views/people/editfriendsheet.h"

#include "services/cloud/cloudsession.h"
#include "views/common/sheetbuttons.h"
#include "views/common/subtlebutton.h"
#include "views/common/textlabel.h"
#include "views/common/theme.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace tomekeeper {

// The form keeps a reference to the person, not a copy, so the person must outlive the sheet.
EditFriendSheet::EditFriendSheet(Borrower &person, const ViewEnvironment &environment, QWidget *parent)
    : QDialog(parent)
    , m_environment(environment)
    , m_form(person)
{
    setObjectName(QStringLiteral("editFriendSheet"));
    setWindowTitle(QStringLiteral("Edit Friend"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(410);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);
    auto *heading = new QLabel(QStringLiteral("Edit Friend"), this);
    heading->setFont(Theme::font(Theme::TextStyle::Title2, QFont::Bold));
    layout->addWidget(heading);
    layout->addWidget(
        TextLabel::wrapping(QStringLiteral("Use their Quillory email to keep libraries and loans connected."),
                            Theme::TextStyle::Callout, TextLabel::Tone::Secondary, this));

    auto *form = new QFormLayout;
    m_name = new QLineEdit(m_form.name, this);
    m_name->setObjectName(QStringLiteral("nameField"));
    m_name->setAccessibleName(QStringLiteral("Name"));
    auto *nameLabel = new QLabel(QStringLiteral("Name"), this);
    nameLabel->setBuddy(m_name);
    form->addRow(nameLabel, m_name);
    m_email = new QLineEdit(m_form.email, this);
    m_email->setObjectName(QStringLiteral("emailField"));
    m_email->setAccessibleName(QStringLiteral("Quillory email (optional)"));
    // This only hints at a suitable on-screen keyboard and checks nothing; the field may well
    // start with a phone number.
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    auto *emailLabel = new QLabel(QStringLiteral("Quillory email (optional)"), this);
    emailLabel->setBuddy(m_email);
    form->addRow(emailLabel, m_email);
    layout->addLayout(form);

    const SheetButtons buttons =
        SheetButtons::make(this, QStringLiteral("Save"), Theme::emerald(), QStringLiteral("saveButton"));
    m_save = buttons.confirm;
    connect(m_save, &QPushButton::clicked, this, &EditFriendSheet::save);
    layout->addLayout(buttons.row);

    // Connected after the field got its first text, so that text does not pass through here; the
    // button's first state is set at the end of the constructor.
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_form.name = text;
        m_save->setEnabled(m_form.canSave());
    });
    // The e-mail has no say in canSave, so the button is left alone.
    connect(m_email, &QLineEdit::textChanged, this, [this](const QString &text) { m_form.email = text; });
    m_save->setEnabled(m_form.canSave());
}

// The parent is the opener's whole window, which the modal sheet then blocks. With a null opener
// the sheet has no parent and still deletes itself on closing.
EditFriendSheet *EditFriendSheet::open(const ViewEnvironment &environment, Borrower &person, QWidget *opener)
{
    auto *sheet = new EditFriendSheet(person, environment, opener ? opener->window() : nullptr);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // The static open of this class hides the one in QDialog, so the base call has to be
    // qualified.
    sheet->QDialog::open();
    return sheet;
}

void EditFriendSheet::save()
{
    // Callers can reach save without the button, so its disabled state is not enough to keep an
    // empty name out.
    if (!m_form.canSave())
        return;
    m_form.save(m_environment.context);
    // Started after the form has written to the context, so that the sync sees the new name and
    // e-mail.
    m_environment.cloudSession.syncPersonalLibrary(m_environment.context);
    accept();
}

} // namespace tomekeeper
