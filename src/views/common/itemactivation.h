#pragma once

#include <QModelIndex>

#include <functional>

class QAbstractItemView;
class QObject;

namespace tomekeeper {

// Opens an item once per click, Return or double click. Where the desktop makes one click an activation,
// the view sends both clicked() and activated() for it, so only the activation counts there.
class ItemActivation {
public:
    ItemActivation() = delete;

    static void connect(QAbstractItemView *view, QObject *context, std::function<void(const QModelIndex &)> open);
    static bool clickActivates(const QAbstractItemView *view);
};

} // namespace tomekeeper
