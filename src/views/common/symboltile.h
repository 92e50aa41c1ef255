#pragma once

#include <QColor>
#include <QString>

class QLabel;
class QWidget;

namespace tomekeeper {

// A symbol centred on a faint wash of its own colour, as the picture before a row's texts.
class SymbolTile {
public:
    SymbolTile() = delete;

    // A label of size × size showing the symbol on a rounded square; a radius of half the size makes a disc.
    static QLabel *make(const QString &symbol, const QColor &tint, int size, qreal cornerRadius, int symbolSize,
                        QWidget *parent);
};

} // namespace tomekeeper
