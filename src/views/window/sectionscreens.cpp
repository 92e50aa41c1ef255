/*
 * Builds the widget for a sidebar section, choosing by section and, for Lending Requests, Friends
 * and My Profile, by edition. No parent is passed to the screens, so the caller must take them
 * over. Screens that need something from outside get it as a callback: opening the profile,
 * opening the contact import, or running the full sync. A section without a screen falls back to
 * the placeholder card.
 */
#include "views/window/sectionscreens.h"

#include "buildconfig.h"
#include "services/cloud/cloudsession.h"
#include "services/cloud/sharedloanstore.h"
#include "store/modelcontext.h"
#include "views/addbooks/scanshelfview.h"
#include "views/allbooks/inventoryview.h"
#include "views/borrowed/borrowedfromothersview.h"
#include "views/common/contentunavailableview.h"
#include "views/common/emptystatecard.h"
#include "views/friends/friendsview.h"
#include "views/lentout/checkedoutview.h"
#include "views/lentout/lendingrequestsview.h"
#include "views/people/borrowersview.h"
#include "views/people/importcontactssheet.h"
#include "views/profile/localprofileview.h"
#include "views/profile/profileview.h"
#include "views/wishlist/wishlistview.h"

#include <QPointer>
#include <QVBoxLayout>

namespace tomekeeper {

QWidget *SectionScreens::make(SidebarItem item, const ViewEnvironment &environment, const Actions &actions)
{
    // The edition is fixed when the program is built; the overload takes it as an argument so that
    // both can be reached from one build.
    return make(item, environment, actions, buildconfig::cloudEdition);
}

QWidget *SectionScreens::make(SidebarItem item, const ViewEnvironment &environment, const Actions &actions,
                              bool cloudEdition)
{
    switch (item) {
    case SidebarItem::Scan:
        return new ScanShelfView(environment);
    case SidebarItem::Inventory:
        return new InventoryView(environment);
    case SidebarItem::Wishlist:
        return new WishlistView(environment);
    case SidebarItem::LendingRequests:
        // Listed only in the cloud edition.
        if (cloudEdition)
            return new LendingRequestsView(environment);
        // The local edition does not list this section, yet a direct request for it still gets a
        // widget rather than null.
        return placeholder(item, environment);
    case SidebarItem::CheckedOut:
        return new CheckedOutView(environment, actions.openProfile);
    case SidebarItem::BorrowedByMe:
        return new BorrowedFromOthersView(environment, actions.openProfile);
    case SidebarItem::Friends:
        // The people list here; the cloud edition shows the cloud Friends screen.
        if (cloudEdition) {
            auto *friends = new FriendsView(environment);
            // The environment is captured by value because the sheet is opened after make has
            // returned, when the reference passed in may no longer be valid.
            friends->setImportSheetOpener([environment](QWidget *opener, const QSet<QString> &existingNames) {
                ImportContactsSheet::open(environment, existingNames, opener);
            });
            return friends;
        }
        {
            auto *people = new BorrowersView(environment);
            // Same opener as for the cloud screen, so both editions import contacts through the
            // same sheet.
            people->setImportSheetOpener([environment](QWidget *opener, const QSet<QString> &existingNames) {
                ImportContactsSheet::open(environment, existingNames, opener);
            });
            return people;
        }
    case SidebarItem::Profile:
        // The local profile screen here; the cloud edition shows the cloud profile screen.
        if (cloudEdition) {
            auto *profile = new ProfileView(environment);
            // The runs belong to the session and the store, which outlive the screen.
            CloudSession &session = environment.cloudSession;
            SharedLoanStore &store = environment.sharedLoanStore;
            // Only the two services are bound here; the screen supplies the model context each
            // time it starts a sync.
            profile->setSyncEverything(
                [&session, &store](ModelContext &context) { syncEverything(session, store, context); });
            return profile;
        }
        return new LocalProfileView(environment);
    }
    // Reached only by a value outside the enum, since each case above returns.
    return placeholder(item, environment);
}

void SectionScreens::syncEverything(CloudSession &session, SharedLoanStore &store, ModelContext &context)
{
    // The sync can finish after the store or the context has been destroyed. The callback holds
    // guarded pointers and skips the refresh if either is gone.
    QPointer<SharedLoanStore> storeGuard(&store);
    QPointer<ModelContext> contextGuard(&context);
    // The shared loans are refreshed however the syncs went.
    session.syncLibraryThenFriends(context, [storeGuard, contextGuard] {
        if (storeGuard && contextGuard)
            storeGuard->refresh(*contextGuard, true);
    });
}

QWidget *SectionScreens::placeholder(SidebarItem item, const ViewEnvironment &environment)
{
    auto *screen = new QWidget;
    // Built from the key, not the title: Lent Out would give "checkedOutPlaceholder".
    screen->setObjectName(SidebarItemCases::key(item) + QStringLiteral("Placeholder"));
    screen->setWindowTitle(SidebarItemCases::rawValue(item));
    auto *layout = new QVBoxLayout(screen);
    // Without margins the card gets the whole area of the screen.
    layout->setContentsMargins(0, 0, 0, 0);
    auto *unavailable = new ContentUnavailableView(SidebarItemCases::icon(item), SidebarItemCases::rawValue(item));
    layout->addWidget(new EmptyStateCard(environment.preferences, unavailable, screen));
    return screen;
}

} // namespace tomekeeper
