#pragma once

#include "views/common/viewenvironment.h"

#include <QDialog>

class QListView;
class QStackedWidget;

namespace tomekeeper {

class DeletedBook;
class RecentlyDeletedRules;
class SubtleButton;
template <class T> class LiveQueryModel;

// The books deleted in the last 30 days, newest first, each ready to come back as a new owned book. Shown
// as a sheet over the screen that opens it.
class RecentlyDeletedView : public QDialog {
    Q_OBJECT

public:
    explicit RecentlyDeletedView(const ViewEnvironment &environment, QWidget *parent = nullptr);
    ~RecentlyDeletedView() override;

    RecentlyDeletedRules &rules() const { return *m_rules; }
    QListView *list() const { return m_list; }
    SubtleButton *emptyTrashButton() const { return m_emptyTrash; }
    bool showsEmptyState() const;

    // What the row's "Restore" does.
    void restoreRow(int row);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refreshState();

    ViewEnvironment m_environment;
    RecentlyDeletedRules *m_rules;
    LiveQueryModel<DeletedBook> *m_model;
    QStackedWidget *m_pages;
    QListView *m_list;
    SubtleButton *m_emptyTrash;
};

} // namespace tomekeeper
