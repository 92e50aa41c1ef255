#pragma once

#include "views/common/bookgridview.h"

#include <functional>
#include <optional>

namespace tomekeeper {

class WishlistDrop;

// The cover grid of the unfiled books or of one folder. It shows every cell (the page scrolls, not the
// grid) and takes drops of plain text for its folder, with no highlight.
class WishlistFolderGrid : public BookGridView {
    Q_OBJECT

public:
    using Open = std::function<void(const QString &bookKey)>;

    WishlistFolderGrid(Preferences &preferences, CoverImageCache &covers, WishlistDrop &drop,
                       std::optional<QString> folder, Open open, QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    WishlistDrop &m_drop;
    std::optional<QString> m_folder;
    Open m_open;
};

} // namespace tomekeeper
