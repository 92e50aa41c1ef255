#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QSize>
#include <QString>
#include <QWidget>

class QPainter;

namespace tomekeeper {

// The capsule label of a book's genre, coloured by the genre's palette colour. List delegates draw it with
// paint(); the widget is for screens built from widgets.
class GenreTag : public QWidget {
    Q_OBJECT

public:
    explicit GenreTag(const QString &genre, QWidget *parent = nullptr);

    const QString &genre() const { return m_genre; }
    void setGenre(const QString &genre);

    static QFont font();
    static QColor colour(const QString &genre);
    static QSize sizeFor(const QString &genre);
    // Draws the tag with its top-left corner at the point; returns the rectangle it took.
    static QRectF paint(QPainter &painter, const QPointF &topLeft, const QString &genre, const QPalette &palette);

    QSize sizeHint() const override { return sizeFor(m_genre); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_genre;
};

} // namespace tomekeeper
