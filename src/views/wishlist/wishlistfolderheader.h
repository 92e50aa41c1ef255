#pragma once

#include <QWidget>

namespace tomekeeper {

class WishlistDrop;

// A folder's header in the covers layout: dragged, it carries the folder; it takes drops into the folder
// and is tinted while a drag is over it.
class WishlistFolderHeader : public QWidget {
    Q_OBJECT

public:
    WishlistFolderHeader(const QString &folder, bool empty, WishlistDrop &drop, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QString m_folder;
    WishlistDrop &m_drop;
    QPoint m_pressAt;
};

} // namespace tomekeeper
