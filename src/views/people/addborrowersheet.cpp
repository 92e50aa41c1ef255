/*
 * Shows the dialog that adds a person, with a box offering a setup note to copy when the session
 * has an account e-mail. Typing goes straight into m_form, which decides whether saving is allowed
 * and does the storing. sync() is the way back: it sets the buttons, the notes and the error from
 * m_form and the session, and runs after each change that affects them. A successful save emits
 * added() and closes the dialog; a failed one leaves it open with the reason.
 */
#include "views/people/addborrowersheet.h"

#include "services/cloud/cloudsession.h"
#include "views/common/sheetbuttons.h"
#include "views/common/subtlebutton.h"
#include "views/common/textlabel.h"
#include "views/common/theme.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QFormLayout>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace tomekeeper {

AddBorrowerSheet::AddBorrowerSheet(ModelContext &context, const CloudSession &session, QSet<QString> existingEmails,
                                   QWidget *parent)
    : QDialog(parent)
    , m_context(context)
    , m_session(session)
    , m_existingEmails(std::move(existingEmails))
{
    setObjectName(QStringLiteral("addBorrowerSheet"));
    setWindowTitle(QStringLiteral("Add a Friend"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(430);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);
    auto *heading = new QLabel(QStringLiteral("Add a Friend"), this);
    heading->setFont(Theme::font(Theme::TextStyle::Title2, QFont::Bold));
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);
    auto *intro =
        new QLabel(QStringLiteral("Save a name and optional contact details. Nothing is sent or shared."), this);
    intro->setFont(Theme::font(Theme::TextStyle::Callout));
    intro->setWordWrap(true);
    intro->setAlignment(Qt::AlignCenter);
    TextLabel::setTone(intro, TextLabel::Tone::Secondary);
    layout->addWidget(intro);
    // Built even when there is no account e-mail; sync() decides whether it shows, so a sign-in
    // while the sheet is open can bring it up.
    m_invitation = makeInvitationBox();
    layout->addWidget(m_invitation);
    connect(&m_session, &CloudSession::changed, this, &AddBorrowerSheet::sync);

    auto *form = new QFormLayout;
    m_email = new QLineEdit(this);
    m_email->setObjectName(QStringLiteral("contactField"));
    m_email->setAccessibleName(QStringLiteral("Contact details (optional)"));
    auto *emailLabel = new QLabel(QStringLiteral("Contact details (optional)"), this);
    // Set by hand because addRow makes a buddy only when it is given the label as a string, not as
    // a widget.
    emailLabel->setBuddy(m_email);
    form->addRow(emailLabel, m_email);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("nameField"));
    m_name->setPlaceholderText(QStringLiteral("Friend\u2019s name"));
    m_name->setAccessibleName(QStringLiteral("Name"));
    auto *nameLabel = new QLabel(QStringLiteral("Name"), this);
    nameLabel->setBuddy(m_name);
    form->addRow(nameLabel, m_name);
    layout->addLayout(form);

    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("addBorrowerError"));
    // Keeps an error text that happens to contain markup characters from being read as rich text.
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setFont(Theme::font(Theme::TextStyle::Caption));
    QPalette errorPalette = m_error->palette();
    errorPalette.setColor(QPalette::WindowText, Theme::ruby());
    m_error->setPalette(errorPalette);
    layout->addWidget(m_error);

    const SheetButtons buttons =
        SheetButtons::make(this, QStringLiteral("Add Friend"), Theme::emerald(), QStringLiteral("addFriendButton"));
    m_add = buttons.confirm;
    connect(m_add, &QPushButton::clicked, this, &AddBorrowerSheet::save);
    layout->addLayout(buttons.row);

    // Only the name decides whether the person can be added, so only this field needs a sync() on
    // each change. The contact is just stored.
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_form.name = text;
        sync();
    });
    connect(m_email, &QLineEdit::textChanged, this, [this](const QString &text) { m_form.email = text; });
    // Has to come last, since it touches the widgets made above. It gives the first state: the
    // name is empty, so the add button is disabled, and the error is hidden.
    sync();
}

// Besides returning the box, this sets m_accountEmail, m_copy and m_copied. sync() uses all three
// without a check, so it must not run before this.
QWidget *AddBorrowerSheet::makeInvitationBox()
{
    auto *box = new QFrame(this);
    box->setObjectName(QStringLiteral("invitationBox"));
    QColor tint = Theme::sapphire();
    tint.setAlphaF(0.10f);
    // The selector names the box because QLabel is a QFrame too; a plain QFrame rule would also
    // tint the labels inside. HexArgb keeps the alpha of 0.10 in the colour text, which the
    // default format would drop.
    box->setStyleSheet(QStringLiteral("QFrame#invitationBox { background: %1; border-radius: 12px; }")
                           .arg(tint.name(QColor::HexArgb)));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    column->addWidget(TextLabel::withSymbol(QStringLiteral("person.badge.plus"), QStringLiteral("Send an invitation"),
                                            Theme::sapphire(),
                                            Theme::font(Theme::TextStyle::Subheadline, QFont::DemiBold), box));
    column->addWidget(TextLabel::wrapping(QStringLiteral("Your friend only needs to accept the invitation in their "
                                                         "Friends tab. They do not need to add you separately."),
                                          Theme::TextStyle::Caption, TextLabel::Tone::Secondary, box));
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    m_accountEmail = new QLabel(box);
    m_accountEmail->setObjectName(QStringLiteral("accountEmail"));
    m_accountEmail->setTextFormat(Qt::PlainText);
    m_accountEmail->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont mono = Theme::font(Theme::TextStyle::Caption);
    // Only the family comes from the system's fixed font, so the size stays that of the caption
    // style.
    mono.setFamily(QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    m_accountEmail->setFont(mono);
    row->addWidget(m_accountEmail, 0, Qt::AlignVCenter);
    row->addStretch(1);
    m_copy = new SubtleButton(QStringLiteral("Copy Setup Message"), {Theme::sapphire(), false, false}, box);
    m_copy->setObjectName(QStringLiteral("copySetupMessageButton"));
    // Push buttons in a dialog are auto-default, so without this Enter in a text field could press
    // the copy button.
    m_copy->setAutoDefault(false);
    connect(m_copy, &QPushButton::clicked, this, &AddBorrowerSheet::copySetupMessage);
    row->addWidget(m_copy, 0, Qt::AlignVCenter);
    column->addLayout(row);
    auto *copied = TextLabel::wrapping(
        QStringLiteral("Copied a ready-to-send note. Paste it into a text or email to your friend."),
        Theme::TextStyle::Caption, TextLabel::Tone::Primary, box);
    QPalette copiedPalette = copied->palette();
    copiedPalette.setColor(QPalette::WindowText, Theme::emerald());
    copied->setPalette(copiedPalette);
    m_copied = copied;
    m_copied->setObjectName(QStringLiteral("copiedSetupMessageNote"));
    column->addWidget(m_copied);
    return box;
}

void AddBorrowerSheet::copySetupMessage()
{
    // Read at the press and not when the box was built, so the note names the account signed in
    // now. Without an address nothing is copied and the clipboard keeps what it had.
    const std::optional<QString> email = m_session.accountEmail();
    if (!email || email->isEmpty())
        return;
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(AddBorrowerForm::setupMessage(*email));
    m_form.copiedSetupMessage = true;
    sync();
}

// Writes only to widgets and never to the two input fields, so it cannot set off textChanged and
// call itself again. It may run as often as needed.
void AddBorrowerSheet::sync()
{
    const std::optional<QString> email = m_session.accountEmail();
    m_invitation->setVisible(email && !email->isEmpty());
    // Falls back to an empty text, so the address of an account that has signed out does not
    // linger in the hidden label.
    m_accountEmail->setText(email.value_or(QString()));
    const QString copyText =
        m_form.copiedSetupMessage ? QStringLiteral("Copied") : QStringLiteral("Copy Setup Message");
    m_copy->setText(copyText);
    m_copy->setAccessibleName(copyText);
    m_copy->setSymbol(m_form.copiedSetupMessage ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"));
    m_copied->setVisible(m_form.copiedSetupMessage);
    m_add->setEnabled(m_form.canSave());
    m_error->setVisible(m_form.errorMessage().has_value());
    // Without an error the label is hidden, so its text needs no clearing.
    if (m_form.errorMessage())
        m_error->setText(*m_form.errorMessage());
}

void AddBorrowerSheet::save()
{
    // The button is already disabled in this state; the check here keeps the rule for a call that
    // arrives some other way.
    if (!m_form.canSave())
        return;
    if (Borrower *person = m_form.save(m_context)) {
        // Emitted before accept(), so directly connected receivers have the person before the
        // dialog reports that it has finished.
        emit added(person);
        accept();
        return;
    }
    // Reached only when the save failed: shows the reason, while the fields keep what was typed
    // for another try.
    sync();
}

} // namespace tomekeeper
