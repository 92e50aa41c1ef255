#include "views/common/sharedloanalert.h"

#include "services/sharedloanstore.h"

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
    auto *box = new QMessageBox(&m_screen);
    m_box = box;
    box->setObjectName(QStringLiteral("sharedLoanAlert"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setWindowTitle(m_title);
    // Backend sentences can carry another account's words.
    box->setTextFormat(Qt::PlainText);
    box->setText(*message);
    box->setStandardButtons(QMessageBox::Ok);
    box->setEscapeButton(QMessageBox::Ok);
    connect(box, &QMessageBox::finished, this, [this, shown = *message] {
        m_box = nullptr;
        m_store.dismissPresentedError(shown);
    });
    box->open();
}

} // namespace tomekeeper
