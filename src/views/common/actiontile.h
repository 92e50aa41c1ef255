#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>

class QVariantAnimation;

namespace tomekeeper {

// A large tile button: a tinted symbol beside a title and a subtitle, lifting a little under the pointer.
// The same in both visual styles.
class ActionTile : public QAbstractButton {
    Q_OBJECT

public:
    ActionTile(const QString &icon, const QString &title, const QString &subtitle, const QColor &tint,
               QWidget *parent = nullptr);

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

private:
    void setHovering(bool hovering);
    QRectF tileRect() const;

    QString m_icon;
    QString m_subtitle;
    QColor m_tint;
    bool m_hovering = false;
    // 0 at rest, 1 fully hovered.
    qreal m_hover = 0;
    QVariantAnimation *m_hoverAnimation;
};

} // namespace tomekeeper
