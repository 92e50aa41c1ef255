#pragma once

#include <QColor>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace tomekeeper {

// The sections of the window, in sidebar order; the raw value is the title.
enum class SidebarItem { Scan, Inventory, Wishlist, LendingRequests, CheckedOut, BorrowedByMe, Friends, Profile };

struct SidebarItemCases {
    static constexpr std::array<SidebarItem, 8> all{
        SidebarItem::Scan,       SidebarItem::Inventory,    SidebarItem::Wishlist, SidebarItem::LendingRequests,
        SidebarItem::CheckedOut, SidebarItem::BorrowedByMe, SidebarItem::Friends,  SidebarItem::Profile};
    static QString rawValue(SidebarItem item);
    // Only an exact title names a section.
    static std::optional<SidebarItem> fromRawValue(const QString &title);
    static QString icon(SidebarItem item);
    static QColor tint(SidebarItem item);
    // A name for code and tests ("scan", "lendingRequests").
    static QString key(SidebarItem item);

    // The sections the sidebar lists in this edition: every one but Lending Requests, which needs the cloud.
    static bool isListed(SidebarItem item, bool cloudEdition);
    static std::vector<SidebarItem> listed(bool cloudEdition);
};

} // namespace tomekeeper
