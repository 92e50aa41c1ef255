/*
 * Follows the board's changed signal and shows its current notice as a capsule that slides and
 * fades in and out. m_shown keeps its own copy of the notice, so the capsule can still be measured
 * and painted while it leaves, after the board has dropped it. m_leaving marks that phase, and the
 * end of the animation then empties m_shown and hides the widget. Size, position and painting
 * share the same padding constants and must change together.
 */
#include "views/window/noticeoverlay.h"

#include "views/common/painting.h"
#include "views/common/symbols.h"
#include "views/common/theme.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>

namespace tomekeeper {

namespace {
constexpr int horizontalPadding = 16;
constexpr int verticalPadding = 12;
constexpr int symbolSpacing = 7;
// Room around the capsule for its shadow (radius 12, 5 down).
constexpr int shadowRoom = 16;
constexpr int maximumTextWidth = 460;

QFont noticeFont()
{
    return Theme::font(Theme::TextStyle::Callout, QFont::DemiBold);
}
} // namespace

// The parent must not be null: its size places the capsule and its resize events are watched.
NoticeOverlay::NoticeOverlay(NoticeBoard &board, QWidget *parent)
    : QWidget(parent)
    , m_board(board)
    , m_opacity(new QGraphicsOpacityEffect(this))
    , m_slide(new QPropertyAnimation(this, "pos", this))
    , m_fade(new QPropertyAnimation(m_opacity, "opacity", this))
    , m_animation(new QParallelAnimationGroup(this))
{
    setObjectName(QStringLiteral("noticeOverlay"));
    // Clicks go through to the widgets beneath, the shadow's margin included.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setGraphicsEffect(m_opacity);
    for (QPropertyAnimation *animation : {m_slide, m_fade}) {
        animation->setDuration(animationMilliseconds);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        m_animation->addAnimation(animation);
    }
    // Qt emits finished when an animation reaches its end, not on stop(), so a departure cut short
    // by a new notice does not hide the widget.
    connect(m_animation, &QParallelAnimationGroup::finished, this, [this] {
        if (m_leaving) {
            m_leaving = false;
            m_shown.reset();
            hide();
        }
    });
    connect(&board, &NoticeBoard::changed, this, &NoticeOverlay::follow);
    parent->installEventFilter(this);
    hide();
}

QString NoticeOverlay::text() const
{
    return m_shown ? m_shown->text : QString();
}

QSize NoticeOverlay::sizeHint() const
{
    if (!m_shown)
        return QSize(0, 0);
    const QFontMetrics metrics(noticeFont());
    const QRect text = metrics.boundingRect(QRect(0, 0, maximumTextWidth, 1000), Qt::TextWordWrap, m_shown->text);
    const int symbol = metrics.height();
    // With a font 20 high and one line of text 200 wide, the width is 200 + 20 + 7 + 32 + 32 = 291
    // and the height 20 + 24 + 32 = 76.
    return QSize(text.width() + symbol + symbolSpacing + 2 * horizontalPadding + 2 * shadowRoom,
                 std::max(text.height(), symbol) + 2 * verticalPadding + 2 * shadowRoom);
}

QRect NoticeOverlay::capsuleRect() const
{
    return rect().adjusted(shadowRoom, shadowRoom, -shadowRoom, -shadowRoom);
}

QPoint NoticeOverlay::restingPosition() const
{
    const QWidget *host = parentWidget();
    const QSize size = sizeHint();
    // Adding shadowRoom back puts the capsule, not the widget, 22 from the corner. In a host 1000
    // wide, a widget 291 wide starts at 703 and ends at 994, and its capsule ends at 978.
    return QPoint(host->width() - cornerPadding - size.width() + shadowRoom,
                  host->height() - cornerPadding - size.height() + shadowRoom);
}

void NoticeOverlay::place()
{
    if (!m_shown)
        return;
    resize(sizeHint());
    // While the slide runs it sets the position on each frame, so only a resting capsule is moved
    // here.
    if (m_animation->state() != QAbstractAnimation::Running)
        move(restingPosition());
}

void NoticeOverlay::follow()
{
    const std::optional<NoticeBoard::Notice> next = m_board.current();
    // Taken before m_shown changes, so a departing capsule keeps its own width and slides straight
    // down.
    const QPoint below(restingPosition().x(), parentWidget()->height());
    if (next) {
        // A notice that replaces one at rest swaps its text in place; only an empty or departing
        // overlay slides in.
        const bool arriving = !m_shown || m_leaving;
        m_leaving = false;
        // Must come before the resize and the positions below, since sizeHint measures m_shown.
        m_shown = next;
        setAccessibleName(next->text);
        resize(sizeHint());
        if (arriving) {
            m_animation->stop();
            m_slide->setStartValue(QPoint(restingPosition().x(), parentWidget()->height()));
            m_slide->setEndValue(restingPosition());
            // A departure interrupted at opacity 0.4 fades back in from 0.4 instead of blinking
            // out first.
            m_fade->setStartValue(isVisible() ? m_opacity->opacity() : 0.0);
            m_fade->setEndValue(1.0);
            show();
            raise();
            m_animation->start();
        } else {
            move(restingPosition());
        }
        update();
    } else if (m_shown && !m_leaving) {
        m_leaving = true;
        m_animation->stop();
        // Starting from the present position and opacity lets a notice leave smoothly even when it
        // was still arriving.
        m_slide->setStartValue(pos());
        m_slide->setEndValue(below);
        m_fade->setStartValue(m_opacity->opacity());
        m_fade->setEndValue(0.0);
        m_animation->start();
    }
}

bool NoticeOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void NoticeOverlay::paintEvent(QPaintEvent *)
{
    if (!m_shown)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const NoticeBoard::Look look = NoticeBoard::look(m_shown->kind);
    const QRectF capsule(capsuleRect());
    // A capsule 44 high gets radius 22 and fully round ends; one 64 high would need 32 and is held
    // at 22.
    const qreal radius = std::min(capsule.height() / 2, 22.0);
    Painting::softShadow(painter, capsule, radius, Theme::withOpacity(Qt::black, 0.24), 12, QPointF(0, 5));
    painter.fillPath(Painting::roundedRect(capsule, radius), look.background);

    const QFontMetrics metrics(noticeFont());
    const int side = metrics.height();
    const QRectF content = capsule.adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding);
    const QRectF symbolRect(content.left(), content.center().y() - side / 2.0, side, side);
    painter.drawPixmap(symbolRect.toRect(), Symbols::pixmap(look.symbol, side, look.text, devicePixelRatioF()));
    painter.setFont(noticeFont());
    painter.setPen(look.text);
    // What remains is the text width sizeHint measured: 259 - 32 - 27 = 200 in its example. Both
    // must use the same font, or the lines would wrap differently.
    const QRectF textRect = content.adjusted(side + symbolSpacing, 0, 0, 0);
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, m_shown->text);
}

} // namespace tomekeeper
