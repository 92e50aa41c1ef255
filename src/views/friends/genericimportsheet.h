#pragma once

#include "views/friends/friendsrules.h"

#include <QDialog>

class QLineEdit;

namespace tomekeeper {

class SubtleButton;

// "Whose Library Is This?": a book list read from a file waits here for the name (and optional e-mail)
// of the friend it belongs to. Each sheet starts with empty fields.
class GenericImportSheet : public QDialog {
    Q_OBJECT

public:
    explicit GenericImportSheet(FriendsRules::BookList list, QWidget *parent = nullptr);

    const FriendsRules::BookList &list() const { return m_list; }
    QLineEdit *nameField() const { return m_name; }
    QLineEdit *emailField() const { return m_email; }
    SubtleButton *importButton() const { return m_import; }
    QString name() const;
    QString email() const;

signals:
    void importRequested();

private:
    FriendsRules::BookList m_list;
    QLineEdit *m_name;
    QLineEdit *m_email;
    SubtleButton *m_import;
};

} // namespace tomekeeper
