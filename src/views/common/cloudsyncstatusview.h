#pragma once

#include <QWidget>

class QLabel;

namespace tomekeeper {

class BusyIndicator;
class CloudSession;

// The cloud session's sync state as an icon, a title and a detail line, redrawn whenever the session
// changes. The compact form uses smaller fonts and keeps the detail to one line.
class CloudSyncStatusView : public QWidget {
    Q_OBJECT

public:
    CloudSyncStatusView(CloudSession &session, bool compact, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QString title() const;
    QString detail() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    void fitDetail();

    CloudSession &m_session;
    bool m_compact;
    QLabel *m_symbol;
    BusyIndicator *m_spinner;
    QLabel *m_title;
    QLabel *m_detail;
    QString m_detailText;
};

} // namespace tomekeeper
