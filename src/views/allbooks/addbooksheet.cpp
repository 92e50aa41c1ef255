/*
 * Builds the dialog for adding a book by hand and drives an AddBookForm from it. Edits to the
 * fields or the copies run update, which copies the widgets into the form and then sets the
 * preview line, the Add button and the progress bar from the form's answers. Add and Return both
 * run add, which marks the form as adding, inserts the book from a zero timer, emits added and
 * accepts the dialog.
 */
#include "views/allbooks/addbooksheet.h"

#include "views/common/sheetbuttons.h"
#include "views/common/subtlebutton.h"
#include "views/common/textlabel.h"
#include "views/common/theme.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace tomekeeper {

AddBookSheet::AddBookSheet(const ViewEnvironment &environment, QWidget *parent)
    : QDialog(parent)
    , m_environment(environment)
{
    setObjectName(QStringLiteral("addBookSheet"));
    setWindowTitle(QStringLiteral("Add a Book"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(440);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);
    auto *heading = new QLabel(QStringLiteral("Add a Book"), this);
    heading->setFont(Theme::font(Theme::TextStyle::Title2, QFont::Bold));
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);

    auto *form = new QFormLayout;
    // Shared by the five text fields, so each refreshes the form when its text changes and submits
    // on Return. It captures by reference and must not outlive this constructor.
    const auto field = [&](const QString &label, const QString &name, const QString &prompt) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(name);
        edit->setAccessibleName(label);
        edit->setPlaceholderText(prompt);
        auto *caption = new QLabel(label, this);
        caption->setBuddy(edit);
        form->addRow(caption, edit);
        connect(edit, &QLineEdit::textChanged, this, &AddBookSheet::update);
        connect(edit, &QLineEdit::returnPressed, this, &AddBookSheet::add);
        return edit;
    };
    m_title = field(QStringLiteral("Title"), QStringLiteral("addBookTitleField"),
                    QStringLiteral("Start typing — even part of the title works"));
    m_author = field(QStringLiteral("Author (optional)"), QStringLiteral("addBookAuthorField"), QString());
    m_genre = field(QStringLiteral("Genre (optional)"), QStringLiteral("addBookGenreField"), QString());
    m_location = field(QStringLiteral("Location (optional)"), QStringLiteral("addBookLocationField"),
                       QStringLiteral("e.g. Bookshelf, E-book, or Box 3"));
    m_tags = field(QStringLiteral("Tags (optional)"), QStringLiteral("addBookTagsField"),
                   QStringLiteral("Comma-separated, e.g. reference, ministry"));
    m_copies = new QSpinBox(this);
    m_copies->setObjectName(QStringLiteral("addBookCopiesStepper"));
    m_copies->setAccessibleName(QStringLiteral("Copies"));
    m_copies->setPrefix(QStringLiteral("Copies: "));
    m_copies->setRange(AddBookForm::minimumCopies, AddBookForm::maximumCopies);
    m_copies->setValue(1);
    // Connected after the range and value are set: raising the box from 0 to 1 emits valueChanged,
    // and update would then use the preview and buttons before they exist.
    connect(m_copies, &QSpinBox::valueChanged, this, &AddBookSheet::update);
    form->addRow(m_copies);
    layout->addLayout(form);

    m_preview = new QLabel(this);
    m_preview->setObjectName(QStringLiteral("addBookPreview"));
    m_preview->setFont(Theme::font(Theme::TextStyle::Caption));
    m_preview->setWordWrap(true);
    TextLabel::setTone(m_preview, TextLabel::Tone::Secondary);
    layout->addWidget(m_preview);

    const SheetButtons buttons =
        SheetButtons::make(this, QStringLiteral("Add"), Theme::emerald(), QStringLiteral("addBookAddButton"));
    m_cancel = buttons.cancel;
    m_cancel->setObjectName(QStringLiteral("addBookCancelButton"));
    m_add = buttons.confirm;
    connect(m_add, &QPushButton::clicked, this, &AddBookSheet::add);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("addBookProgress"));
    // A range of 0 to 0 makes Qt draw a busy bar without a percentage.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedWidth(60);
    m_progress->hide();
    // The spinner stands where Add was while the book is being added.
    buttons.row->insertWidget(buttons.row->indexOf(m_add), m_progress);
    layout->addLayout(buttons.row);
    // Runs last because it needs every widget above. With the title still empty it leaves Add
    // disabled and the preview hidden.
    update();
}

// Hides QWidget::update, so inside this class the name means a refresh of the form and not a
// repaint.
void AddBookSheet::update()
{
    m_form.title = m_title->text();
    m_form.author = m_author->text();
    m_form.genre = m_genre->text();
    m_form.location = m_location->text();
    m_form.tags = m_tags->text();
    m_form.quantity = m_copies->value();
    const std::optional<QString> preview = m_form.previewLine();
    m_preview->setText(preview.value_or(QString()));
    m_preview->setVisible(preview.has_value());
    m_add->setEnabled(m_form.canAdd());
    m_add->setVisible(!m_form.isAdding());
    m_progress->setVisible(m_form.isAdding());
}

void AddBookSheet::add()
{
    update();
    // Return can get here while Add is disabled or hidden, so beginAdd is what stops a blank title
    // or a second add.
    if (!m_form.beginAdd())
        return;
    update();
    // The insert waits for the event loop so that the swap to the progress bar comes first. With
    // the sheet as context object, the call is dropped if the sheet is destroyed before it runs.
    QTimer::singleShot(0, this, [this] {
        Book *book = m_form.finishAdd(m_environment.context);
        emit added(book);
        accept();
    });
}

} // namespace tomekeeper
