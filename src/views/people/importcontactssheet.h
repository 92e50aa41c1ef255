#pragma once

#include "services/contacts/contactsimportselection.h"
#include "services/contacts/importablecontact.h"
#include "views/common/viewenvironment.h"

#include <QDialog>
#include <QFutureWatcher>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedLayout;

namespace tomekeeper {

class ContactsAccessResult;
class ContactStore;

// "Import from Contacts": reads the address book off the main thread, lets the user pick people and
// adds those not yet listed.
class ImportContactsSheet : public QDialog {
    Q_OBJECT

public:
    ImportContactsSheet(const ViewEnvironment &environment, QSet<QString> existingNames, const ContactStore &store,
                        QWidget *parent = nullptr);

    // Window-modal over the opener, deleted when closed.
    static ImportContactsSheet *open(const ViewEnvironment &environment, const QSet<QString> &existingNames,
                                     QWidget *opener);

    const ContactsImportSelection &selection() const { return m_selection; }
    QListWidget *list() const { return m_list; }
    QPushButton *importButton() const { return m_import; }
    // The shown state: "loading", "failed", "denied", "empty" or "ready".
    QString state() const { return m_state; }
    void importChosen();

signals:
    void loaded();

private:
    void show(const ContactsAccessResult &result);
    void showMessage(const QString &symbol, const QString &title, const QString &description, const QString &state);
    void refreshRows();

    ViewEnvironment m_environment;
    ContactsImportSelection m_selection;
    QList<ImportableContact> m_contacts;
    QFutureWatcher<ContactsAccessResult> *m_watcher;
    QStackedLayout *m_pages = nullptr;
    QWidget *m_messagePage = nullptr;
    QLineEdit *m_search = nullptr;
    QListWidget *m_list = nullptr;
    QLabel *m_count = nullptr;
    QPushButton *m_import = nullptr;
    QString m_state = QStringLiteral("loading");
};

} // namespace tomekeeper
