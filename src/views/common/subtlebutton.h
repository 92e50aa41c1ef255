#pragma once

#include "views/common/subtlebuttonstyle.h"

#include <QPushButton>

class QVariantAnimation;

namespace tomekeeper {

// A push button drawn in SubtleButtonStyle. Mark a button that deletes or discards with setDestructive().
class SubtleButton : public QPushButton {
    Q_OBJECT

public:
    SubtleButton(const QString &text, SubtleButtonStyle style, QWidget *parent = nullptr);

    const SubtleButtonStyle &buttonStyle() const { return m_style; }
    void setButtonStyle(SubtleButtonStyle style);
    bool isDestructive() const { return m_destructive; }
    void setDestructive(bool destructive);
    // An optional symbol before the text.
    void setSymbol(const QString &symbol);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void animatePress(bool pressed);

    SubtleButtonStyle m_style;
    bool m_destructive = false;
    bool m_keyboardFocus = false;
    QString m_symbol;
    // 0 at rest, 1 fully pressed.
    qreal m_press = 0;
    QVariantAnimation *m_pressAnimation;
};

} // namespace tomekeeper
