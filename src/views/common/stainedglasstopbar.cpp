/*
 * Mirrors one screen at a time: its window title becomes the label and its actions become widgets
 * in a leading or a trailing row. An event filter on the screen keeps both in step, and a change
 * to the action list drops the items and builds them anew. Independently, an animated progress
 * from 0 to 1 blends the bar towards its dark look, and text and symbols are recoloured when it
 * crosses the middle. Hints about an action's place, symbol and colouring travel as dynamic
 * properties on the action itself, so a screen can set them without knowing the bar.
 */
#include "views/common/stainedglasstopbar.h"

#include "platform/desktop/preferences.h"
#include "views/common/painting.h"
#include "views/common/symbols.h"

#include <QAction>
#include <QActionEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVariantAnimation>
#include <QWidgetAction>

namespace tomekeeper {

namespace {
const char *placementProperty = "tomekeeper.toolbarPlacement";
const char *symbolProperty = "tomekeeper.toolbarSymbol";
const char *followsInkProperty = "tomekeeper.toolbarFollowsInk";
} // namespace

StainedGlassTopBar::StainedGlassTopBar(Preferences &preferences, QWidget *parent)
    : QWidget(parent)
    , m_preferences(preferences)
    , m_back(new QToolButton(this))
    , m_title(new QLabel(this))
    , m_leading(new QHBoxLayout)
    , m_trailing(new QHBoxLayout)
    , m_animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("topBar"));
    setFixedHeight(height);
    setAttribute(Qt::WA_OpaquePaintEvent, false);

    m_back->setObjectName(QStringLiteral("backButton"));
    m_back->setAutoRaise(true);
    m_back->setToolTip(tr("Back"));
    m_back->setAccessibleName(tr("Back"));
    m_back->setIconSize(QSize(16, 16));
    m_back->hide();
    connect(m_back, &QToolButton::clicked, this, &StainedGlassTopBar::backRequested);

    m_title->setObjectName(QStringLiteral("screenTitle"));
    m_title->setFont(Theme::font(Theme::TextStyle::Title3, QFont::Bold));
    m_title->setTextFormat(Qt::PlainText);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 0, 14, 0);
    layout->setSpacing(8);
    m_leading->setSpacing(6);
    m_trailing->setSpacing(6);
    layout->addWidget(m_back);
    layout->addLayout(m_leading);
    layout->addWidget(m_title);
    layout->addStretch(1);
    layout->addLayout(m_trailing);

    m_animation->setDuration(animationMilliseconds);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        // The palettes and icons are redone only when progress crosses the threshold, not on each
        // animation step; the background is repainted on each one.
        const bool wasDark = isDark();
        m_progress = value.toReal();
        if (wasDark != isDark())
            restyle();
        update();
    });
    connect(&preferences, &Preferences::changed, this, [this](const QString &key) {
        if (key == QLatin1String(Preferences::appearanceStyleKey)) {
            restyle();
            update();
        }
    });
    restyle();
}

QString StainedGlassTopBar::title() const
{
    return m_title->text();
}

void StainedGlassTopBar::setScreen(QWidget *screen, bool canGoBack)
{
    // The guarded pointer is null if the old screen has been destroyed, and then there is no
    // filter to remove.
    if (m_screen)
        m_screen->removeEventFilter(this);
    // Works from the bar's own item list, so it also clears up after a screen that no longer
    // exists.
    releaseItems();
    m_screen = screen;
    m_back->setVisible(canGoBack);
    if (screen) {
        screen->installEventFilter(this);
        m_title->setText(screen->windowTitle());
        rebuildItems();
    } else {
        m_title->clear();
    }
}

void StainedGlassTopBar::setOverContent(bool overContent)
{
    if (m_overContent == overContent)
        return;
    m_overContent = overContent;
    m_animation->stop();
    // Starts from the present progress, so a reversal at 0.4 runs from 0.4 back to 0 without a
    // jump.
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(overContent ? 1.0 : 0.0);
    m_animation->start();
}

bool StainedGlassTopBar::isDark() const
{
    // Exactly 0.5 still counts as light. The classic style is never dark, though progress goes on
    // being animated there.
    return !Theme::isClassic(m_preferences) && m_progress > 0.5;
}

void StainedGlassTopBar::setPlacement(QAction *action, Placement placement)
{
    // Read when the items are built, so set it before the action is added to the screen; a later
    // change shows at the next rebuild.
    action->setProperty(placementProperty, placement == Placement::Leading ? QStringLiteral("leading") : QString());
}

void StainedGlassTopBar::setSymbol(QAction *action, const QString &symbol)
{
    action->setProperty(symbolProperty, symbol);
    // Set at once, because a tool button is made icon-only or text-only by whether its action has
    // an icon when the item is built. The bar's colour follows in restyle.
    action->setIcon(Symbols::icon(symbol));
}

void StainedGlassTopBar::setFollowsInk(QWidgetAction *action)
{
    action->setProperty(followsInkProperty, true);
}

QColor StainedGlassTopBar::smokyColour()
{
    return QColor::fromRgbF(0.16f, 0.16f, 0.18f, 0.82f);
}

void StainedGlassTopBar::paint(QPainter &painter, const QRectF &rect, Theme::Style style, qreal overContent,
                               const QPalette &palette)
{
    painter.save();
    if (style == Theme::Style::Classic) {
        painter.fillRect(rect, palette.color(QPalette::Window));
    } else {
        // Cross-fade from the wash to the smoky bar as content slides under.
        painter.setOpacity(1.0 - overContent);
        painter.fillRect(rect, Painting::horizontalGradient(rect, {Theme::withOpacity(Theme::sapphire(), 0.32),
                                                                   Theme::withOpacity(Theme::violet(), 0.26),
                                                                   Theme::withOpacity(Theme::amber(), 0.28)}));
        painter.setOpacity(overContent);
        painter.fillRect(rect, smokyColour());
        painter.setOpacity(1.0);
    }
    painter.setPen(QPen(Theme::withOpacity(palette.color(QPalette::WindowText), 0.12), 1));
    // A one-pixel line centred on the edge would fall half outside. Raised by 0.5 in a bar 52 high
    // it lies at 51.5 and fills the last pixel row.
    painter.drawLine(rect.bottomLeft() + QPointF(0, -0.5), rect.bottomRight() + QPointF(0, -0.5));
    painter.restore();
}

void StainedGlassTopBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), Theme::style(m_preferences), m_progress,
          parentWidget() ? parentWidget()->palette() : palette());
}

bool StainedGlassTopBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_screen) {
        switch (event->type()) {
        case QEvent::WindowTitleChange:
            m_title->setText(m_screen->windowTitle());
            break;
        case QEvent::ActionAdded:
        case QEvent::ActionRemoved:
            // The removed action is still listed while its event is delivered.
            releaseItems();
            rebuildItems(event->type() == QEvent::ActionRemoved ? static_cast<QActionEvent *>(event)->action()
                                                                : nullptr);
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void StainedGlassTopBar::releaseItems()
{
    // Either pointer may have gone null, as screens own their actions and widgets can be deleted
    // elsewhere. A widget lent by a QWidgetAction goes back to it, since a default widget must
    // survive for the next request; the tool buttons are the bar's own and are deleted. This has
    // to come before a rebuild, because a default widget still lent out cannot be requested again.
    for (const auto &[action, widget] : std::as_const(m_items)) {
        if (!widget)
            continue;
        if (auto *widgetAction = qobject_cast<QWidgetAction *>(action.data()))
            widgetAction->releaseWidget(widget);
        else
            delete widget.data();
    }
    m_items.clear();
}

void StainedGlassTopBar::rebuildItems(QAction *leaving)
{
    if (!m_screen)
        return;
    for (QAction *action : m_screen->actions()) {
        // Without this skip an action being removed would get a new item, and no further event
        // would come to take it away.
        if (action == leaving)
            continue;
        QWidget *item = nullptr;
        if (auto *widgetAction = qobject_cast<QWidgetAction *>(action)) {
            item = widgetAction->requestWidget(this);
        } else {
            auto *button = new QToolButton(this);
            button->setDefaultAction(action);
            button->setAutoRaise(true);
            button->setToolButtonStyle(action->icon().isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
            item = button;
        }
        // requestWidget returns null when the action has no widget to give or its default one is
        // in use elsewhere.
        if (!item)
            continue;
        const bool leading = action->property(placementProperty).toString() == QLatin1String("leading");
        (leading ? m_leading : m_trailing)->addWidget(item);
        item->setVisible(action->isVisible());
        m_items.append({action, item});
    }
    // New items start with neither the bar's palette nor its symbol colour.
    restyle();
}

void StainedGlassTopBar::restyle()
{
    // Text on the dark bar turns light; everywhere else it keeps the window's colours.
    const QPalette base = parentWidget() ? parentWidget()->palette() : QPalette();
    // Starts again from the parent's palette on each call, so the white of a dark phase leaves no
    // trace when the bar turns light.
    QPalette bar = base;
    if (isDark()) {
        bar.setColor(QPalette::WindowText, Qt::white);
        bar.setColor(QPalette::ButtonText, Qt::white);
    }
    m_title->setPalette(bar);
    m_back->setPalette(bar);
    const QColor ink = bar.color(QPalette::WindowText);
    m_back->setIcon(Symbols::icon(QStringLiteral("chevron.backward"), ink));
    for (const auto &[action, widget] : std::as_const(m_items)) {
        // Tool buttons take the bar's palette without asking, while widgets brought by an action
        // keep their own unless that action carries the follows-ink property.
        if (auto *button = qobject_cast<QToolButton *>(widget.data()))
            button->setPalette(bar);
        else if (widget && action && action->property(followsInkProperty).toBool())
            widget->setPalette(bar);
        // The button follows its action's icon, so the action itself takes the colour.
        const QString symbol = action ? action->property(symbolProperty).toString() : QString();
        // Setting the icon sends the screen an ActionChanged event. The event filter ignores that
        // type, so recolouring does not set off a rebuild.
        if (!symbol.isEmpty())
            action->setIcon(Symbols::icon(symbol, ink));
    }
}

} // namespace tomekeeper
