/*
 * Takes a title from the line edit to the owner's callback, with m_isAdding marking the time
 * between. While it is set, update() disables the text and swaps the button for a progress bar.
 * The callback runs from a zero timer, after add() has returned to the event loop.
 */
#include "views/common/quickaddbookfield.h"

#include "models/textutils.h"
#include "views/common/subtlebutton.h"
#include "views/common/theme.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace tomekeeper {

QuickAddBookField::QuickAddBookField(const QString &placeholder, AddCallback onAdd, QWidget *parent)
    : QWidget(parent)
    , m_onAdd(std::move(onAdd))
{
    setObjectName(QStringLiteral("quickAddBookField"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *row = new QHBoxLayout;
    m_text = new QLineEdit(this);
    m_text->setObjectName(QStringLiteral("quickAddTextField"));
    m_text->setPlaceholderText(placeholder);
    m_text->setAccessibleName(placeholder);
    connect(m_text, &QLineEdit::textChanged, this, &QuickAddBookField::update);
    connect(m_text, &QLineEdit::returnPressed, this, &QuickAddBookField::add);
    m_add = new SubtleButton(QStringLiteral("Add"), SubtleButtonStyle{Theme::emerald(), true}, this);
    m_add->setObjectName(QStringLiteral("quickAddButton"));
    m_add->setAccessibleName(QStringLiteral("Add"));
    connect(m_add, &QPushButton::clicked, this, &QuickAddBookField::add);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("quickAddProgress"));
    // An empty range makes the bar a busy indicator with no percentage.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedWidth(40);
    m_progress->hide();
    row->addWidget(m_text, 1);
    row->addWidget(m_progress);
    row->addWidget(m_add);
    column->addLayout(row);
    // Sets the first state, and must follow the creation of all three widgets because update()
    // touches each.
    update();
}

void QuickAddBookField::update()
{
    m_text->setEnabled(!m_isAdding);
    m_add->setVisible(!m_isAdding);
    m_progress->setVisible(m_isAdding);
    m_add->setEnabled(!TextUtils::trimmedWhitespaceAndNewlines(m_text->text()).isEmpty());
}

void QuickAddBookField::add()
{
    const QString title = TextUtils::trimmedWhitespaceAndNewlines(m_text->text());
    // Return reaches this even when the button is disabled, so blank titles and repeated calls are
    // stopped here.
    if (title.isEmpty() || m_isAdding)
        return;
    m_isAdding = true;
    update();
    // Having this as context cancels the call if the field is destroyed first. The title is
    // captured by value, so it does not depend on the line edit.
    QTimer::singleShot(0, this, [this, title] {
        if (m_onAdd)
            m_onAdd(title, std::nullopt, std::nullopt, std::nullopt);
        m_text->clear();
        m_isAdding = false;
        update();
        // The focus comes after update() because a disabled line edit cannot take it.
        m_text->setFocus(Qt::OtherFocusReason);
    });
}

} // namespace tomekeeper
