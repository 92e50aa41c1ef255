#pragma once

#include <QColor>
#include <QHash>
#include <QIcon>
#include <QIconEngine>

#include <optional>

namespace tomekeeper {

// Draws a monochrome symbol in one colour. Theme icons keep their shape and take the colour; our own
// drawings are black ink on white, where white marks a hole, so filled symbols can carry cut-out marks.
class TintedIconEngine : public QIconEngine {
public:
    enum class Source { ThemeIcon, InkDrawing };

    // Without a tint the symbol takes the application's text colour each time it is drawn.
    TintedIconEngine(QIcon source, Source kind, std::optional<QColor> tint);

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine *clone() const override;
    QString key() const override { return QStringLiteral("TintedIconEngine"); }
    bool isNull() override { return m_source.isNull(); }

    // The symbol drawn at a size in device pixels in the given colour.
    static QPixmap render(const QIcon &source, Source kind, const QSize &size, const QColor &colour);

private:
    QColor colourFor(QIcon::Mode mode) const;

    QIcon m_source;
    Source m_kind;
    std::optional<QColor> m_tint;
    QHash<QString, QPixmap> m_rendered;
};

} // namespace tomekeeper
