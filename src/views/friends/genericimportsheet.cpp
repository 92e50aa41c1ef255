/*
 * Asks whose book list was read from a file and signals when the user wants it imported. The sheet
 * neither imports anything nor closes itself: its confirm button only emits importRequested(), and
 * the receiver can then read list(), name() and email() from the sheet. One rule on the name,
 * FriendsRules::canImportBookList, decides both whether the button is enabled and whether the
 * signal goes out.
 */
#include "views/friends/genericimportsheet.h"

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

// The body has to read m_list, not the parameter, which has been moved from by then.
GenericImportSheet::GenericImportSheet(FriendsRules::BookList list, QWidget *parent)
    : QDialog(parent)
    , m_list(std::move(list))
{
    setObjectName(QStringLiteral("genericImportSheet"));
    setWindowTitle(QStringLiteral("Whose Library Is This?"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(400);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);
    auto *heading = new QLabel(QStringLiteral("Whose Library Is This?"), this);
    heading->setFont(Theme::font(Theme::TextStyle::Title3, QFont::Bold));
    layout->addWidget(heading);
    // The file name is the user's, but it is still shown as it stands, never as markup.
    QLabel *found = TextLabel::wrapping(FriendsRules::namingSheetText(m_list), Theme::TextStyle::Callout,
                                        TextLabel::Tone::Secondary, this);
    found->setObjectName(QStringLiteral("foundText"));
    layout->addWidget(found);

    auto *form = new QFormLayout;
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("friendNameField"));
    m_name->setAccessibleName(QStringLiteral("Friend's name"));
    auto *nameLabel = new QLabel(QStringLiteral("Friend's name"), this);
    nameLabel->setBuddy(m_name);
    form->addRow(nameLabel, m_name);
    m_email = new QLineEdit(this);
    m_email->setObjectName(QStringLiteral("friendEmailField"));
    m_email->setAccessibleName(QStringLiteral("Email (optional)"));
    auto *emailLabel = new QLabel(QStringLiteral("Email (optional)"), this);
    emailLabel->setBuddy(m_email);
    form->addRow(emailLabel, m_email);
    layout->addLayout(form);

    const SheetButtons buttons = SheetButtons::make(this, FriendsRules::importButtonTitle(m_list), Theme::emerald(),
                                                    QStringLiteral("importButton"));
    m_import = buttons.confirm;
    // The name is tested again on the click, so the signal goes out only for a name the rule
    // accepts, whatever state the button is in.
    connect(m_import, &QPushButton::clicked, this, [this] {
        if (FriendsRules::canImportBookList(m_name->text()))
            emit importRequested();
    });
    layout->addLayout(buttons.row);

    connect(m_name, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_import->setEnabled(FriendsRules::canImportBookList(text)); });
    // textChanged comes only with a change, so the state for the untouched field has to be set
    // once here.
    m_import->setEnabled(FriendsRules::canImportBookList(m_name->text()));
}

QString GenericImportSheet::name() const
{
    return m_name->text();
}

QString GenericImportSheet::email() const
{
    // Handed over as typed and not checked by the sheet, so it may be empty or malformed.
    return m_email->text();
}

} // namespace tomekeeper
