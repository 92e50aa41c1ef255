#include "views/people/addborrowersheet.h"

#include "views/common/subtlebutton.h"
#include "views/common/textlabel.h"
#include "views/common/theme.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace tomekeeper {

AddBorrowerSheet::AddBorrowerSheet(ModelContext &context, QSet<QString> existingEmails, QWidget *parent)
    : QDialog(parent)
    , m_context(context)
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

    auto *form = new QFormLayout;
    m_email = new QLineEdit(this);
    m_email->setObjectName(QStringLiteral("contactField"));
    m_email->setAccessibleName(QStringLiteral("Contact details (optional)"));
    auto *emailLabel = new QLabel(QStringLiteral("Contact details (optional)"), this);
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
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setFont(Theme::font(Theme::TextStyle::Caption));
    QPalette errorPalette = m_error->palette();
    errorPalette.setColor(QPalette::WindowText, Theme::ruby());
    m_error->setPalette(errorPalette);
    layout->addWidget(m_error);

    auto *buttons = new QHBoxLayout;
    auto *cancel = new SubtleButton(QStringLiteral("Cancel"), {Theme::sapphire(), false, false}, this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setAccessibleName(QStringLiteral("Cancel"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_add = new SubtleButton(QStringLiteral("Add Friend"), {Theme::emerald(), true, false}, this);
    m_add->setObjectName(QStringLiteral("addFriendButton"));
    m_add->setAccessibleName(QStringLiteral("Add Friend"));
    m_add->setDefault(true);
    connect(m_add, &QPushButton::clicked, this, &AddBorrowerSheet::save);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_add);
    layout->addLayout(buttons);

    connect(m_name, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_form.name = text;
        sync();
    });
    connect(m_email, &QLineEdit::textChanged, this, [this](const QString &text) { m_form.email = text; });
    sync();
}

void AddBorrowerSheet::sync()
{
    m_add->setEnabled(m_form.canSave());
    m_error->setVisible(m_form.errorMessage().has_value());
    if (m_form.errorMessage())
        m_error->setText(*m_form.errorMessage());
}

void AddBorrowerSheet::save()
{
    if (!m_form.canSave())
        return;
    if (Borrower *person = m_form.save(m_context)) {
        emit added(person);
        accept();
        return;
    }
    sync();
}

} // namespace tomekeeper
