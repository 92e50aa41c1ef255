/*
 * Shows the store's pending error over its screen, one box at a time. A message that arrives while
 * the screen is hidden or a box is open is left in the store.
 */
#include "views/common/sharedloanalert.h"

#include "services/cloud/sharedloanstore.h"
#include "views/common/okalert.h"

#include <QMessageBox>
#include <QWidget>

namespace tomekeeper {

SharedLoanAlert::SharedLoanAlert(QWidget &screen, SharedLoanStore &store, QString title)
    : QObject(&screen)
    , m_screen(screen)
    , m_store(store)
    , m_title(std::move(title))
{
    connect(&store, &SharedLoanStore::changed, this, &SharedLoanAlert::showPending);
}

void SharedLoanAlert::showPending()
{
    const std::optional<QString> message = m_store.presentedErrorMessage();
    if (!message || m_box || !m_screen.isVisible())
        return;
    QMessageBox *box =
        OkAlert::make(&m_screen, QStringLiteral("sharedLoanAlert"), QMessageBox::NoIcon, m_title, *message);
    m_box = box;
    connect(box, &QMessageBox::finished, this, [this, shown = *message] {
        // Cleared before the dismissal, so that if the store signals a change in response,
        // showPending() is free to open the next message.
        m_box = nullptr;
        m_store.dismissPresentedError(shown);
    });
    box->open();
}

} // namespace tomekeeper
