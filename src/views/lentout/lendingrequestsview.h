#pragma once

#include "services/cloud/borrowrequest.h"
#include "views/common/deferredcall.h"
#include "views/common/viewenvironment.h"

#include <QUuid>
#include <QWidget>

#include <optional>

class QAction;
class QVBoxLayout;

namespace tomekeeper {

class Book;

// The borrow requests friends sent the user that no shared loan names yet, each with Approve & Lend (or
// Finish Lending) and Decline. Signed out, a card asks the user to sign in.
class LendingRequestsView : public QWidget {
    Q_OBJECT

public:
    explicit LendingRequestsView(const ViewEnvironment &environment, QWidget *parent = nullptr);

    QList<BorrowRequest> openRequests() const;
    void approve(const BorrowRequest &request, Book &book);
    const std::optional<QUuid> &approvingRequestID() const { return m_approvingRequestID; }
    QAction *refreshAction() const { return m_refresh; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    QWidget *makeRow(const BorrowRequest &request, Book *book, QWidget *parent);

    ViewEnvironment m_environment;
    std::optional<QUuid> m_approvingRequestID;
    QAction *m_refresh = nullptr;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_content = nullptr;
    DeferredCall m_rebuild{*this, [this] { rebuild(); }};
};

} // namespace tomekeeper
