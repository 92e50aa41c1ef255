#pragma once

#include "views/window/noticeboard.h"

#include <QWidget>

class QGraphicsOpacityEffect;
class QLabel;
class QParallelAnimationGroup;
class QPropertyAnimation;

namespace tomekeeper {

// The notice in the window's bottom-trailing corner: the board's current notice as a coloured capsule,
// sliding up from the bottom edge and fading in, and back out when it clears.
class NoticeOverlay : public QWidget {
    Q_OBJECT

public:
    static constexpr int cornerPadding = 22;
    static constexpr int animationMilliseconds = 220;

    NoticeOverlay(NoticeBoard &board, QWidget *parent);

    // The notice drawn, or nothing while none shows.
    std::optional<NoticeBoard::Notice> shown() const { return m_shown; }
    QString text() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow();
    void place();
    QPoint restingPosition() const;
    QRect capsuleRect() const;

    NoticeBoard &m_board;
    std::optional<NoticeBoard::Notice> m_shown;
    QGraphicsOpacityEffect *m_opacity;
    QPropertyAnimation *m_slide;
    QPropertyAnimation *m_fade;
    QParallelAnimationGroup *m_animation;
    bool m_leaving = false;
};

} // namespace tomekeeper
