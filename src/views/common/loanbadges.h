#pragma once

#include "services/cloud/sharedloan.h"
#include "views/common/accessiblerows.h"

#include <QColor>
#include <QPalette>
#include <QRect>
#include <QSize>
#include <QString>

class QPainter;

namespace tomekeeper {

// The small capsules on a card linked to a shared loan: "Synced", and the shared loan's state.
struct LoanBadge {
    QString symbol;
    QColor colour;
    QString text;
    QString accessibleLabel;

    static LoanBadge synced();
    // The cancelled colour follows the palette's secondary text, so it changes with the appearance.
    static LoanBadge status(SharedLoanStatus status, const QPalette &palette);

    QSize size() const;
    void paint(QPainter &painter, const QRect &rect, const QPalette &palette) const;

    // Both badges, synced first, 8 apart, right-aligned and centred in `line`; returns their left edge.
    static int paintPair(QPainter &painter, const QRect &line, SharedLoanStatus status, const QPalette &palette);
    // Both, as screen readers find them: one static text each, never the symbol's name, placed at `line`
    // (the line paintPair paints them in, or the card).
    static QList<AccessibleRows::Button> pairAccessibleElements(SharedLoanStatus status, const QRect &line);
    // Their width together.
    static int pairWidth(SharedLoanStatus status, const QPalette &palette);
};

} // namespace tomekeeper
