#pragma once

#include <QPushButton>

namespace tomekeeper {

class CloudSession;
class CloudSyncStatusView;

// The cloud edition's sidebar footer: a plain button showing the sync status; pressing it opens My Profile.
class CloudSidebarFooter : public QPushButton {
    Q_OBJECT

public:
    explicit CloudSidebarFooter(CloudSession &session, QWidget *parent = nullptr);

    CloudSyncStatusView *status() const { return m_status; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    void follow();

    CloudSyncStatusView *m_status;
};

} // namespace tomekeeper
