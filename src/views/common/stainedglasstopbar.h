#pragma once

#include "views/common/theme.h"

#include <QPointer>
#include <QWidget>

class QAction;
class QHBoxLayout;
class QLabel;
class QToolButton;
class QVariantAnimation;
class QWidgetAction;

namespace tomekeeper {

class Preferences;

// The window's top bar over the detail column: a back button while a screen is pushed, the current
// screen's title (its window title) and its toolbar items (the actions added to it; a QWidgetAction brings
// its own widget). In the stained-glass style it is a coloured wash over the backdrop, and a dark smoky
// bar while content is scrolled under it; the classic style keeps a plain bar either way.
class StainedGlassTopBar : public QWidget {
    Q_OBJECT

public:
    enum class Placement { Leading, Trailing };

    static constexpr int height = 52;
    static constexpr int animationMilliseconds = 180;

    explicit StainedGlassTopBar(Preferences &preferences, QWidget *parent = nullptr);

    // Shows the screen's title and items; nullptr clears the bar.
    void setScreen(QWidget *screen, bool canGoBack);
    QWidget *screen() const { return m_screen; }
    QString title() const;

    bool isOverContent() const { return m_overContent; }
    void setOverContent(bool overContent);
    // Whether the bar is drawn dark at this moment (the smoky look, fully or mid-way).
    bool isDark() const;

    // Where a screen's action sits: trailing unless said otherwise (a "Done" goes leading).
    static void setPlacement(QAction *action, Placement placement);
    // A symbol for the action, drawn in the bar's text colour so it stays readable on the dark bar.
    static void setSymbol(QAction *action, const QString &symbol);
    // The action's widget takes the bar's text colours too (for plain text that must stay readable).
    static void setFollowsInk(QWidgetAction *action);

    // The wash of the stained-glass style at rest and the smoky bar over content.
    static QColor smokyColour();
    static void paint(QPainter &painter, const QRectF &rect, Theme::Style style, qreal overContent,
                      const QPalette &palette);

signals:
    void backRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuildItems(QAction *leaving = nullptr);
    void releaseItems();
    void restyle();

    Preferences &m_preferences;
    QPointer<QWidget> m_screen;
    QToolButton *m_back;
    QLabel *m_title;
    QHBoxLayout *m_leading;
    QHBoxLayout *m_trailing;
    QList<QPair<QPointer<QAction>, QPointer<QWidget>>> m_items;
    bool m_overContent = false;
    qreal m_progress = 0;
    QVariantAnimation *m_animation;
};

} // namespace tomekeeper
