#pragma once

#include <QByteArray>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QProgressBar;
class QPushButton;

namespace tomekeeper {

// A one-line entry that adds a book by its title alone. It stores nothing: the owner's callback decides what
// record the title becomes.
class QuickAddBookField : public QWidget {
    Q_OBJECT

public:
    // The field never fills author, genre or cover; they always come absent.
    using AddCallback =
        std::function<void(const QString &title, const std::optional<QString> &author,
                           const std::optional<QString> &genre, const std::optional<QByteArray> &coverImageData)>;

    QuickAddBookField(const QString &placeholder, AddCallback onAdd, QWidget *parent = nullptr);

    QLineEdit *textField() const { return m_text; }
    QPushButton *addButton() const { return m_add; }
    bool isAdding() const { return m_isAdding; }

    // Return and the Add button: hands the trimmed title over on the next turn of the event loop, then
    // empties the field and gives it the focus.
    void add();

private:
    void update();

    AddCallback m_onAdd;
    QLineEdit *m_text;
    QPushButton *m_add;
    QProgressBar *m_progress;
    bool m_isAdding = false;
};

} // namespace tomekeeper
