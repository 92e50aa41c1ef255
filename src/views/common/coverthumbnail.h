#pragma once

#include <QByteArray>
#include <QImage>
#include <QWidget>

#include <optional>

class QPainter;

namespace tomekeeper {

class CoverImageCache;

// A book cover in a fixed frame: the cover's thumbnail filling the frame, or a neutral placeholder with a
// closed book when there is no cover or it does not decode. Item delegates draw the same with paint().
class CoverThumbnail : public QWidget {
    Q_OBJECT

public:
    CoverThumbnail(CoverImageCache &cache, std::optional<QByteArray> data, qreal width, qreal height,
                   QWidget *parent = nullptr);

    const std::optional<QByteArray> &data() const { return m_data; }
    void setData(std::optional<QByteArray> data);
    QSizeF frameSize() const { return m_frame; }
    void setFrameSize(qreal width, qreal height);
    // Whether the cover itself (not the placeholder) is shown.
    bool showsCover() const;

    QSize sizeHint() const override;

    static constexpr qreal cornerRadius = 3;
    // The placeholder's closed book is 0.4 of the frame's shorter side.
    static qreal placeholderSymbolSize(const QSizeF &frame);
    // The centred part of the image with the frame's proportions: the image fills the frame and the
    // overflow is cut off equally on both sides.
    static QRectF fillSourceRect(const QSizeF &image, const QSizeF &frame);
    // The thumbnail drawn to fill the frame, rounded and edged; what the cache keeps per frame size.
    static QPixmap render(const QImage &thumbnail, const QSizeF &frame, qreal devicePixelRatio);
    // The placeholder for a frame, kept in the pixmap cache.
    static QPixmap placeholder(const QSizeF &frame, qreal devicePixelRatio, const QPalette &palette);
    // Draws a framed cover from CoverImageCache::framedCover(), or the placeholder when there is none.
    static void paint(QPainter &painter, const QRectF &frame, const std::optional<QPixmap> &framed,
                      const QPalette &palette);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    CoverImageCache &m_cache;
    std::optional<QByteArray> m_data;
    QSizeF m_frame;
};

} // namespace tomekeeper
