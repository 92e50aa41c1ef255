/*
 * Shows the deleted books in a window-modal dialog where one can be restored or the whole trash
 * emptied. The rules object holds the live list, the model turns its snapshots into roles, and a
 * delegate paints each row, including a "Restore" capsule that is drawn rather than being a real
 * button. Clicks and accessibility actions both end in restoreRow, which changes the store through
 * the rules. Their resultsChanged signal then brings refreshState to switch between the list and
 * the empty page.
 */
#include "views/profile/recentlydeletedview.h"

#include "models/deletedbook.h"
#include "store/recordlistmodel.h"
#include "views/common/accessiblerows.h"
#include "views/common/contentunavailableview.h"
#include "views/common/coverimagecache.h"
#include "views/common/coverthumbnail.h"
#include "views/common/emptystatecard.h"
#include "views/common/subtlebutton.h"
#include "views/common/theme.h"
#include "views/profile/recentlydeletedrules.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace tomekeeper {

namespace {

constexpr qreal coverWidth = 34;
constexpr qreal coverHeight = 50;
constexpr int rowPadding = 4;
constexpr int spacing = 12;
constexpr int horizontalMargin = 8;

// Starts above Qt::UserRole, so these numbers cannot collide with Qt's own roles.
enum Role { TitleRole = Qt::UserRole + 1, AuthorRole, CoverRole, DeletedLineRole };

// Draws one snapshot's row with its "Restore" capsule; a click on the capsule restores.
class DeletedRowDelegate : public QStyledItemDelegate {
public:
    DeletedRowDelegate(CoverImageCache &covers, std::function<void(int)> restore, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_covers(covers)
        , m_restore(std::move(restore))
    {
    }

    static QString restoreText() { return QStringLiteral("Restore"); }

    // Painting, click testing and the accessible button all take the capsule's place from here, so
    // they cannot drift apart. In a row 520 wide from x = 0, right() is 519, and a capsule 80 wide
    // starts at 519 - 8 - 80 = 431.
    static QRect buttonRect(const QRect &row)
    {
        const QSize size = SubtleButtonStyle{Theme::emerald(), true, false}.size(restoreText());
        return QRect(QPoint(row.right() - horizontalMargin - size.width(), row.center().y() - size.height() / 2), size);
    }

    // Reserves room for three lines of text even when a row has no author, so the height does not
    // depend on the index. With font heights of 16, 15 and 13 the text needs 52, more than the
    // cover's 50, and the row becomes 52 + 8 + 8 = 68.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        const int text = QFontMetrics(Theme::font(Theme::TextStyle::Headline)).height() +
                         QFontMetrics(Theme::font(Theme::TextStyle::Subheadline)).height() +
                         QFontMetrics(Theme::font(Theme::TextStyle::Caption)).height() + 8;
        return QSize(option.rect.width(), std::max(int(coverHeight), text) + 2 * rowPadding + 8);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRect row = option.rect;
        const QRectF frame(row.left() + horizontalMargin, row.center().y() - coverHeight / 2, coverWidth, coverHeight);
        const QVariant cover = index.data(CoverRole);
        std::optional<QPixmap> framed;
        // A snapshot without a cover leaves framed empty, and the thumbnail is painted from that.
        // The device pixel ratio is passed along for the screen being drawn on.
        if (cover.isValid())
            framed =
                m_covers.framedCover(cover.toByteArray(), frame.size(), painter->device()->devicePixelRatioF(), true);
        CoverThumbnail::paint(*painter, frame, framed, option.palette);

        const QRect button = buttonRect(row);
        // lines and fonts are parallel lists read with one index below, so whatever adds to one
        // must add to the other.
        QStringList lines{index.data(TitleRole).toString()};
        QList<QFont> fonts{Theme::font(Theme::TextStyle::Headline)};
        if (const QVariant author = index.data(AuthorRole); author.isValid()) {
            lines << author.toString();
            fonts << Theme::font(Theme::TextStyle::Subheadline);
        }
        lines << index.data(DeletedLineRole).toString();
        fonts << Theme::font(Theme::TextStyle::Caption);
        // Sums the lines really present, so the block stays centred without an author. Heights of
        // 16, 15 and 13 give 50 and a start 25 above the centre; without the 15 they give 33 and a
        // start 16 above.
        int height = 0;
        for (const QFont &font : fonts)
            height += QFontMetrics(font).height() + 2;
        const int left = int(frame.right()) + spacing;
        // What remains between cover and capsule, with a gap of 12 on both sides. If the cover
        // ends at 42 and the capsule starts at 431, the text begins at 54 and has 431 - 12 - 54 =
        // 365 pixels; longer lines are elided.
        const int width = button.left() - spacing - left;
        int y = row.center().y() - height / 2;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QFontMetrics metrics(fonts[i]);
            painter->setFont(fonts[i]);
            painter->setPen(i == 0 ? option.palette.color(QPalette::Text) : Theme::secondaryText(option.palette));
            painter->drawText(QRect(left, y, width, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                              metrics.elidedText(lines[i], Qt::ElideRight, width));
            y += metrics.height() + 2;
        }

        SubtleButtonStyle{Theme::emerald(), true, false}.paint(*painter, button, restoreText());
        painter->restore();
    }

    bool editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        if (event->type() == QEvent::MouseButtonRelease) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::LeftButton && buttonRect(option.rect).contains(mouse->position().toPoint())) {
                // Restoring removes the snapshot behind this row, so index must not be used after
                // the call.
                m_restore(index.row());
                return true;
            }
        }
        return false;
    }

private:
    CoverImageCache &m_covers;
    std::function<void(int)> m_restore;
};

} // namespace

// The rules come first because the model reads from them. The empty page is added before the list,
// which gives them the indexes 0 and 1 that refreshState and showsEmptyState count on.
RecentlyDeletedView::RecentlyDeletedView(const ViewEnvironment &environment, QWidget *parent)
    : QDialog(parent)
    , m_environment(environment)
    , m_rules(new RecentlyDeletedRules(environment.context, this))
{
    setObjectName(QStringLiteral("recentlyDeletedView"));
    setWindowTitle(QStringLiteral("Recently Deleted"));
    setWindowModality(Qt::WindowModal);
    setAccessibleName(windowTitle());
    resize(520, 560);

    auto *layout = new QVBoxLayout(this);
    auto *header = new QHBoxLayout;
    auto *title = new QLabel(windowTitle(), this);
    title->setObjectName(QStringLiteral("recentlyDeletedTitle"));
    title->setFont(Theme::font(Theme::TextStyle::Title3, QFont::DemiBold));
    header->addWidget(title);
    header->addStretch();
    m_emptyTrash = new SubtleButton(QStringLiteral("Empty Trash"), SubtleButtonStyle{Theme::ruby()}, this);
    m_emptyTrash->setObjectName(QStringLiteral("emptyTrashButton"));
    m_emptyTrash->setAccessibleName(m_emptyTrash->text());
    m_emptyTrash->setDestructive(true);
    header->addWidget(m_emptyTrash);
    auto *done = new SubtleButton(QStringLiteral("Done"), SubtleButtonStyle{Theme::sapphire()}, this);
    done->setObjectName(QStringLiteral("recentlyDeletedDoneButton"));
    done->setAccessibleName(done->text());
    done->setDefault(true);
    header->addWidget(done);
    layout->addLayout(header);

    m_pages = new QStackedWidget(this);
    auto *unavailable =
        new ContentUnavailableView(QStringLiteral("trash"), QStringLiteral("Nothing Recently Deleted"),
                                   QStringLiteral("Deleted books stay here for 30 days, ready to restore."));
    auto *emptyState = new EmptyStateCard(environment.preferences, unavailable);
    emptyState->setObjectName(QStringLiteral("recentlyDeletedEmptyState"));
    m_pages->addWidget(emptyState);

    m_model = new LiveQueryModel<DeletedBook>(
        *m_rules,
        [](const DeletedBook &snapshot, int role) -> QVariant {
            switch (role) {
            case Qt::AccessibleTextRole: {
                // What the row shows, in its order.
                QStringList spoken{snapshot.title()};
                if (snapshot.author() && !snapshot.author()->isEmpty())
                    spoken << *snapshot.author();
                spoken << RecentlyDeletedRules::deletedLine(snapshot);
                return spoken.join(QStringLiteral(", "));
            }
            case Qt::DisplayRole:
            case TitleRole:
                return snapshot.title();
            case AuthorRole:
                // A missing author and an empty one both give an invalid QVariant, which is the
                // delegate's cue to leave the line out.
                if (snapshot.author() && !snapshot.author()->isEmpty())
                    return *snapshot.author();
                return {};
            case CoverRole:
                if (const auto cover = snapshot.coverImageData())
                    return *cover;
                return {};
            case DeletedLineRole:
                return RecentlyDeletedRules::deletedLine(snapshot);
            default:
                return {};
            }
        },
        this);
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("recentlyDeletedList"));
    m_list->setAccessibleName(windowTitle());
    m_list->setModel(m_model);
    // Lets the view measure one row and use its height for all, which holds because sizeHint
    // ignores the index.
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setItemDelegate(new DeletedRowDelegate(
        environment.covers, [this](int row) { restoreRow(row); }, m_list));
    // The painted capsule is no widget, so assistive tools would not find it by themselves. Each
    // row therefore describes a button with the same text, place and action as the one drawn.
    AccessibleRows::attach(m_list, [this](const QModelIndex &index) {
        return QList<AccessibleRows::Button>{{DeletedRowDelegate::restoreText(),
                                              [this, row = index.row()] { restoreRow(row); },
                                              DeletedRowDelegate::buttonRect(m_list->visualRect(index))}};
    });
    m_pages->addWidget(m_list);
    layout->addWidget(m_pages, 1);

    connect(m_emptyTrash, &QPushButton::clicked, this, [this] { m_rules->emptyTrash(); });
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_rules, &LiveQueryBase::resultsChanged, this, &RecentlyDeletedView::refreshState);
    // The rules worked out their list in their own constructor, before the connection above
    // existed, so the first state has to be set by hand.
    refreshState();
}

RecentlyDeletedView::~RecentlyDeletedView() = default;

bool RecentlyDeletedView::showsEmptyState() const
{
    return m_pages->currentIndex() == 0;
}

// Does nothing when the model has no snapshot for the row.
void RecentlyDeletedView::restoreRow(int row)
{
    if (DeletedBook *snapshot = m_model->itemAt(row))
        m_rules->restore(*snapshot);
}

void RecentlyDeletedView::showEvent(QShowEvent *event)
{
    // The window is worked out against the clock each time the page comes up.
    m_rules->reread();
    QDialog::showEvent(event);
}

// Takes the page and the button's state from the same count, so Empty Trash is enabled exactly
// when the list is showing.
void RecentlyDeletedView::refreshState()
{
    m_pages->setCurrentIndex(m_rules->size() == 0 ? 0 : 1);
    m_emptyTrash->setEnabled(m_rules->canEmptyTrash());
}

} // namespace tomekeeper
