/*
 * Puts a details widget into a window-modal dialog, as the root of a navigation stack below a Done
 * button.
 */
#include "views/allbooks/bookdetailssheet.h"

#include "views/common/navigationstack.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace tomekeeper {

BookDetailsSheet::BookDetailsSheet(QWidget *details, QWidget *parent)
    : QDialog(parent)
    , m_stack(new NavigationStack(this))
    , m_done(new QPushButton(QStringLiteral("Done"), this))
{
    setObjectName(QStringLiteral("bookDetailsSheet"));
    // Done and Escape delete the dialog through this flag, so it has to be created on the heap,
    // and a plain pointer to it is invalid after closing.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    // The title is read once, so later changes to the widget's title do not show here.
    setWindowTitle(details ? details->windowTitle() : QString());
    setMinimumSize(minimumSheetSize);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(12, 10, 12, 6);
    m_done->setObjectName(QStringLiteral("bookDetailsDone"));
    m_done->setAccessibleName(QStringLiteral("Done"));
    // Escape and Done close alike; Return stays with the fields being edited.
    m_done->setAutoDefault(false);
    connect(m_done, &QPushButton::clicked, this, &QDialog::reject);
    bar->addWidget(m_done);
    bar->addStretch(1);
    layout->addLayout(bar);
    layout->addWidget(m_stack, 1);
    m_stack->setRoot(details);
}

} // namespace tomekeeper
