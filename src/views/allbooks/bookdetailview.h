#pragma once

#include "views/common/viewenvironment.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <optional>

class QFormLayout;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;
class QSpinBox;
class QToolButton;
class QVBoxLayout;

namespace tomekeeper {

class Book;
struct ChangeSet;
class CoverThumbnail;
class Loan;
class UndoBanner;

// One owned book, shown and edited in place: cover, fields, the copies that are out, the borrowing history
// and deleting. Every edit goes straight into the record; the store's automatic saving writes it.
class BookDetailView : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds undoLifetime{8000};

    BookDetailView(const ViewEnvironment &environment, Book &book, QWidget *parent = nullptr);
    ~BookDetailView() override;

    Book &book() const { return m_book; }
    UndoBanner &undoBanner() const { return *m_banner; }
    const std::optional<QString> &customCoverError() const { return m_customCoverError; }
    QMessageBox *confirmation() const;

    // Runs the file dialog, then stores the chosen file as the cover.
    void chooseCustomCover();
    // Stores the file's bytes unchanged as the cover and saves, or shows why not.
    void useCoverFile(const QString &path);
    void removeCover();
    void markReturned(Loan &loan);
    void undoReturn(Loan &loan);
    void confirmDelete();
    // Leaves the screen, then deletes the book into Recently Deleted, its loans' reminders cancelled first.
    void deleteBook();

private:
    QWidget *buildCoverSection();
    QWidget *buildBookSection();
    void followChanges(const ChangeSet &changes);
    void refresh();
    void rebuildStatus();
    void rebuildHistory();
    void setOptional(void (Book::*setter)(const std::optional<QString> &), const QString &typed);

    ViewEnvironment m_environment;
    Book &m_book;
    UndoBanner *m_banner;
    std::optional<QString> m_customCoverError;
    QPointer<QMessageBox> m_confirmation;
    bool m_refreshing = false;

    CoverThumbnail *m_cover = nullptr;
    QPushButton *m_removeCover = nullptr;
    QPushButton *m_chooseCover = nullptr;
    QLabel *m_coverError = nullptr;
    QLineEdit *m_title = nullptr;
    QLineEdit *m_author = nullptr;
    QLineEdit *m_genre = nullptr;
    QLineEdit *m_location = nullptr;
    QToolButton *m_locationMenu = nullptr;
    QLineEdit *m_tags = nullptr;
    QSpinBox *m_copies = nullptr;
    QLabel *m_shelfLine = nullptr;
    QLineEdit *m_notes = nullptr;
    QVBoxLayout *m_status = nullptr;
    QWidget *m_historySection = nullptr;
    QVBoxLayout *m_history = nullptr;
};

} // namespace tomekeeper
