#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;

namespace tomekeeper {

class GlassCard;
class Preferences;

// "Installing update…" with a busy indicator on a glass card, centred over the window while an update
// installs. It covers only itself: the rest of the window stays usable.
class InstallingOverlay : public QWidget {
    Q_OBJECT

public:
    InstallingOverlay(Preferences &preferences, QWidget *parent);

    QString text() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void place();

    GlassCard *m_card;
    QProgressBar *m_progress;
    QLabel *m_label;
};

} // namespace tomekeeper
