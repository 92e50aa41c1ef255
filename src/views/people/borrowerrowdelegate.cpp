/*
 * Draws a person's row as a stack of one to three text lines and reports the height that stack
 * needs. Painting and measuring both build their lines with linesOf, so they agree on which lines
 * a row has and in which fonts. The row's content comes from the model's roles at each call, and
 * nothing is kept between calls.
 */
#include "views/people/borrowerrowdelegate.h"

#include "views/people/borrowerlistmodel.h"
#include "views/common/theme.h"

#include <QApplication>
#include <QPainter>

namespace tomekeeper {

namespace {

constexpr int lineSpacing = 4;
constexpr int verticalPadding = 2 + 6;
constexpr int horizontalPadding = 12;

struct Line {
    QString text;
    QFont font;
    QColor colour;
};

// The headline is always there. Each of the other two lines appears only when its role gives a
// valid QVariant, so the model drops a line by returning an invalid one; a valid but empty string
// still takes up a line's height.
std::vector<Line> linesOf(const QModelIndex &index, const QPalette &palette)
{
    std::vector<Line> lines;
    lines.push_back({index.data(Qt::DisplayRole).toString(), Theme::font(Theme::TextStyle::Headline),
                     palette.color(QPalette::Text)});
    const QVariant contact = index.data(BorrowerListModel::ContactRole);
    if (contact.isValid())
        lines.push_back({contact.toString(), Theme::font(Theme::TextStyle::Caption), Theme::secondaryText(palette)});
    const QVariant has = index.data(BorrowerListModel::CurrentlyHasRole);
    if (has.isValid())
        lines.push_back({has.toString(), Theme::font(Theme::TextStyle::Caption),
                         Theme::readableOn(QColor(0xff, 0x95, 0x00), palette.color(QPalette::Base))});
    return lines;
}

} // namespace

void BorrowerRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem base = option;
    initStyleOption(&base, index);
    base.text.clear();
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    // The style draws only the row's panel, such as the selection background; the text is painted
    // line by line below.
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &base, painter, widget);

    painter->save();
    int top = option.rect.top() + verticalPadding;
    const int left = option.rect.left() + horizontalPadding;
    const int width = option.rect.width() - 2 * horizontalPadding;
    for (const Line &line : linesOf(index, option.palette)) {
        const QFontMetrics metrics(line.font);
        painter->setFont(line.font);
        // A selected row uses one colour for every line, since the per-line colours are chosen
        // against the unselected background.
        painter->setPen(option.state & QStyle::State_Selected ? option.palette.color(QPalette::HighlightedText)
                                                              : line.colour);
        painter->drawText(QRect(left, top, width, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(line.text, Qt::ElideRight, width));
        top += metrics.height() + lineSpacing;
    }
    painter->restore();
}

QSize BorrowerRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    int height = 2 * verticalPadding - lineSpacing;
    for (const Line &line : linesOf(index, option.palette))
        height += QFontMetrics(line.font).height() + lineSpacing;
    return QSize(option.rect.width(), height);
}

} // namespace tomekeeper
