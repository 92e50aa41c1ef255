/*
 * Shows the people as a list, or a placeholder card when there are none, and turns clicks, keys
 * and menu choices into opening, adding or removing a person. The list model is the common source:
 * rows are resolved to people through it, and the add and import sheets get the e-mails or names
 * already in it. Its reloaded signal drives refresh, which sets the window title and picks the
 * page. Dialogs opened here do not block; their outcome arrives later through signals or the
 * model.
 */
#include "views/people/borrowersview.h"

#include "models/borrower.h"
#include "views/common/contentunavailableview.h"
#include "views/common/destructivequestion.h"
#include "views/common/emptystatecard.h"
#include "views/common/itemactivation.h"
#include "views/common/navigationstack.h"
#include "views/common/stainedglassbackground.h"
#include "views/common/subtlebutton.h"
#include "views/common/theme.h"
#include "views/people/addborrowersheet.h"
#include "views/people/borrowerdetailview.h"
#include "views/people/borrowerlistmodel.h"
#include "views/people/borrowerlistrules.h"
#include "views/people/borrowerrowdelegate.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tomekeeper {

BorrowersView::BorrowersView(const ViewEnvironment &environment, QWidget *parent)
    : QWidget(parent)
    , m_environment(environment)
    , m_personScreen([](Borrower &person, const ViewEnvironment &shared) -> QWidget * {
        return new BorrowerDetailView(person, shared);
    })
    , m_model(new BorrowerListModel(environment.context, this))
{
    setObjectName(QStringLiteral("borrowersView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);

    // The title is the window's and shows in the top bar, not again in the page.
    auto *header = new QHBoxLayout;
    // The stretch takes the free width, which pushes both buttons to the right edge.
    header->addStretch(1);
    auto *import =
        new SubtleButton(QStringLiteral("Import from Contacts\u2026"), {Theme::sapphire(), false, false}, this);
    import->setObjectName(QStringLiteral("importContactsButton"));
    import->setAccessibleName(QStringLiteral("Import from Contacts\u2026"));
    import->setSymbol(QStringLiteral("person.crop.circle.badge.plus"));
    // The names are collected at the click, not when the view is built, so people added in between
    // are included.
    connect(import, &QPushButton::clicked, this, [this] {
        if (m_openImport)
            m_openImport(this, BorrowerListRules::existingNames(m_model->people()));
    });
    header->addWidget(import);
    auto *add = new SubtleButton(QStringLiteral("Add Friend"), {Theme::sapphire(), false, false}, this);
    add->setObjectName(QStringLiteral("addFriendToolbarButton"));
    add->setAccessibleName(QStringLiteral("Add Friend"));
    add->setSymbol(QStringLiteral("person.badge.plus"));
    connect(add, &QPushButton::clicked, this, &BorrowersView::openAddSheet);
    header->addWidget(add);
    layout->addLayout(header);

    m_pages = new QStackedWidget(this);
    layout->addWidget(m_pages, 1);
    m_list = new QListView(m_pages);
    m_list->setObjectName(QStringLiteral("borrowersList"));
    m_list->setAccessibleName(QStringLiteral("Friends"));
    m_list->setModel(m_model);
    // A view does not take ownership of its delegate, so the list is made its parent to have it
    // deleted along with the list.
    m_list->setItemDelegate(new BorrowerRowDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    // Without this policy the list would not emit customContextMenuRequested, and the handler
    // below would never run.
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    StainedGlassBackground::clearScrollBackground(m_list);
    m_listPage = m_list;
    m_pages->addWidget(m_list);

    const BorrowerListRules::EmptyState empty = BorrowerListRules::emptyState();
    auto *placeholder = new ContentUnavailableView(empty.symbol, empty.title, empty.description);
    placeholder->setObjectName(QStringLiteral("borrowersEmptyState"));
    m_emptyPage = new EmptyStateCard(environment.preferences, placeholder, m_pages);
    m_pages->addWidget(m_emptyPage);

    // A row is a link: one click opens the person, as Return does.
    ItemActivation::connect(m_list, this, [this](const QModelIndex &index) {
        if (Borrower *person = m_model->personAt(index.row()))
            openPerson(*person);
    });
    // The position is in the viewport's coordinates, which is what indexAt expects and why the
    // menu is placed through the viewport. A point below the last row gives an invalid index with
    // row -1; when the model has no person for the row, no menu is shown.
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        Borrower *person = m_model->personAt(m_list->indexAt(at).row());
        if (!person)
            return;
        QMenu menu(this);
        QAction *remove = menu.addAction(BorrowerListRules::deleteMenuTitle(*person));
        // exec waits for a choice and returns null when the menu is dismissed, which never equals
        // the remove action.
        if (menu.exec(m_list->viewport()->mapToGlobal(at)) == remove)
            confirmRemoval(*person);
    });
    // The Delete key asks as well, rather than removing on the spot.
    auto *deleteAction = new QAction(QStringLiteral("Delete"), m_list);
    deleteAction->setShortcut(QKeySequence::Delete);
    // The shortcut works only while the list itself has the focus, so Delete pressed in another
    // widget does not ask to remove the current person.
    deleteAction->setShortcutContext(Qt::WidgetShortcut);
    connect(deleteAction, &QAction::triggered, this, [this] {
        if (Borrower *person = m_model->personAt(m_list->currentIndex().row()))
            confirmRemoval(*person);
    });
    // A shortcut is active only once its action belongs to a widget; being the action's parent is
    // not enough.
    m_list->addAction(deleteAction);

    connect(m_model, &BorrowerListModel::reloaded, this, &BorrowersView::refresh);
    // The signal covers later reloads only, so the first title and page are set by hand.
    refresh();
}

// Both the title and the page follow the model's current count: with no people the placeholder
// page shows, and from one person on the list does.
void BorrowersView::refresh()
{
    const QString title = BorrowerListRules::title(qsizetype(m_model->people().size()));
    setWindowTitle(title);
    m_pages->setCurrentWidget(m_model->people().empty() ? m_emptyPage : m_listPage);
}

// The sheet gets the e-mails known at this moment, and closing it deletes it. The call returns as
// soon as the sheet is shown, so nothing has been added yet when it comes back.
void BorrowersView::openAddSheet()
{
    auto *sheet = new AddBorrowerSheet(m_environment.context, m_environment.cloudSession,
                                       BorrowerListRules::existingEmails(m_model->people()), window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

// Returns once the question is shown. The removal runs in the button handler, and only when the
// clicked button is the very one the question returned as its action; any other answer changes
// nothing.
void BorrowersView::confirmRemoval(Borrower &person)
{
    const DestructiveQuestion question = DestructiveQuestion::make(
        this, QStringLiteral("removeFriendConfirmation"), BorrowerListRules::deleteConfirmationTitle(person),
        BorrowerListRules::deleteConfirmationMessage(), QStringLiteral("Remove Friend"),
        QStringLiteral("removeFriendButton"));
    QMessageBox *box = question.box;
    QPushButton *remove = question.action;
    // Records stay in the context for its whole life, so the person outlives the dialog.
    Borrower *target = &person;
    connect(box, &QMessageBox::buttonClicked, this, [this, remove, target](QAbstractButton *clicked) {
        if (clicked == remove)
            BorrowerListRules::remove(*target, m_environment.context, m_environment.cloudSession);
    });
    box->open();
}

// The signal goes out first and in every case, so a listener hears of the request even when no
// page is pushed.
void BorrowersView::openPerson(Borrower &person)
{
    emit personRequested(&person);
    // Calling an empty std::function throws, so clearing the factory leaves just the signal.
    if (!m_personScreen)
        return;
    // The stack is looked up before the page is built; outside a navigation stack no page is
    // created that nobody would take over.
    if (NavigationStack *stack = NavigationStack::of(this))
        stack->push(m_personScreen(person, m_environment));
}

} // namespace tomekeeper
