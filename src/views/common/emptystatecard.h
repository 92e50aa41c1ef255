#pragma once

#include <QWidget>

namespace tomekeeper {

class GlassCard;
class Preferences;

// Frames an empty-state placeholder (usually a ContentUnavailableView): padded, at most 440 wide, on a
// glass card, centred in all the room the screen gives it.
class EmptyStateCard : public QWidget {
    Q_OBJECT

public:
    static constexpr int placeholderPadding = 36;
    static constexpr int maximumCardWidth = 440;
    static constexpr int cornerRadius = 22;
    static constexpr int outerPadding = 32;

    // Takes ownership of the placeholder.
    EmptyStateCard(Preferences &preferences, QWidget *placeholder, QWidget *parent = nullptr);

    QWidget *placeholder() const { return m_placeholder; }
    GlassCard *card() const { return m_card; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void placeCard();

    QWidget *m_placeholder;
    GlassCard *m_card;
};

} // namespace tomekeeper
