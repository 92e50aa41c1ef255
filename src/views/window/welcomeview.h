#pragma once

#include "views/common/theme.h"
#include "views/window/walkthrough.h"

#include <QDialog>
#include <QPixmap>

class QLabel;
class QPushButton;
class QScrollArea;

namespace tomekeeper {

class CreatorSupportView;
class GlassCard;
class PageIndicator;
class Preferences;
class SubtleButton;

// The welcome walkthrough: six pages in a fixed sheet over the window, with the support block on the last.
// "Skip" and "Start Quillory" turn the launch setting off and close it; every opening starts on page 1.
class WelcomeView : public QDialog {
    Q_OBJECT

public:
    static constexpr QSize preferredSize{460, 620};

    explicit WelcomeView(Preferences &preferences, QWidget *parent = nullptr);

    const Walkthrough &walkthrough() const { return m_walkthrough; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void showPage();
    void finish();

    Preferences &m_preferences;
    Walkthrough m_walkthrough;
    QScrollArea *m_scroll;
    QLabel *m_picture;
    QLabel *m_title;
    QLabel *m_subtitle;
    GlassCard *m_supportCard;
    CreatorSupportView *m_support;
    PageIndicator *m_indicator;
    QPushButton *m_skip;
    SubtleButton *m_back;
    SubtleButton *m_forward;
    QPixmap m_backdrop;
    Theme::Style m_backdropStyle = Theme::Style::StainedGlass;
};

} // namespace tomekeeper
