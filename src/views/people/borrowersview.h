#pragma once

#include "views/common/viewenvironment.h"

#include <QWidget>

#include <functional>

class QListView;
class QStackedWidget;

namespace tomekeeper {

class Borrower;
class BorrowerListModel;

// The people the user lends to: a row per listed person with what they have out, adding a person,
// opening a person's page and removing a person after asking.
class BorrowersView : public QWidget {
    Q_OBJECT

public:
    explicit BorrowersView(const ViewEnvironment &environment, QWidget *parent = nullptr);

    // Builds the page pushed over this screen for a person (BorrowerDetailView unless replaced). The contacts
    // import sheet is opened through its own hook; without one, its button does nothing.
    using PersonScreenFactory = std::function<QWidget *(Borrower &person, const ViewEnvironment &environment)>;
    void setPersonScreenFactory(PersonScreenFactory factory) { m_personScreen = std::move(factory); }
    using ImportSheetOpener = std::function<void(QWidget *opener, const QSet<QString> &existingNames)>;
    void setImportSheetOpener(ImportSheetOpener opener) { m_openImport = std::move(opener); }

    BorrowerListModel &model() const { return *m_model; }

    void openAddSheet();
    // Asks first; only "Remove Friend" removes.
    void confirmRemoval(Borrower &person);
    void openPerson(Borrower &person);

signals:
    void personRequested(tomekeeper::Borrower *person);

private:
    void refresh();

    ViewEnvironment m_environment;
    PersonScreenFactory m_personScreen;
    ImportSheetOpener m_openImport;
    BorrowerListModel *m_model;
    QStackedWidget *m_pages = nullptr;
    QWidget *m_listPage = nullptr;
    QWidget *m_emptyPage = nullptr;
    QListView *m_list = nullptr;
};

} // namespace tomekeeper
