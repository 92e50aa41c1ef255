#pragma once

#include "views/addbooks/booklistdropimport.h"

#include <QColor>
#include <QDialog>
#include <QPointer>
#include <QUuid>

#include <vector>

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QWidget;

namespace tomekeeper {

class Preferences;

// "Add These Books": where the books of a dropped list go, the own library or a friend's. It draws the
// state of a BookListDropImport and forwards every choice to it; it closes once the list is stored or
// dropped, and closing it any other way drops the list.
class DropImportDestinationSheet : public QDialog {
    Q_OBJECT

public:
    DropImportDestinationSheet(BookListDropImport &import, Preferences &preferences, QWidget *parent = nullptr);

    // Window-modal over the opener's window, deleted once closed. Call it when the import reports a new
    // pending list.
    static DropImportDestinationSheet *open(BookListDropImport &import, Preferences &preferences, QWidget *opener);

    QAbstractButton *destinationCard(ImportDestination destination) const;
    QWidget *friendSection() const { return m_friendSection; }
    QComboBox *friendPicker() const { return m_friendPicker; }
    QLineEdit *friendNameField() const { return m_friendName; }
    QLineEdit *friendEmailField() const { return m_friendEmail; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *addButton() const { return m_add; }
    QProgressBar *progressBar() const { return m_progress; }

    // Not while the list is being stored: it closes itself once every book is in.
    void reject() override;

private:
    QAbstractButton *makeDestinationCard(ImportDestination destination, const QString &title, const QString &icon,
                                         const QString &caption, const QColor &color);
    void refresh();
    void refreshPicker(const std::vector<FriendLibrary *> &friends);
    bool isShowingOwnImport() const;

    QPointer<BookListDropImport> m_import;
    // The list this sheet was opened for; another list gets a sheet of its own.
    QUuid m_importID;
    // Set while the Add button stores the list, so the sheet then closes as accepted.
    bool m_storing = false;
    QButtonGroup *m_cards;
    QLabel *m_header = nullptr;
    QWidget *m_friendSection = nullptr;
    QWidget *m_pickerRow = nullptr;
    QComboBox *m_friendPicker = nullptr;
    QLineEdit *m_friendName = nullptr;
    QLineEdit *m_friendEmail = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_add = nullptr;
    QProgressBar *m_progress = nullptr;
    // The libraries the picker lists, as (id, name), to rebuild it only when they change.
    std::vector<std::pair<QUuid, QString>> m_listedFriends;
};

} // namespace tomekeeper
