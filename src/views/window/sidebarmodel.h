#pragma once

#include "views/window/sidebaritem.h"

#include <QAbstractListModel>

#include <optional>
#include <vector>

namespace tomekeeper {

// The sidebar's rows: the listed sections with their symbols, tints and count badges.
class SidebarModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        SectionRole = Qt::UserRole + 1,
        SymbolRole,
        TintRole,
        // The badge's number as text; no value when the row shows no badge.
        BadgeTextRole,
        BadgeColorRole,
    };

    explicit SidebarModel(bool cloudEdition, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    SidebarItem itemAt(int row) const { return m_items.at(size_t(row)); }
    // -1 when the section is not listed.
    int rowOf(SidebarItem item) const;

    void setBorrowRequestCount(qsizetype count);
    void setFriendInvitationCount(qsizetype count);

    // Lending Requests counts borrow requests and Friends counts invitations; no badge at 0 or elsewhere.
    static std::optional<qsizetype> badgeCount(SidebarItem item, qsizetype borrowRequests, qsizetype invitations);
    static QString badgeText(qsizetype count) { return QString::number(count); }
    static QColor badgeColor(SidebarItem item);

private:
    void refresh(SidebarItem item);

    std::vector<SidebarItem> m_items;
    qsizetype m_borrowRequests = 0;
    qsizetype m_invitations = 0;
};

} // namespace tomekeeper
