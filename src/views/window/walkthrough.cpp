/*
 * Holds the walkthrough's page texts and the current position in them. The position counts from 0,
 * moves one page at a time and stops at both ends; labels and button visibility are worked out
 * from it on request, so a caller has to read them again after each move.
 */
#include "views/window/walkthrough.h"

#include "platform/desktop/preferences.h"
#include "views/common/theme.h"

#include <QCoreApplication>

namespace tomekeeper {

Walkthrough::Walkthrough()
    : m_steps(makeSteps())
{
}

std::vector<WalkthroughStep> Walkthrough::makeSteps()
{
    // The list order is the page order, and the page count follows from its length. The numbers
    // "1." to "4." are part of the titles, so moving a page means editing them by hand. The first
    // and last entries have special roles: the picture and "Skip" go with the first, the support
    // block with the last.
    return {
        {QStringLiteral("books.vertical.fill"), Theme::amber(), QStringLiteral("Welcome to Quillory: Hollin Edition"),
         QStringLiteral(
             "A calm place to keep track of the books you own, love, and lend. Here\u2019s the quick tour.")},
        {QStringLiteral("camera.viewfinder"), Theme::sapphire(), QStringLiteral("1. Add your books"),
         QStringLiteral(
             "Add books by hand, import a list, or read text from a photo on this computer. Review scanned titles "
             "and authors, then choose your own covers.")},
        {QStringLiteral("books.vertical"), Theme::amber(), QStringLiteral("2. Keep your shelf organized"),
         QStringLiteral("All Books is your home base. Use search, filters, and the Wishlist to find what you want "
                        "without making your shelf feel busy.")},
        {QStringLiteral("person.2.fill"), Theme::emerald(), QStringLiteral("3. Share with friends"),
         QStringLiteral("Open a book and choose Lend This Book. The Friends tab keeps each person\u2019s contact "
                        "details, library, and loan activity together.")},
        {QStringLiteral("cloud.fill"), Theme::violet(), QStringLiteral("4. Keep a backup"),
         QStringLiteral(
             "Everything stays on this computer. In My Profile, export a backup with your covers and keep it on "
             "another drive. No account or internet connection needed.")},
        {QStringLiteral("heart.fill"), Theme::violet(), QStringLiteral("Support Quillory"),
         QStringLiteral("Subscribe on YouTube and follow on Instagram to support what I\u2019m building and see "
                        "what\u2019s next.")},
    };
}

QString Walkthrough::forwardTitle() const
{
    return isLastPage() ? QStringLiteral("Start Quillory") : QStringLiteral("Next");
}

QString Walkthrough::indicatorLabel() const
{
    // The first arg fills %1 and the second %2, so a translation may place the two numbers in
    // either order.
    return QCoreApplication::translate("WelcomeView", "Page %1 of %2").arg(m_page + 1).arg(pageCount());
}

void Walkthrough::next()
{
    // On the last of six pages m_page is 5, and 6 < 6 fails, so the position stays.
    if (m_page + 1 < pageCount())
        ++m_page;
}

void Walkthrough::back()
{
    // Keeps the index from going negative, which step() would turn into a huge position and throw.
    if (m_page > 0)
        --m_page;
}

void Walkthrough::finish(Preferences &preferences)
{
    preferences.setValue(Preferences::showWelcomeOnLaunchKey, false);
}

} // namespace tomekeeper
