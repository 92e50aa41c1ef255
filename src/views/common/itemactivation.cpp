/*
 * Connects a view's activated and clicked signals to one callback and lets the click through only
 * where the style does not already activate on it.
 */
#include "views/common/itemactivation.h"

#include <QAbstractItemView>
#include <QStyle>

namespace tomekeeper {

void ItemActivation::connect(QAbstractItemView *view, QObject *context, std::function<void(const QModelIndex &)> open)
{
    QObject::connect(view, &QAbstractItemView::activated, context, open);
    QObject::connect(view, &QAbstractItemView::clicked, context, [view, open](const QModelIndex &index) {
        // Asked at each click, so a style change needs no reconnecting.
        if (!clickActivates(view))
            open(index);
    });
}

bool ItemActivation::clickActivates(const QAbstractItemView *view)
{
    return view->style()->styleHint(QStyle::SH_ItemView_ActivateItemOnSingleClick, nullptr, view) != 0;
}

} // namespace tomekeeper
