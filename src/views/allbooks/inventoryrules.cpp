/*
 * Answers what All Books shows, allows and says from the arguments alone, holding no state, so it
 * can be asked again on every refresh. The page is chosen by a chain of early returns whose order
 * is the precedence. canLend() is the shared condition behind the spoken description of a row and,
 * in the view, the menu entry and the click on the capsule. The remaining functions supply
 * wording, some with a count or title filled in.
 */
#include "views/allbooks/inventoryrules.h"

#include "models/book.h"
#include "models/textutils.h"
#include "views/allbooks/bookrowdelegate.h"
#include "views/allbooks/bookstatus.h"

#include <QStringList>

namespace tomekeeper {

InventoryRules::Page InventoryRules::page(qsizetype ownedCount, qsizetype shownCount, bool selecting, BookViewMode mode)
{
    // Comes first so that select mode cannot hold on to an empty screen if the last owned book
    // goes away meanwhile.
    if (ownedCount == 0)
        return Page::NoBooks;
    if (selecting)
        return Page::Select;
    // With 5 books owned and 0 shown this gives NoMatches, but in select mode the line above has
    // already answered Select, which then shows an empty list under its hint.
    if (shownCount == 0)
        return Page::NoMatches;
    return mode == BookViewMode::Covers ? Page::Grid : Page::List;
}

bool InventoryRules::canLend(const Book &book)
{
    // Asks for at least one copy, so a count of zero or below refuses.
    return book.freeCopies() >= 1;
}

QString InventoryRules::navigationTitle(qsizetype ownedCount)
{
    return QStringLiteral("All Books (%1)").arg(ownedCount);
}

QString InventoryRules::searchPrompt()
{
    return QStringLiteral("Search books, locations, or tags");
}

QString InventoryRules::selectHint()
{
    return QStringLiteral("Tap books to check the ones you want (Shift-click for a range, Ctrl+A for all), then press "
                          "Delete Selected.");
}

QString InventoryRules::deleteSelectedText(qsizetype selectedCount)
{
    return QStringLiteral("Delete Selected (%1)").arg(selectedCount);
}

QString InventoryRules::singleDeleteTitle(const Book &book)
{
    return QStringLiteral("Delete \"%1\"?").arg(book.title());
}

QString InventoryRules::singleDeleteMessage()
{
    return QStringLiteral("This removes the book and its borrowing history. This can't be undone.");
}

QString InventoryRules::singleDeleteButtonText()
{
    return QStringLiteral("Delete Book");
}

QString InventoryRules::bulkDeleteTitle(qsizetype count)
{
    // Each arg() fills the lowest-numbered marker left, so the count goes to %1 first and the
    // plural ending to %2.
    return QStringLiteral("Delete %1 book%2?").arg(count).arg(TextUtils::pluralSuffix(count));
}

QString InventoryRules::bulkDeleteMessage()
{
    return QStringLiteral("This removes the books and their borrowing history. This can't be undone.");
}

QString InventoryRules::bulkDeleteButtonText(qsizetype count)
{
    return QStringLiteral("Delete %1 Book%2").arg(count).arg(TextUtils::pluralSuffix(count));
}

QString InventoryRules::lendMenuText()
{
    return QStringLiteral("Lend This Book...");
}

QString InventoryRules::deleteMenuText(const Book &book)
{
    return QStringLiteral("Delete \"%1\"").arg(book.title());
}

std::optional<QString> InventoryRules::rowDescription(const Book &book)
{
    // An absent description lets bookData() answer with an invalid variant instead of an empty
    // text.
    if (!canLend(book))
        return std::nullopt;
    return QStringLiteral("Buttons: %1").arg(BookRowDelegate::lendButtonText());
}

QString InventoryRules::gridSpokenText(const Book &book)
{
    QStringList texts{book.title()};
    // An author that is present but empty is skipped as well; joined in, it would give "Dune, ,
    // Available".
    if (book.author() && !book.author()->isEmpty())
        texts << *book.author();
    // Takes the cell's own wording, so what is heard agrees with the status text bookData() hands
    // to the grid.
    texts << BookStatus::grid(book).text;
    return texts.join(QStringLiteral(", "));
}

QString InventoryRules::checkDescription(bool checked)
{
    return checked ? QStringLiteral("Selected") : QStringLiteral("Not selected");
}

} // namespace tomekeeper
