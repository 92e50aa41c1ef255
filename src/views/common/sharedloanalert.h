#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

namespace tomekeeper {

class SharedLoanStore;

// Shows the shared-loan store's sentences over a screen, one at a time, as plain text: the action's first,
// then the refresh's; closing the alert clears the one it showed.
class SharedLoanAlert : public QObject {
    Q_OBJECT

public:
    SharedLoanAlert(QWidget &screen, SharedLoanStore &store, QString title);

    QMessageBox *box() const { return m_box; }

private:
    void showPending();

    QWidget &m_screen;
    SharedLoanStore &m_store;
    QString m_title;
    QPointer<QMessageBox> m_box;
};

} // namespace tomekeeper
