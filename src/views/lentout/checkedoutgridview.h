#pragma once

#include "views/common/cardcolumns.h"

#include <QListView>

#include <functional>

namespace tomekeeper {

// The grid of Lent Out cards: as many columns of 330 to 520 as fit, 14 apart, at the leading edge, with
// 16 around the whole. One delegate draws every card, so thousands of loans scroll smoothly.
class CheckedOutGridView : public QListView {
    Q_OBJECT

public:
    static constexpr int spacing = CardColumns::spacing;
    static constexpr int padding = 16;

    explicit CheckedOutGridView(QWidget *parent = nullptr);

    // The room above the first row of cards (the padding unless something stands over the grid).
    void setTopPadding(int top);
    // How tall the cards must be at a card width; asked again on every relayout.
    void setCardHeight(std::function<int(int cardWidth)> height);
    // Works the columns and the card height out anew, after a resize or a change of the cards.
    void relayout();
    int columnCount() const { return m_columns.count; }
    int cardWidth() const { return m_columns.cardWidth; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    std::function<int(int)> m_cardHeight;
    CardColumns m_columns;
};

} // namespace tomekeeper
