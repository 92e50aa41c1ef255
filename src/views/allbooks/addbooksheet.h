#pragma once

#include "views/allbooks/addbookform.h"
#include "views/common/viewenvironment.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace tomekeeper {

class Book;

// Adds a book by hand: title, the optional fields and the number of copies. A book the library already
// owns gains the copies instead of a second record.
class AddBookSheet : public QDialog {
    Q_OBJECT

public:
    explicit AddBookSheet(const ViewEnvironment &environment, QWidget *parent = nullptr);

    const AddBookForm &form() const { return m_form; }
    QLineEdit *titleField() const { return m_title; }
    QLineEdit *authorField() const { return m_author; }
    QLineEdit *genreField() const { return m_genre; }
    QLineEdit *locationField() const { return m_location; }
    QLineEdit *tagsField() const { return m_tags; }
    QSpinBox *copiesStepper() const { return m_copies; }
    QPushButton *addButton() const { return m_add; }
    QPushButton *cancelButton() const { return m_cancel; }
    QLabel *previewLabel() const { return m_preview; }

    // The Add button and Return: the add runs on the next turn of the event loop, then the sheet closes.
    void add();

signals:
    void added(tomekeeper::Book *book);

private:
    void update();

    ViewEnvironment m_environment;
    AddBookForm m_form;
    QLineEdit *m_title;
    QLineEdit *m_author;
    QLineEdit *m_genre;
    QLineEdit *m_location;
    QLineEdit *m_tags;
    QSpinBox *m_copies;
    QLabel *m_preview;
    QPushButton *m_cancel;
    QPushButton *m_add;
    QProgressBar *m_progress;
};

} // namespace tomekeeper
