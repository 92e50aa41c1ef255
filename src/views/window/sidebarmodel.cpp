/*
 * Serves the sidebar's rows to Qt's views as a flat list that is fixed at construction. Two counts
 * feed the badges: a setter stores the new count and refresh announces the affected row, after
 * which a view reads the badge again through data. A row number is a position in m_items, which is
 * how rowOf and itemAt translate between a section and its row.
 */
#include "views/window/sidebarmodel.h"

#include "views/common/theme.h"

namespace tomekeeper {

SidebarModel::SidebarModel(bool cloudEdition, QObject *parent)
    : QAbstractListModel(parent)
    , m_items(SidebarItemCases::listed(cloudEdition))
{
}

int SidebarModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is itself a row, and rows of a flat list have no children.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant SidebarModel::data(const QModelIndex &index, int role) const
{
    // Also rejects a row past the end, which would make the vector's at() in itemAt throw.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const SidebarItem item = itemAt(index.row());
    const std::optional<qsizetype> badge = badgeCount(item, m_borrowRequests, m_invitations);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return SidebarItemCases::rawValue(item);
    case Qt::AccessibleDescriptionRole:
        return badge ? QVariant(badgeText(*badge)) : QVariant();
    case Qt::ToolTipRole:
        return QVariant();
    case SectionRole:
        return int(item);
    case SymbolRole:
        return SidebarItemCases::icon(item);
    case TintRole:
        return SidebarItemCases::tint(item);
    case BadgeTextRole:
        return badge ? QVariant(badgeText(*badge)) : QVariant();
    case BadgeColorRole:
        return badgeColor(item);
    default:
        return {};
    }
}

int SidebarModel::rowOf(SidebarItem item) const
{
    for (size_t row = 0; row < m_items.size(); ++row) {
        if (m_items[row] == item)
            return int(row);
    }
    return -1;
}

void SidebarModel::setBorrowRequestCount(qsizetype count)
{
    if (m_borrowRequests == count)
        return;
    m_borrowRequests = count;
    refresh(SidebarItem::LendingRequests);
}

void SidebarModel::setFriendInvitationCount(qsizetype count)
{
    if (m_invitations == count)
        return;
    m_invitations = count;
    refresh(SidebarItem::Friends);
}

std::optional<qsizetype> SidebarModel::badgeCount(SidebarItem item, qsizetype borrowRequests, qsizetype invitations)
{
    qsizetype count = 0;
    if (item == SidebarItem::LendingRequests)
        count = borrowRequests;
    else if (item == SidebarItem::Friends)
        count = invitations;
    // A negative count is treated like 0 and gives no badge.
    return count > 0 ? std::optional<qsizetype>(count) : std::nullopt;
}

QColor SidebarModel::badgeColor(SidebarItem item)
{
    return item == SidebarItem::LendingRequests ? Theme::amber() : Theme::emerald();
}

void SidebarModel::refresh(SidebarItem item)
{
    const int row = rowOf(item);
    // A section this edition does not list keeps its stored count, but there is no row to
    // announce.
    if (row < 0)
        return;
    const QModelIndex changed = index(row);
    // Names just the roles that depend on a count; the badge colour follows from the section
    // alone.
    emit dataChanged(changed, changed, {BadgeTextRole, Qt::AccessibleDescriptionRole});
}

} // namespace tomekeeper
