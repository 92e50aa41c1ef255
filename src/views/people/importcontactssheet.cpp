/*
 * Lets the user pick people from the address book, on three stacked pages: progress, a message,
 * and the list. The constructor starts the background read; when it finishes, show chooses the
 * page and emits loaded. From then on clicks and searches change only m_selection, and refreshRows
 * redraws the rows, the count and the import button from it. Importing passes the selection's
 * choices to the context and ends with an alert whose Done button closes the sheet.
 */
#include "views/people/importcontactssheet.h"

#include "platform/contacts/contactstore.h"
#include "services/contacts/contactsaccessresult.h"
#include "services/contacts/contactsimportservice.h"
#include "views/common/contentunavailableview.h"
#include "views/common/subtlebutton.h"
#include "views/common/symbols.h"
#include "views/common/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace tomekeeper {

namespace {
// Each row carries its contact's id under this role. A search leaves rows out, so a row number
// would not lead back to the right entry in m_contacts.
constexpr int idRole = Qt::UserRole + 1;
}

ImportContactsSheet::ImportContactsSheet(const ViewEnvironment &environment, QSet<QString> existingNames,
                                         const ContactStore &store, QWidget *parent)
    : QDialog(parent)
    , m_environment(environment)
    , m_selection(std::move(existingNames))
    , m_watcher(new QFutureWatcher<ContactsAccessResult>(this))
{
    setObjectName(QStringLiteral("importContactsSheet"));
    setWindowTitle(QStringLiteral("Import from Contacts"));
    setWindowModality(Qt::WindowModal);
    resize(460, 520);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    auto *header = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("Import from Contacts"), this);
    QFont titleFont = title->font();
    // Scaled from the label's own font, so 10 points become 14.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setBold(true);
    title->setFont(titleFont);
    header->addWidget(title);
    header->addStretch();
    auto *cancel = new SubtleButton(QStringLiteral("Cancel"), SubtleButtonStyle{Theme::sapphire()}, this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // Push buttons in a dialog are auto-default unless told otherwise, and Cancel would then take
    // Return while it has the focus.
    cancel->setAutoDefault(false);
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    header->addWidget(cancel);
    layout->addLayout(header);

    // The order in which pages are added fixes their indexes: 0 for loading, 1 for messages, 2 for
    // the list. The other methods switch by these numbers, so a page put in between would shift
    // them.
    m_pages = new QStackedLayout;
    auto *loading = new QWidget(this);
    auto *loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addStretch();
    auto *progress = new QProgressBar(loading);
    // An empty range turns the bar into a busy indicator, as there is no count to show while
    // reading.
    progress->setRange(0, 0);
    loadingLayout->addWidget(progress);
    auto *loadingLabel = new QLabel(QStringLiteral("Reading your contacts…"), loading);
    loadingLabel->setAlignment(Qt::AlignCenter);
    loadingLayout->addWidget(loadingLabel);
    loadingLayout->addStretch();
    m_pages->addWidget(loading);

    m_messagePage = new QWidget(this);
    // The layout installs itself on the page and stays empty until showMessage puts a view in it.
    new QVBoxLayout(m_messagePage);
    m_pages->addWidget(m_messagePage);

    auto *ready = new QWidget(this);
    auto *readyLayout = new QVBoxLayout(ready);
    readyLayout->setContentsMargins(0, 0, 0, 0);
    m_search = new QLineEdit(ready);
    m_search->setObjectName(QStringLiteral("contactsSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search contacts"));
    m_search->setAccessibleName(QStringLiteral("Search contacts"));
    readyLayout->addWidget(m_search);
    m_list = new QListWidget(ready);
    m_list->setObjectName(QStringLiteral("contactsList"));
    m_list->setAccessibleName(QStringLiteral("Contacts"));
    readyLayout->addWidget(m_list, 1);
    auto *footer = new QHBoxLayout;
    m_count = new QLabel(ready);
    m_count->setObjectName(QStringLiteral("selectedCount"));
    footer->addWidget(m_count);
    footer->addStretch();
    // Created without a title; refreshRows fills it in before the list page is first seen by the
    // user.
    m_import = new SubtleButton(QString(), SubtleButtonStyle{Theme::emerald(), true}, ready);
    m_import->setObjectName(QStringLiteral("importButton"));
    // Return imports the chosen people; it never presses Cancel.
    m_import->setDefault(true);
    footer->addWidget(m_import);
    readyLayout->addLayout(footer);
    m_pages->addWidget(ready);
    layout->addLayout(m_pages, 1);

    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_selection.setSearchText(text);
        refreshRows();
    });
    // The id is read before refreshRows, because that clears the list and deletes the item passed
    // in here.
    connect(m_list, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) {
        m_selection.toggle(item->data(idRole).toString());
        refreshRows();
    });
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        m_selection.toggle(item->data(idRole).toString());
        refreshRows();
    });
    connect(m_import, &QAbstractButton::clicked, this, &ImportContactsSheet::importChosen);
    // Connected before the future is set, so that a read which ends at once is not missed. The
    // watcher reports in this object's thread, where the widgets may be touched.
    connect(m_watcher, &QFutureWatcherBase::finished, this, [this] { show(m_watcher->result()); });
    m_watcher->setFuture(ContactsImportService::requestAccessAndFetchInBackground(store));
}

// Takes the standard contact store, while the constructor accepts any. The call to QDialog::open
// is qualified because this static function hides it, and it returns without waiting for the user.
ImportContactsSheet *ImportContactsSheet::open(const ViewEnvironment &environment, const QSet<QString> &existingNames,
                                               QWidget *opener)
{
    auto *sheet = new ImportContactsSheet(environment, existingNames, ContactStore::standard(), opener);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->QDialog::open();
    return sheet;
}

// Ends the loading state. A failed read, denied access and an empty address book each lead to the
// message page, and only a non-empty list leads to the rows. The state and page are set before
// loaded is emitted, so a listener finds both settled.
void ImportContactsSheet::show(const ContactsAccessResult &result)
{
    switch (result.kind()) {
    case ContactsAccessResult::Kind::Failed:
        showMessage(QStringLiteral("exclamationmark.triangle"), QStringLiteral("Couldn't Read Contacts"),
                    result.errorDescription(), QStringLiteral("failed"));
        break;
    case ContactsAccessResult::Kind::Denied:
        showMessage(QStringLiteral("person.crop.circle.badge.xmark"), QStringLiteral("Contacts Access Is Off"),
                    ContactsImportService::deniedDescription(result.searchedLocations()), QStringLiteral("denied"));
        break;
    case ContactsAccessResult::Kind::Granted:
        m_contacts = result.contacts();
        // Access can be granted and still yield nobody; that gets its own message instead of a
        // bare list with a disabled button.
        if (m_contacts.isEmpty()) {
            showMessage(QStringLiteral("person.2"), QStringLiteral("No Contacts Found"),
                        QStringLiteral("There's no one with a name in your Contacts to import."),
                        QStringLiteral("empty"));
        } else {
            m_state = QStringLiteral("ready");
            m_pages->setCurrentIndex(2);
            refreshRows();
        }
        break;
    }
    emit loaded();
}

// The view is added to whatever the page already holds. The constructor sets a single future, so
// one result arrives and one view goes in.
void ImportContactsSheet::showMessage(const QString &symbol, const QString &title, const QString &description,
                                      const QString &state)
{
    m_state = state;
    m_messagePage->layout()->addWidget(new ContentUnavailableView(symbol, title, description, m_messagePage));
    m_pages->setCurrentIndex(1);
}

// Rebuilds every row from the contacts that pass the search. The choices live in m_selection by
// contact id, not in the items, so clearing the list does not lose them.
void ImportContactsSheet::refreshRows()
{
    m_list->clear();
    for (const ImportableContact &contact : m_selection.filtered(m_contacts)) {
        // The text grows by a line for each fact that applies: someone with contact information
        // who is already added gets three lines, someone with neither gets just the name.
        QString text = contact.name;
        if (contact.contactInfo)
            text += QStringLiteral("\n") + *contact.contactInfo;
        if (m_selection.isAlreadyAdded(contact))
            text += QStringLiteral("\nAlready added");
        const bool chosen = m_selection.isSelected(contact.id);
        // Giving the list as parent also appends the item to it, and the list then owns it.
        auto *item = new QListWidgetItem(
            Symbols::icon(chosen ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
                          chosen ? Theme::sapphire() : palette().color(QPalette::PlaceholderText)),
            text, m_list);
        item->setData(idRole, contact.id);
        // A screen reader gets the name alone instead of the multi-line text, and the description
        // says what sighted users see only from the icon.
        item->setData(Qt::AccessibleTextRole, contact.name);
        item->setData(Qt::AccessibleDescriptionRole,
                      chosen ? QStringLiteral("Selected") : QStringLiteral("Not selected"));
    }
    // The count, the title and the enabled state come from the selection as a whole, not from the
    // rows now visible.
    m_count->setText(m_selection.selectedCountText());
    m_import->setText(m_selection.importButtonTitle());
    m_import->setAccessibleName(m_selection.importButtonTitle());
    m_import->setEnabled(m_selection.canImport());
}

// Callers can reach this without the button, so the selection is asked again before anything is
// written.
void ImportContactsSheet::importChosen()
{
    if (!m_selection.canImport())
        return;
    // All contacts are passed, not the filtered rows, so a search still in the field does not
    // narrow what the selection can pick from.
    const QString message = m_selection.importSelected(m_contacts, m_environment.context);
    // The title is the alert's text too: a window title alone is not seen everywhere.
    const QString title = QStringLiteral("Import Finished");
    auto *alert = new QMessageBox(QMessageBox::NoIcon, title, title, QMessageBox::NoButton, this);
    alert->setInformativeText(message);
    alert->setObjectName(QStringLiteral("importFinishedAlert"));
    QPushButton *done = alert->addButton(QStringLiteral("Done"), QMessageBox::AcceptRole);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // The sheet stays open behind the alert until Done is clicked, and then closes as accepted.
    connect(alert, &QMessageBox::buttonClicked, this, [this, done](QAbstractButton *button) {
        if (button == done)
            accept();
    });
    alert->open();
}

} // namespace tomekeeper
