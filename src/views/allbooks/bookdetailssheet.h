#pragma once

#include <QDialog>

class QPushButton;

namespace tomekeeper {

class NavigationStack;

// A book's details over another screen: the details at the root of their own navigation stack, with "Done"
// to close. Window-modal, and gone once closed.
class BookDetailsSheet : public QDialog {
    Q_OBJECT

public:
    static constexpr QSize minimumSheetSize{480, 560};

    explicit BookDetailsSheet(QWidget *details, QWidget *parent = nullptr);

    NavigationStack &stack() const { return *m_stack; }
    QPushButton *doneButton() const { return m_done; }

private:
    NavigationStack *m_stack;
    QPushButton *m_done;
};

} // namespace tomekeeper
