#include "views/wishlist/wishlistview.h"

#include "models/book.h"
#include "views/common/bookgridcell.h"
#include "views/common/bookgridview.h"
#include "views/common/contentunavailableview.h"
#include "views/common/coverimagecache.h"
#include "views/common/coverthumbnail.h"
#include "views/common/emptystatecard.h"
#include "views/common/glasscard.h"
#include "views/common/painting.h"
#include "views/common/scrolloffsetreporter.h"
#include "views/common/stainedglassbackground.h"
#include "views/common/subtlebutton.h"
#include "views/common/symbols.h"
#include "views/common/theme.h"
#include "views/common/viewmodepicker.h"
#include "views/common/contextmenukey.h"
#include "views/common/quickaddbookfield.h"
#include "views/wishlist/wishlistdrop.h"
#include "views/wishlist/wishlistfolders.h"
#include "views/wishlist/wishlistrules.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <cmath>

namespace tomekeeper {

namespace {

enum ItemRole { KindRole = Qt::UserRole + 1, KeyRole, AuthorRole, CoverRole, HighlightRole };
enum ItemKind { BookItem = 1, FolderItem = 2 };

const QString folderPrompt = QStringLiteral("Folder name");
const QString emptyFolderHint = QStringLiteral("(empty — drag books here)");
const QString findOnAmazonText = QStringLiteral("Find on Amazon");
const QString gotItText = QStringLiteral("Got It");

// What a screen reader hears for a book's row or cell: the texts it shows.
QString visibleText(const Book &book)
{
    if (book.author() && !book.author()->isEmpty())
        return book.title() + QStringLiteral(", ") + *book.author();
    return book.title();
}

bool isActivationKey(const QKeyEvent &event)
{
    return event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
}

// The list's drag and drop, forwarded to WishlistDrop: only the folder headers take drops.
class WishlistTree : public QTreeWidget {
public:
    using Open = std::function<void(const QString &bookKey)>;

    WishlistTree(WishlistDrop &drop, Open open, QWidget *parent)
        : QTreeWidget(parent)
        , m_drop(drop)
        , m_open(std::move(open))
    {
        setDragEnabled(true);
        setAcceptDrops(true);
        viewport()->setAcceptDrops(true);
        setDragDropMode(QAbstractItemView::DragDrop);
        setDefaultDropAction(Qt::MoveAction);
    }

protected:
    // Return opens the current book as a click on its row does; its buttons are in its context menu.
    void keyPressEvent(QKeyEvent *event) override
    {
        const QTreeWidgetItem *item = currentItem();
        if (isActivationKey(*event) && item && item->data(0, KindRole).toInt() == BookItem) {
            m_open(item->data(0, KeyRole).toString());
            return event->accept();
        }
        QTreeWidget::keyPressEvent(event);
    }

    QStringList mimeTypes() const override { return {QStringLiteral("text/plain")}; }

    QMimeData *mimeData(const QList<QTreeWidgetItem *> &items) const override
    {
        QStringList payloads;
        for (const QTreeWidgetItem *item : items) {
            const QString key = item->data(0, KeyRole).toString();
            payloads << (item->data(0, KindRole).toInt() == FolderItem ? WishlistDrop::folderPayload(key) : key);
        }
        return WishlistDrop::mimeData(payloads);
    }

    void dragEnterEvent(QDragEnterEvent *event) override
    {
        if (WishlistDrop::canDrop(event->mimeData()))
            event->acceptProposedAction();
        else
            event->ignore();
    }

    void dragMoveEvent(QDragMoveEvent *event) override
    {
        const std::optional<QString> folder = folderAt(event->position().toPoint());
        if (m_over && m_over != folder)
            m_drop.leaveHeader(*m_over);
        m_over = folder;
        if (folder && WishlistDrop::canDrop(event->mimeData())) {
            m_drop.enterHeader(*folder);
            event->acceptProposedAction();
        } else {
            event->ignore();
        }
    }

    void dragLeaveEvent(QDragLeaveEvent *event) override
    {
        if (m_over)
            m_drop.leaveHeader(*m_over);
        m_over.reset();
        event->accept();
    }

    void dropEvent(QDropEvent *event) override
    {
        const std::optional<QString> folder = folderAt(event->position().toPoint());
        if (m_over)
            m_drop.leaveHeader(*m_over);
        m_over.reset();
        if (folder && m_drop.dropOnHeader(*folder, event->mimeData())) {
            event->setDropAction(Qt::CopyAction);
            event->accept();
        } else {
            event->ignore();
        }
    }

private:
    std::optional<QString> folderAt(const QPoint &point) const
    {
        const QTreeWidgetItem *item = itemAt(point);
        if (item && item->data(0, KindRole).toInt() == FolderItem)
            return item->data(0, KeyRole).toString();
        return std::nullopt;
    }

    WishlistDrop &m_drop;
    Open m_open;
    std::optional<QString> m_over;
};

// A book's row in the list: cover, title over author, and the "Find on Amazon" and "Got It" buttons,
// drawn rather than made of widgets so long wishlists stay light. A folder header draws its name behind
// the folder symbol, the empty hint right after it, and the violet wash while a drag is over it.
class WishlistRowDelegate : public QStyledItemDelegate {
public:
    enum class Button { FindOnAmazon, GotIt };
    using Pressed = std::function<void(const QString &bookKey, Button button)>;

    WishlistRowDelegate(CoverImageCache &covers, Pressed pressed, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_covers(covers)
        , m_pressed(std::move(pressed))
    {
    }

    static constexpr qreal coverWidth = 34;
    static constexpr qreal coverHeight = 50;
    static constexpr int spacing = 10;
    static constexpr int inset = 4;

    // Rows keep clear of the list's edges, in line with the add card above.
    static QRect content(const QRect &item) { return item.adjusted(12, 0, -12, 0); }
    static QString text(Button button) { return button == Button::GotIt ? gotItText : findOnAmazonText; }
    static SubtleButtonStyle style(Button button)
    {
        return SubtleButtonStyle{button == Button::GotIt ? Theme::emerald() : Theme::amber(), false, false};
    }
    static QRect buttonRect(const QRect &row, Button button)
    {
        QRect rect;
        int right = row.right() - inset;
        for (Button each : {Button::GotIt, Button::FindOnAmazon}) {
            const SubtleButtonStyle look = style(each);
            const QFontMetrics metrics(look.font());
            const QMargins padding = look.padding();
            const QSize size(metrics.horizontalAdvance(text(each)) + padding.left() + padding.right(),
                             metrics.height() + padding.top() + padding.bottom());
            rect = QRect(QPoint(right - size.width() + 1, row.center().y() - size.height() / 2), size);
            if (each == button)
                return rect;
            right = rect.left() - spacing;
        }
        return rect;
    }

    // Whether the last click landed on a button, so the row does not also open.
    bool takeButtonClick() { return std::exchange(m_buttonClick, false); }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (index.data(KindRole).toInt() != BookItem)
            return QSize(option.rect.width(), QFontMetrics(option.font).height() + 18);
        return QSize(option.rect.width(), int(coverHeight) + 8);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (index.data(KindRole).toInt() == BookItem)
            paintBook(*painter, option, index);
        else
            paintFolder(*painter, option, index);
        painter->restore();
    }

    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        if (index.data(KindRole).toInt() == BookItem && event->type() == QEvent::MouseButtonRelease) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            for (Button button : {Button::FindOnAmazon, Button::GotIt}) {
                if (mouse->button() == Qt::LeftButton &&
                    buttonRect(content(option.rect), button).contains(mouse->position().toPoint())) {
                    m_buttonClick = true;
                    m_pressed(index.data(KeyRole).toString(), button);
                    return true;
                }
            }
        }
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }

    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override
    {
        if (index.data(KindRole).toInt() == BookItem &&
            buttonRect(content(option.rect), Button::GotIt).contains(event->pos())) {
            QToolTip::showText(event->globalPos(), QStringLiteral("Moves this book into All Books"), view);
            return true;
        }
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }

private:
    void paintBook(QPainter &painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
    {
        const QRect row = content(option.rect);
        const QColor highlight = option.palette.color(QPalette::Highlight);
        const QPainterPath shape = Painting::roundedRect(QRectF(row).adjusted(-4, 1, 4, -1), 6);
        if (option.state & QStyle::State_Selected)
            painter.fillPath(shape, Theme::withOpacity(highlight, 0.25));
        else if (option.state & QStyle::State_MouseOver)
            painter.fillPath(shape, Theme::withOpacity(highlight, 0.08));
        const QRectF frame(row.left() + inset, row.center().y() - coverHeight / 2, coverWidth, coverHeight);
        std::optional<QPixmap> framed;
        if (const QVariant cover = index.data(CoverRole); cover.isValid())
            framed =
                m_covers.framedCover(cover.toByteArray(), frame.size(), painter.device()->devicePixelRatioF(), true);
        CoverThumbnail::paint(painter, frame, framed, option.palette);

        const QRect amazon = buttonRect(row, Button::FindOnAmazon);
        const int left = int(frame.right()) + spacing;
        const int width = amazon.left() - spacing - left;
        const QFont titleFont = Theme::font(Theme::TextStyle::Headline);
        const QFont authorFont = Theme::font(Theme::TextStyle::Subheadline);
        const QString author = index.data(AuthorRole).toString();
        const int titleHeight = QFontMetrics(titleFont).height();
        const int authorHeight = author.isEmpty() ? 0 : QFontMetrics(authorFont).height() + 2;
        int y = row.center().y() - (titleHeight + authorHeight) / 2;
        painter.setFont(titleFont);
        painter.setPen(option.palette.color(QPalette::Text));
        painter.drawText(
            QRect(left, y, width, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(titleFont).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, width));
        if (!author.isEmpty()) {
            y += titleHeight + 2;
            painter.setFont(authorFont);
            painter.setPen(Theme::secondaryText(option.palette));
            painter.drawText(QRect(left, y, width, authorHeight), Qt::AlignLeft | Qt::AlignVCenter,
                             QFontMetrics(authorFont).elidedText(author, Qt::ElideRight, width));
        }
        for (Button button : {Button::FindOnAmazon, Button::GotIt})
            style(button).paint(painter, buttonRect(row, button), text(button));
    }

    void paintFolder(QPainter &painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
    {
        const QRect item = content(option.rect);
        const QRectF header = QRectF(item).adjusted(0, 2, 0, -2);
        if (index.data(HighlightRole).toBool())
            painter.fillPath(Painting::roundedRect(header, 6), Theme::withOpacity(Theme::violet(), 0.22));
        if (option.state & QStyle::State_HasFocus)
            Painting::strokeInside(painter, header, 6, 1.5, option.palette.color(QPalette::Highlight));
        const QColor ink = option.palette.color(QPalette::Text);
        const int symbol = 16;
        int x = item.left() + 6;
        const int middle = item.center().y();
        painter.drawPixmap(
            QRect(x, middle - symbol / 2, symbol, symbol),
            Symbols::pixmap(QStringLiteral("folder"), symbol, ink, painter.device()->devicePixelRatioF()));
        x += symbol + 6;
        const int right = item.right() - 6;
        const QFontMetrics nameMetrics(option.font);
        const QString name =
            nameMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, std::max(0, right - x));
        painter.setFont(option.font);
        painter.setPen(ink);
        painter.drawText(QRect(x, option.rect.top(), std::max(0, right - x), option.rect.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, name);
        x += nameMetrics.horizontalAdvance(name) + 6;
        // The hint travels in the header's second column; the header spans both.
        const QString hint = index.siblingAtColumn(1).data(Qt::DisplayRole).toString();
        if (hint.isEmpty() || x >= right)
            return;
        const QFont caption = Theme::font(Theme::TextStyle::Caption);
        painter.setFont(caption);
        painter.setPen(Theme::secondaryText(option.palette));
        painter.drawText(QRect(x, option.rect.top(), right - x, option.rect.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(caption).elidedText(hint, Qt::ElideRight, right - x));
    }

    CoverImageCache &m_covers;
    Pressed m_pressed;
    bool m_buttonClick = false;
};

// One grid's books; a drag carries the dragged books' identifiers.
class GridModel : public QStandardItemModel {
public:
    using QStandardItemModel::QStandardItemModel;

    QStringList mimeTypes() const override { return {QStringLiteral("text/plain")}; }
    QMimeData *mimeData(const QModelIndexList &indexes) const override
    {
        QStringList payloads;
        for (const QModelIndex &index : indexes)
            payloads << index.data(KeyRole).toString();
        return WishlistDrop::mimeData(payloads);
    }
};

// The cover grid of the unfiled books or of one folder. It shows every cell (the page scrolls, not the
// grid) and takes drops of plain text for its folder, with no highlight.
class FolderGrid : public BookGridView {
public:
    using Open = std::function<void(const QString &bookKey)>;

    FolderGrid(Preferences &preferences, CoverImageCache &covers, WishlistDrop &drop, std::optional<QString> folder,
               Open open, QWidget *parent)
        : BookGridView(preferences, covers, parent)
        , m_drop(drop)
        , m_folder(std::move(folder))
        , m_open(std::move(open))
    {
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setDragEnabled(true);
        setAcceptDrops(true);
        viewport()->setAcceptDrops(true);
        setDragDropMode(QAbstractItemView::DragDrop);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setContextMenuPolicy(Qt::CustomContextMenu);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        ContextMenuKey::install(this);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        BookGridView::resizeEvent(event);
        fitHeight();
    }
    // Return opens the current book as a click on its cell does.
    void keyPressEvent(QKeyEvent *event) override
    {
        if (isActivationKey(*event) && currentIndex().isValid()) {
            m_open(currentIndex().data(KeyRole).toString());
            return event->accept();
        }
        BookGridView::keyPressEvent(event);
    }
    void dragEnterEvent(QDragEnterEvent *event) override { dragMoveEvent(event); }
    void dragMoveEvent(QDragMoveEvent *event) override
    {
        if (WishlistDrop::canDrop(event->mimeData()))
            event->acceptProposedAction();
        else
            event->ignore();
    }
    void dragLeaveEvent(QDragLeaveEvent *event) override { event->accept(); }
    void dropEvent(QDropEvent *event) override
    {
        if (m_drop.dropOnGrid(m_folder, event->mimeData())) {
            event->setDropAction(Qt::CopyAction);
            event->accept();
        } else {
            event->ignore();
        }
    }

private:
    void fitHeight()
    {
        const int count = model() ? model()->rowCount() : 0;
        const int rows = (count + std::max(1, columnCount()) - 1) / std::max(1, columnCount());
        const int height = rows * gridSize().height() + 2 * frameWidth();
        if (this->height() != height)
            setFixedHeight(height);
    }

    WishlistDrop &m_drop;
    std::optional<QString> m_folder;
    Open m_open;
};

// A folder's header in the covers layout: dragged, it carries the folder; it takes drops into the folder
// and is tinted while a drag is over it.
class FolderHeader : public QWidget {
public:
    FolderHeader(const QString &folder, bool empty, WishlistDrop &drop, QWidget *parent)
        : QWidget(parent)
        , m_folder(folder)
        , m_drop(drop)
    {
        setObjectName(QStringLiteral("wishlistFolderHeader"));
        setAccessibleName(folder);
        setAcceptDrops(true);
        setContextMenuPolicy(Qt::CustomContextMenu);
        // Its menu holds the folder's actions; Tab reaches it and the menu key opens that menu.
        setFocusPolicy(Qt::TabFocus);
        ContextMenuKey::install(this);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(6, 3, 6, 3);
        layout->setSpacing(6);
        auto *icon = new QLabel(this);
        icon->setPixmap(
            Symbols::pixmap(QStringLiteral("folder"), 16, palette().color(QPalette::WindowText), devicePixelRatioF()));
        layout->addWidget(icon);
        auto *name = new QLabel(folder, this);
        name->setFont(Theme::font(Theme::TextStyle::Headline));
        layout->addWidget(name);
        if (empty) {
            auto *hint = new QLabel(emptyFolderHint, this);
            hint->setFont(Theme::font(Theme::TextStyle::Caption));
            QPalette dimmed = hint->palette();
            dimmed.setColor(QPalette::WindowText, Theme::secondaryText(dimmed));
            hint->setPalette(dimmed);
            layout->addWidget(hint);
        }
        layout->addStretch();
        connect(&m_drop, &WishlistDrop::dropHighlightChanged, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const bool lit = m_drop.dropHighlight() == m_folder;
        if (!lit && !hasFocus())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (lit)
            painter.fillPath(Painting::roundedRect(QRectF(rect()), 6), Theme::withOpacity(Theme::violet(), 0.22));
        if (hasFocus())
            Painting::strokeInside(painter, QRectF(rect()), 6, 1.5, palette().color(QPalette::Highlight));
    }
    void focusInEvent(QFocusEvent *event) override
    {
        QWidget::focusInEvent(event);
        update();
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        QWidget::focusOutEvent(event);
        update();
    }
    void mousePressEvent(QMouseEvent *event) override { m_pressAt = event->position().toPoint(); }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!(event->buttons() & Qt::LeftButton) ||
            (event->position().toPoint() - m_pressAt).manhattanLength() < QApplication::startDragDistance())
            return;
        auto *drag = new QDrag(this);
        drag->setMimeData(WishlistDrop::mimeData({WishlistDrop::folderPayload(m_folder)}));
        drag->exec(Qt::MoveAction | Qt::CopyAction);
    }
    void dragEnterEvent(QDragEnterEvent *event) override
    {
        if (!WishlistDrop::canDrop(event->mimeData()))
            return event->ignore();
        m_drop.enterHeader(m_folder);
        event->acceptProposedAction();
    }
    void dragLeaveEvent(QDragLeaveEvent *event) override
    {
        m_drop.leaveHeader(m_folder);
        event->accept();
    }
    void dropEvent(QDropEvent *event) override
    {
        m_drop.leaveHeader(m_folder);
        if (m_drop.dropOnHeader(m_folder, event->mimeData())) {
            event->setDropAction(Qt::CopyAction);
            event->accept();
        } else {
            event->ignore();
        }
    }

private:
    QString m_folder;
    WishlistDrop &m_drop;
    QPoint m_pressAt;
};

} // namespace

WishlistView::WishlistView(const ViewEnvironment &environment, QWidget *parent)
    : QWidget(parent)
    , m_environment(environment)
    , m_books(new LiveQuery<Book>(environment.context, WishlistRules::wishlistBooks(), this))
    , m_folders(new WishlistFolders(*m_books, environment.preferences, this))
    , m_drop(new WishlistDrop(*m_folders, this))
{
    setObjectName(QStringLiteral("wishlistView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The add card.
    auto *cardFrame = new QWidget(this);
    auto *cardFrameLayout = new QVBoxLayout(cardFrame);
    cardFrameLayout->setContentsMargins(16, 16, 16, 16);
    auto *card = new GlassCard(environment.preferences, 14, cardFrame);
    card->setObjectName(QStringLiteral("wishlistAddCard"));
    cardFrameLayout->addWidget(card);
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(14, 14, 14, 14);
    cardLayout->setSpacing(6);
    auto *heading = new QLabel(card);
    heading->setText(QStringLiteral("Add to Wishlist"));
    heading->setFont(Theme::font(Theme::TextStyle::Subheadline, QFont::DemiBold));
    heading->setStyleSheet(QStringLiteral("color: %1").arg(Theme::violet().name()));
    auto *headingRow = new QHBoxLayout;
    auto *sparkles = new QLabel(card);
    sparkles->setPixmap(Symbols::pixmap(QStringLiteral("sparkles"), 14, Theme::violet(), devicePixelRatioF()));
    headingRow->addWidget(sparkles);
    headingRow->addWidget(heading);
    headingRow->addStretch();
    cardLayout->addLayout(headingRow);

    m_quickAdd = new QuickAddBookField(
        QStringLiteral("Add a book you'd like to get..."),
        [this](const QString &title, const std::optional<QString> &author, const std::optional<QString> &genre,
               const std::optional<QByteArray> &cover) {
            WishlistRules::addBook(m_environment.context, title, author, genre, cover);
        },
        card);
    m_quickAdd->setObjectName(QStringLiteral("wishlistQuickAdd"));
    m_quickAdd->textField()->setAccessibleName(QStringLiteral("Add to Wishlist"));
    heading->setBuddy(m_quickAdd->textField());
    cardLayout->addWidget(m_quickAdd);
    auto *hint = new QLabel(QStringLiteral("Even part of the title works — press Return to add."), card);
    hint->setFont(Theme::font(Theme::TextStyle::Caption));
    QPalette hintPalette = hint->palette();
    hintPalette.setColor(QPalette::WindowText, Theme::secondaryText(hintPalette));
    hint->setPalette(hintPalette);
    cardLayout->addWidget(hint);
    layout->addWidget(cardFrame);

    // The content.
    m_pages = new QStackedWidget(this);
    auto *unavailable = new ContentUnavailableView(
        QStringLiteral("sparkles"), QStringLiteral("Nothing on the Wishlist"),
        QStringLiteral("Add a title above to keep track of books you'd like for the library someday."));
    auto *emptyState = new EmptyStateCard(environment.preferences, unavailable);
    emptyState->setObjectName(QStringLiteral("wishlistEmptyState"));
    m_pages->addWidget(emptyState);
    m_list = new WishlistTree(
        *m_drop, [this](const QString &key) { openBook(key); }, this);
    m_list->setObjectName(QStringLiteral("wishlistList"));
    m_list->setAccessibleName(QStringLiteral("Wishlist"));
    m_list->setColumnCount(2);
    m_list->setHeaderHidden(true);
    m_list->setRootIsDecorated(false);
    m_list->setItemsExpandable(false);
    m_list->setIndentation(12);
    m_list->setIconSize(QSize(16, 16));
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_list->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setMouseTracking(true);
    m_list->setFrameShape(QFrame::NoFrame);
    ContextMenuKey::install(m_list);
    auto *rows = new WishlistRowDelegate(
        environment.covers,
        [this](const QString &key, WishlistRowDelegate::Button button) {
            for (Book *book : m_books->results()) {
                if (WishlistDrop::bookPayload(*book) != key)
                    continue;
                if (button == WishlistRowDelegate::Button::GotIt)
                    WishlistRules::gotIt(*book);
                else
                    WishlistRules::openOnAmazon(*book);
                return;
            }
        },
        m_list);
    m_list->setItemDelegate(rows);
    connect(&environment.covers, &CoverImageCache::thumbnailReady, m_list->viewport(), qOverload<>(&QWidget::update));
    StainedGlassBackground::clearScrollBackground(m_list);
    m_pages->addWidget(m_list);

    m_coversArea = new QScrollArea(this);
    m_coversArea->setObjectName(QStringLiteral("wishlistCovers"));
    m_coversArea->setAccessibleName(QStringLiteral("Wishlist"));
    m_coversArea->setWidgetResizable(true);
    m_coversArea->setFrameShape(QFrame::NoFrame);
    m_coversArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    StainedGlassBackground::clearScrollBackground(m_coversArea);
    m_pages->addWidget(m_coversArea);
    ScrollOffsetReporter::attach(m_coversArea, environment.scrollState);
    layout->addWidget(m_pages, 1);

    m_picker = new ViewModePicker(environment.preferences, this);
    m_picker->setObjectName(QStringLiteral("wishlistViewModePicker"));
    auto *pickerAction = new QWidgetAction(this);
    pickerAction->setDefaultWidget(m_picker);
    addAction(pickerAction);
    connect(m_picker, &ViewModePicker::modeChanged, this, &WishlistView::scheduleRebuild);

    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint &point) {
        QTreeWidgetItem *item = m_list->itemAt(point);
        const QPoint global = m_list->viewport()->mapToGlobal(point);
        if (item && item->data(0, KindRole).toInt() == BookItem)
            return showMenuFor(item->data(0, KeyRole).toString(), global);
        QMenu *menu = item ? folderMenu(item->data(0, KeyRole).toString(), this) : blankSpaceMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(global);
    });
    connect(m_list, &QTreeWidget::itemClicked, this, [this, rows](QTreeWidgetItem *item) {
        if (!rows->takeButtonClick() && item->data(0, KindRole).toInt() == BookItem)
            openBook(item->data(0, KeyRole).toString());
    });

    connect(m_books, &LiveQueryBase::resultsChanged, this, &WishlistView::scheduleRebuild);
    connect(m_folders, &WishlistFolders::folderOrderChanged, this, &WishlistView::scheduleRebuild);
    connect(m_drop, &WishlistDrop::dropHighlightChanged, this, [this] {
        for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
            QTreeWidgetItem *item = m_list->topLevelItem(i);
            if (item->data(0, KindRole).toInt() != FolderItem)
                continue;
            item->setData(0, HighlightRole, m_drop->dropHighlight() == item->data(0, KeyRole).toString());
        }
    });
    rebuild();
}

WishlistView::~WishlistView() = default;

bool WishlistView::showsEmptyState() const
{
    return m_pages->currentIndex() == 0;
}

QTreeWidgetItem *WishlistView::itemForBook(const Book &book) const
{
    const QString key = WishlistDrop::bookPayload(book);
    for (QTreeWidgetItemIterator it(m_list); *it; ++it)
        if ((*it)->data(0, KindRole).toInt() == BookItem && (*it)->data(0, KeyRole).toString() == key)
            return *it;
    return nullptr;
}

QTreeWidgetItem *WishlistView::itemForFolder(const QString &folder) const
{
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = m_list->topLevelItem(i);
        if (item->data(0, KindRole).toInt() == FolderItem && item->data(0, KeyRole).toString() == folder)
            return item;
    }
    return nullptr;
}

std::function<Book *()> WishlistView::bookLookup(const Book &book) const
{
    // Menus and dialogs outlive a redraw; they find their book again by its identifier.
    return [this, key = WishlistDrop::bookPayload(book)]() -> Book * {
        for (Book *candidate : m_books->results())
            if (WishlistDrop::bookPayload(*candidate) == key)
                return candidate;
        return nullptr;
    };
}

void WishlistView::scheduleRebuild()
{
    // Changes arrive from inside drop and menu handlers whose widgets a rebuild replaces; redraw once
    // they have returned.
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    QMetaObject::invokeMethod(this, &WishlistView::rebuild, Qt::QueuedConnection);
}

void WishlistView::rebuild()
{
    m_rebuildPending = false;
    setWindowTitle(WishlistRules::navigationTitle(m_books->size()));
    const bool covers = m_picker->mode() == BookViewMode::Covers;
    m_pages->setCurrentIndex(m_books->size() == 0 ? 0 : covers ? 2 : 1);
    if (covers) {
        rebuildCovers();
        m_list->clear();
        return;
    }
    if (m_coversArea->widget())
        delete m_coversArea->takeWidget();

    m_list->clear();
    auto bookItem = [](const Book &book) {
        auto *item = new QTreeWidgetItem;
        item->setText(0, book.title());
        item->setFont(0, Theme::font(Theme::TextStyle::Headline));
        if (book.author() && !book.author()->isEmpty())
            item->setData(0, AuthorRole, *book.author());
        if (const auto cover = book.coverImageData())
            item->setData(0, CoverRole, *cover);
        item->setData(0, KindRole, BookItem);
        item->setData(0, KeyRole, WishlistDrop::bookPayload(book));
        item->setData(0, Qt::AccessibleTextRole, visibleText(book));
        // The buttons are painted; their actions are also in the row's menu.
        item->setData(0, Qt::AccessibleDescriptionRole,
                      QStringLiteral("Buttons: %1, %2").arg(findOnAmazonText, gotItText));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
        return item;
    };
    for (Book *book : m_folders->books(std::nullopt)) {
        QTreeWidgetItem *item = bookItem(*book);
        m_list->addTopLevelItem(item);
        item->setFirstColumnSpanned(true);
    }
    for (const QString &folder : m_folders->folders()) {
        const std::vector<Book *> books = m_folders->books(folder);
        auto *header = new QTreeWidgetItem;
        header->setText(0, folder);
        if (books.empty())
            header->setText(1, emptyFolderHint);
        header->setData(0, KindRole, FolderItem);
        header->setData(0, KeyRole, folder);
        header->setData(0, Qt::AccessibleTextRole, books.empty() ? folder + u' ' + emptyFolderHint : folder);
        header->setData(0, HighlightRole, m_drop->dropHighlight() == folder);
        header->setFlags(Qt::ItemIsEnabled | Qt::ItemIsDragEnabled);
        m_list->addTopLevelItem(header);
        header->setFirstColumnSpanned(true);
        for (Book *book : books) {
            QTreeWidgetItem *item = bookItem(*book);
            header->addChild(item);
            item->setFirstColumnSpanned(true);
        }
        header->setExpanded(true);
    }
}

void WishlistView::rebuildCovers()
{
    const int scrolled = m_coversArea->verticalScrollBar()->value();
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("wishlistCoversContent"));
    content->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(content, &QWidget::customContextMenuRequested, this, [this, content](const QPoint &point) {
        QMenu *menu = blankSpaceMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(content->mapToGlobal(point));
    });
    auto *stack = new QVBoxLayout(content);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(12);

    auto addGrid = [this, content, stack](const std::vector<Book *> &books, const std::optional<QString> &folder) {
        auto *model = new GridModel(content);
        for (const Book *book : books) {
            auto *item = new QStandardItem(book->title());
            if (const auto cover = book->coverImageData())
                item->setData(*cover, BookGridCell::CoverDataRole);
            if (book->author())
                item->setData(*book->author(), BookGridCell::SubtitleRole);
            item->setData(Theme::secondaryText(palette()), BookGridCell::StatusColorRole);
            item->setData(WishlistDrop::bookPayload(*book), KeyRole);
            item->setData(visibleText(*book), Qt::AccessibleTextRole);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
            model->appendRow(item);
        }
        auto *grid = new FolderGrid(
            m_environment.preferences, m_environment.covers, *m_drop, folder,
            [this](const QString &key) { openBook(key); }, content);
        StainedGlassBackground::clearScrollBackground(grid);
        grid->setObjectName(folder ? QStringLiteral("wishlistFolderGrid") : QStringLiteral("wishlistUnfiledGrid"));
        grid->setAccessibleName(folder.value_or(QStringLiteral("Wishlist")));
        grid->setModel(model);
        connect(grid, &QAbstractItemView::clicked, this,
                [this](const QModelIndex &index) { openBook(index.data(KeyRole).toString()); });
        connect(grid, &QWidget::customContextMenuRequested, this, [this, grid](const QPoint &point) {
            const QModelIndex index = grid->indexAt(point);
            const QPoint global = grid->viewport()->mapToGlobal(point);
            if (index.isValid())
                return showMenuFor(index.data(KeyRole).toString(), global);
            QMenu *menu = blankSpaceMenu(this);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(global);
        });
        stack->addWidget(grid);
    };

    addGrid(m_folders->books(std::nullopt), std::nullopt);
    for (const QString &folder : m_folders->folders()) {
        const std::vector<Book *> books = m_folders->books(folder);
        stack->addSpacing(10);
        auto *header = new FolderHeader(folder, books.empty(), *m_drop, content);
        connect(header, &QWidget::customContextMenuRequested, this, [this, header, folder](const QPoint &point) {
            QMenu *menu = folderMenu(folder, this);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(header->mapToGlobal(point));
        });
        stack->addWidget(header);
        addGrid(books, folder);
    }
    stack->addStretch();
    delete m_coversArea->takeWidget();
    m_coversArea->setWidget(content);
    // The scroll area fills what it holds; the backdrop shows through instead.
    content->setAutoFillBackground(false);
    m_coversArea->verticalScrollBar()->setValue(scrolled);
}

void WishlistView::showMenuFor(const QString &bookKey, const QPoint &globalPosition)
{
    for (Book *book : m_books->results()) {
        if (WishlistDrop::bookPayload(*book) != bookKey)
            continue;
        QMenu *menu = bookMenu(*book, this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(globalPosition);
        return;
    }
}

void WishlistView::openBook(const QString &bookKey)
{
    for (Book *book : m_books->results())
        if (WishlistDrop::bookPayload(*book) == bookKey)
            return openDetail(*book);
}

QMenu *WishlistView::bookMenu(Book &book, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    const auto target = bookLookup(book);
    QMenu *move = menu->addMenu(QStringLiteral("Move to Folder"));
    const QStringList folders = m_folders->folders();
    for (const QString &folder : folders) {
        QAction *entry = move->addAction(folder);
        if (WishlistFolders::isInFolder(book, folder))
            entry->setIcon(Symbols::icon(QStringLiteral("checkmark")));
        connect(entry, &QAction::triggered, this, [target, folder] {
            if (Book *t = target())
                t->setWishlistFolder(folder);
        });
    }
    if (!folders.isEmpty())
        move->addSeparator();
    connect(move->addAction(QStringLiteral("New Folder...")), &QAction::triggered, this, [this, target] {
        if (Book *t = target())
            askForNewFolder(t);
    });
    if (book.wishlistFolder()) {
        connect(move->addAction(QStringLiteral("Remove from Folder")), &QAction::triggered, this, [target] {
            if (Book *t = target())
                t->setWishlistFolder(std::nullopt);
        });
    }
    connect(menu->addAction(QStringLiteral("Got It — Add to Library")), &QAction::triggered, this, [target] {
        if (Book *t = target())
            WishlistRules::gotIt(*t);
    });
    connect(menu->addAction(QStringLiteral("Find on Amazon")), &QAction::triggered, this, [target] {
        if (Book *t = target())
            WishlistRules::openOnAmazon(*t);
    });
    QAction *remove = menu->addAction(QStringLiteral("Remove from Wishlist"));
    remove->setIcon(Symbols::icon(QStringLiteral("trash"), Theme::ruby()));
    connect(remove, &QAction::triggered, this, [this, target] {
        if (Book *t = target())
            askToRemove(*t);
    });
    return menu;
}

QMenu *WishlistView::folderMenu(const QString &folder, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    connect(menu->addAction(QStringLiteral("Rename Folder...")), &QAction::triggered, this,
            [this, folder] { askToRenameFolder(folder); });
    connect(menu->addAction(QStringLiteral("Delete Folder")), &QAction::triggered, this,
            [this, folder] { m_folders->deleteFolder(folder); });
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("New Folder...")), &QAction::triggered, this,
            [this] { askForNewFolder(nullptr); });
    return menu;
}

QMenu *WishlistView::blankSpaceMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    connect(menu->addAction(QStringLiteral("New Folder...")), &QAction::triggered, this,
            [this] { askForNewFolder(nullptr); });
    return menu;
}

void WishlistView::askForNewFolder(Book *filing)
{
    auto *dialog = new QInputDialog(this);
    dialog->setObjectName(QStringLiteral("newFolderDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(QStringLiteral("New Folder"));
    dialog->setLabelText(WishlistRules::newFolderMessage(filing));
    dialog->setTextValue({});
    dialog->setOkButtonText(QStringLiteral("Create"));
    dialog->setCancelButtonText(QStringLiteral("Cancel"));
    if (auto *field = dialog->findChild<QLineEdit *>()) {
        field->setPlaceholderText(folderPrompt);
        field->setAccessibleName(folderPrompt);
    }
    const std::function<Book *()> target = filing ? bookLookup(*filing) : [] { return static_cast<Book *>(nullptr); };
    connect(dialog, &QInputDialog::textValueSelected, this,
            [this, target](const QString &name) { m_folders->createFolder(name, target()); });
    dialog->open();
}

void WishlistView::askToRenameFolder(const QString &folder)
{
    auto *dialog = new QInputDialog(this);
    dialog->setObjectName(QStringLiteral("renameFolderDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(QStringLiteral("Rename Folder"));
    dialog->setLabelText({});
    dialog->setTextValue(folder);
    dialog->setOkButtonText(QStringLiteral("Rename"));
    dialog->setCancelButtonText(QStringLiteral("Cancel"));
    if (auto *field = dialog->findChild<QLineEdit *>()) {
        field->setPlaceholderText(folderPrompt);
        field->setAccessibleName(folderPrompt);
    }
    connect(dialog, &QInputDialog::textValueSelected, this,
            [this, folder](const QString &name) { m_folders->renameFolder(folder, name); });
    dialog->open();
}

void WishlistView::askToRemove(Book &book)
{
    auto *box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("removeFromWishlistConfirmation"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setWindowTitle(WishlistRules::removeConfirmationTitle(book));
    box->setText(WishlistRules::removeConfirmationTitle(book));
    box->setIcon(QMessageBox::Warning);
    QPushButton *remove = box->addButton(QStringLiteral("Remove"), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("removeButton"));
    box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    const auto target = bookLookup(book);
    connect(remove, &QPushButton::clicked, this, [this, target] {
        if (Book *t = target())
            WishlistRules::removeFromWishlist(*t, m_environment.context);
    });
    box->open();
}

void WishlistView::openDetail(Book &book)
{
    auto *sheet = new QDialog(this);
    sheet->setObjectName(QStringLiteral("wishlistDetailSheet"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setWindowTitle(book.title());
    sheet->setFixedWidth(340);
    const auto target = bookLookup(book);
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(26, 26, 26, 26);
    layout->setSpacing(16);
    auto *cover = new CoverThumbnail(m_environment.covers, book.coverImageData(), 96, 142, sheet);
    layout->addWidget(cover, 0, Qt::AlignHCenter);

    auto field = [sheet](const QString &name, const QString &text) {
        auto *edit = new QLineEdit(text, sheet);
        edit->setObjectName(QStringLiteral("detail%1Field").arg(name));
        edit->setAccessibleName(name);
        edit->setFrame(false);
        edit->setAlignment(Qt::AlignCenter);
        // Plain text until edited: no field behind it.
        QPalette plain = edit->palette();
        plain.setColor(QPalette::Base, Qt::transparent);
        edit->setPalette(plain);
        return edit;
    };
    auto *fields = new QVBoxLayout;
    fields->setSpacing(4);
    QLineEdit *title = field(QStringLiteral("Title"), book.title());
    title->setFont(Theme::font(Theme::TextStyle::Title3, QFont::DemiBold));
    QLineEdit *author = field(QStringLiteral("Author"), book.author().value_or(QString()));
    QLineEdit *genre = field(QStringLiteral("Genre"), book.genre().value_or(QString()));
    genre->setPlaceholderText(QStringLiteral("Genre"));
    for (QLineEdit *secondary : {author, genre}) {
        QPalette dimmed = secondary->palette();
        dimmed.setColor(QPalette::Text, Theme::secondaryText(dimmed));
        secondary->setPalette(dimmed);
    }
    fields->addWidget(title);
    fields->addWidget(author);
    fields->addWidget(genre);
    layout->addLayout(fields);
    auto orAbsent = [](const QString &text) { return text.isEmpty() ? std::nullopt : std::optional<QString>(text); };
    connect(title, &QLineEdit::textEdited, sheet, [target](const QString &text) {
        if (Book *t = target())
            t->setTitle(text);
    });
    connect(author, &QLineEdit::textEdited, sheet, [target, orAbsent](const QString &text) {
        if (Book *t = target())
            t->setAuthor(orAbsent(text));
    });
    connect(genre, &QLineEdit::textEdited, sheet, [target, orAbsent](const QString &text) {
        if (Book *t = target())
            t->setGenre(orAbsent(text));
    });

    auto *folderButton = new QToolButton(sheet);
    folderButton->setObjectName(QStringLiteral("detailFolderMenu"));
    folderButton->setAutoRaise(true);
    folderButton->setPopupMode(QToolButton::InstantPopup);
    folderButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    folderButton->setIcon(Symbols::icon(QStringLiteral("folder")));
    folderButton->setText(WishlistRules::folderMenuLabel(book));
    folderButton->setAccessibleName(QStringLiteral("Folder"));
    auto *folderMenu = new QMenu(folderButton);
    connect(folderMenu, &QMenu::aboutToShow, sheet, [this, folderMenu, folderButton, target, sheet] {
        folderMenu->clear();
        Book *current = target();
        if (!current)
            return;
        const QStringList folders = m_folders->folders();
        for (const QString &folder : folders)
            connect(folderMenu->addAction(folder), &QAction::triggered, sheet, [target, folder, folderButton] {
                Book *t = target();
                if (!t)
                    return;
                t->setWishlistFolder(folder);
                folderButton->setText(WishlistRules::folderMenuLabel(*t));
            });
        if (!folders.isEmpty())
            folderMenu->addSeparator();
        connect(folderMenu->addAction(QStringLiteral("New Folder...")), &QAction::triggered, this,
                [this, target, sheet] {
                    sheet->close();
                    if (Book *t = target())
                        askForNewFolder(t);
                });
        if (current->wishlistFolder())
            connect(folderMenu->addAction(QStringLiteral("Remove from Folder")), &QAction::triggered, sheet,
                    [target, folderButton] {
                        Book *t = target();
                        if (!t)
                            return;
                        t->setWishlistFolder(std::nullopt);
                        folderButton->setText(WishlistRules::folderMenuLabel(*t));
                    });
    });
    folderButton->setMenu(folderMenu);
    layout->addWidget(folderButton, 0, Qt::AlignHCenter);

    auto *buttons = new QVBoxLayout;
    buttons->setSpacing(8);
    buttons->setContentsMargins(0, 2, 0, 0);
    auto *gotIt = new SubtleButton(QStringLiteral("Got It — Add to Library"),
                                   SubtleButtonStyle{Theme::emerald(), false, true}, sheet);
    gotIt->setObjectName(QStringLiteral("detailGotItButton"));
    gotIt->setAccessibleName(gotIt->text());
    auto *remove =
        new SubtleButton(QStringLiteral("Remove from Wishlist"), SubtleButtonStyle{Theme::ruby(), false, true}, sheet);
    remove->setObjectName(QStringLiteral("detailRemoveButton"));
    remove->setAccessibleName(remove->text());
    remove->setDestructive(true);
    for (SubtleButton *button : {gotIt, remove}) {
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);
    auto *close = new QPushButton(QStringLiteral("Close"), sheet);
    close->setObjectName(QStringLiteral("detailCloseButton"));
    close->setFlat(true);
    QPalette closePalette = close->palette();
    closePalette.setColor(QPalette::ButtonText, Theme::secondaryText(closePalette));
    close->setPalette(closePalette);
    layout->addWidget(close, 0, Qt::AlignHCenter);

    connect(gotIt, &QPushButton::clicked, sheet, [target, sheet] {
        if (Book *t = target())
            WishlistRules::gotIt(*t);
        sheet->close();
    });
    connect(remove, &QPushButton::clicked, this, [this, target, sheet] {
        sheet->close();
        if (Book *t = target())
            askToRemove(*t);
    });
    connect(close, &QPushButton::clicked, sheet, &QDialog::close);
    sheet->open();
}

} // namespace tomekeeper
