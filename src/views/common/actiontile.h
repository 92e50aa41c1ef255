#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>

class QVariantAnimation;

namespace tomekeeper {

// A large button of a symbol, a title and a subtitle in a tint. As a tile the symbol stands beside the texts
// and the tile lifts a little under the pointer; as a choice (one of a row of cards to pick from) the texts
// stand under the symbol and the checked card is washed and outlined in its tint. The same in both visual
// styles.
class ActionTile : public QAbstractButton {
    Q_OBJECT

public:
    enum class Kind { Tile, Choice };

    ActionTile(const QString &icon, const QString &title, const QString &subtitle, const QColor &tint,
               QWidget *parent = nullptr);
    // A checkable choice card.
    static ActionTile *choice(const QString &icon, const QString &title, const QString &caption, const QColor &tint,
                              QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }

    QString title() const { return text(); }
    const QString &subtitle() const { return m_subtitle; }
    bool isHovering() const { return m_hovering; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

    static constexpr int cornerRadius = 15;
    static qreal borderOpacity(bool hovering) { return hovering ? 0.65 : 0.25; }
    static qreal shadowOpacity(bool hovering) { return hovering ? 0.20 : 0.08; }
    static qreal shadowRadius(bool hovering) { return hovering ? 9 : 4; }
    static qreal scale(bool hovering) { return hovering ? 1.01 : 1.0; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    ActionTile(Kind kind, const QString &icon, const QString &title, const QString &subtitle, const QColor &tint,
               QWidget *parent);
    void setHovering(bool hovering);
    QRectF tileRect() const;
    void paintTile(QPainter &painter);
    void paintChoice(QPainter &painter);

    Kind m_kind;
    QString m_icon;
    QString m_subtitle;
    QColor m_tint;
    bool m_hovering = false;
    // 0 at rest, 1 fully hovered.
    qreal m_hover = 0;
    QVariantAnimation *m_hoverAnimation;
    // A choice card shows the focus only when reached from the keyboard.
    bool m_keyboardFocus = false;
};

} // namespace tomekeeper
