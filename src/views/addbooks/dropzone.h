#pragma once

#include <QAbstractButton>
#include <QImage>
#include <QSet>
#include <QString>

#include <functional>

namespace tomekeeper {

class Preferences;

// The dashed, rounded place on Add Books where a shelf photo or a book-list file arrives, dragged in or
// chosen after a click. A file's extension alone tells a book list from a photo; of a drag only the first
// item counts. Photos are decoded off the main thread and handed on only when they decode; every failure
// is silent. Callbacks always run on the main thread, on a later turn of the event loop, and never after
// the zone is gone.
class DropZone : public QAbstractButton {
    Q_OBJECT

public:
    using ImageCallback = std::function<void(const QImage &)>;
    using DocumentCallback = std::function<void(const QString &filePath)>;

    // Without onDocument every file is tried as a photo and book lists are not offered; without onChoose a
    // click does nothing.
    DropZone(Preferences &preferences, ImageCallback onImage, DocumentCallback onDocument,
             std::function<void()> onChoose, QWidget *parent = nullptr);

    // Lower-case extensions of book-list files, shared with the file chooser.
    static const QSet<QString> &documentExtensions();
    // Whether the file's extension, in any case, marks a book list.
    static bool isBookListPath(const QString &filePath);

    // A drag the zone accepts is over it.
    bool isTargeted() const { return m_targeted; }
    // The pointer is over it.
    bool isHovering() const { return m_hovering; }

    static constexpr qreal cornerRadius = 12;
    static constexpr qreal borderWidth = 2;
    static constexpr qreal dashLength = 6;
    static constexpr int symbolSize = 30;
    static constexpr int spacing = 8;

    static QString promptText();
    static QString bookListsText();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void setTargeted(bool targeted);
    void setHovering(bool hovering);
    int contentHeight(int width) const;

    ImageCallback m_onImage;
    DocumentCallback m_onDocument;
    std::function<void()> m_onChoose;
    bool m_targeted = false;
    bool m_hovering = false;
};

} // namespace tomekeeper
