#pragma once

#include <QTreeWidget>

#include <functional>
#include <optional>

namespace tomekeeper {

class WishlistDrop;

// The list layout's tree of unfiled books and folder sections. Its drag and drop goes to WishlistDrop:
// only the folder headers take drops.
class WishlistTree : public QTreeWidget {
    Q_OBJECT

public:
    using Open = std::function<void(const QString &bookKey)>;

    WishlistTree(WishlistDrop &drop, Open open, QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QList<QTreeWidgetItem *> &items) const override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    std::optional<QString> folderAt(const QPoint &point) const;

    WishlistDrop &m_drop;
    Open m_open;
    std::optional<QString> m_over;
};

} // namespace tomekeeper
