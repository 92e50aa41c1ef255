/*
 * Maps each sidebar section to its title, icon, colour and key through plain switches, and filters
 * the sections by edition. The header's array of all sections drives both the search by title and
 * the listing, so its order is the sidebar's order. A new section needs an entry in the enum, in
 * that array and in the switches here.
 */
#include "views/window/sidebaritem.h"

#include "views/common/theme.h"

namespace tomekeeper {

// The titles must stay distinct, because fromRawValue returns the first match. They can differ
// from the enumerators: Scan is "Add Books" and CheckedOut is "Lent Out".
QString SidebarItemCases::rawValue(SidebarItem item)
{
    switch (item) {
    case SidebarItem::Scan:
        return QStringLiteral("Add Books");
    case SidebarItem::Inventory:
        return QStringLiteral("All Books");
    case SidebarItem::Wishlist:
        return QStringLiteral("Wishlist");
    case SidebarItem::LendingRequests:
        return QStringLiteral("Lending Requests");
    case SidebarItem::CheckedOut:
        return QStringLiteral("Lent Out");
    case SidebarItem::BorrowedByMe:
        return QStringLiteral("Borrowed by Me");
    case SidebarItem::Friends:
        return QStringLiteral("Friends");
    case SidebarItem::Profile:
        return QStringLiteral("My Profile");
    }
    return {};
}

std::optional<SidebarItem> SidebarItemCases::fromRawValue(const QString &title)
{
    // Compares with case, so "wishlist" finds nothing while "Wishlist" does. The search covers all
    // sections, so "Lending Requests" is found even in an edition that does not list it.
    for (const SidebarItem item : all) {
        if (rawValue(item) == title)
            return item;
    }
    return std::nullopt;
}

QString SidebarItemCases::icon(SidebarItem item)
{
    switch (item) {
    case SidebarItem::Scan:
        return QStringLiteral("camera.viewfinder");
    case SidebarItem::Inventory:
        return QStringLiteral("books.vertical");
    case SidebarItem::Wishlist:
        return QStringLiteral("sparkles");
    case SidebarItem::LendingRequests:
        return QStringLiteral("tray.full");
    case SidebarItem::CheckedOut:
        return QStringLiteral("person.crop.circle.badge.clock");
    case SidebarItem::BorrowedByMe:
        return QStringLiteral("arrow.uturn.left.circle");
    case SidebarItem::Friends:
        return QStringLiteral("person.2");
    case SidebarItem::Profile:
        return QStringLiteral("person.crop.circle");
    }
    return {};
}

// Eight sections share five colours, so a tint does not identify a section.
QColor SidebarItemCases::tint(SidebarItem item)
{
    switch (item) {
    case SidebarItem::Scan:
    case SidebarItem::Profile:
        return Theme::sapphire();
    case SidebarItem::Inventory:
    case SidebarItem::LendingRequests:
        return Theme::amber();
    case SidebarItem::Wishlist:
        return Theme::violet();
    case SidebarItem::CheckedOut:
    case SidebarItem::BorrowedByMe:
        return Theme::ruby();
    case SidebarItem::Friends:
        return Theme::emerald();
    }
    // A value outside the enum gets a usable colour here, where the text lookups give an empty
    // string.
    return Theme::sapphire();
}

// Kept apart from the title so that rewording a title leaves the object names built from the key
// unchanged.
QString SidebarItemCases::key(SidebarItem item)
{
    switch (item) {
    case SidebarItem::Scan:
        return QStringLiteral("scan");
    case SidebarItem::Inventory:
        return QStringLiteral("inventory");
    case SidebarItem::Wishlist:
        return QStringLiteral("wishlist");
    case SidebarItem::LendingRequests:
        return QStringLiteral("lendingRequests");
    case SidebarItem::CheckedOut:
        return QStringLiteral("checkedOut");
    case SidebarItem::BorrowedByMe:
        return QStringLiteral("borrowedByMe");
    case SidebarItem::Friends:
        return QStringLiteral("friends");
    case SidebarItem::Profile:
        return QStringLiteral("profile");
    }
    return {};
}

bool SidebarItemCases::isListed(SidebarItem item, bool cloudEdition)
{
    // The cloud edition lists everything; the local one drops Lending Requests alone.
    return cloudEdition || item != SidebarItem::LendingRequests;
}

// Gives eight sections for the cloud edition and seven for the local one, in the same order.
std::vector<SidebarItem> SidebarItemCases::listed(bool cloudEdition)
{
    std::vector<SidebarItem> items;
    for (const SidebarItem item : all) {
        if (isListed(item, cloudEdition))
            items.push_back(item);
    }
    return items;
}

} // namespace tomekeeper
