#pragma once

#include "services/cloud/borrowrequest.h"

#include <QColor>
#include <QList>
#include <QSet>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace tomekeeper {

class BorrowedBook;
class Borrower;
class FriendBook;
class FriendLibrary;
class SortKeyCache;

enum class FriendBookSort { Title, Author };
struct FriendBookSortCases {
    static constexpr std::array<FriendBookSort, 2> all{FriendBookSort::Title, FriendBookSort::Author};
    // Also the option's label.
    static QString rawValue(FriendBookSort sort);
};

enum class FriendAvailabilityFilter { All, Available, LentOut, BorrowedByMe };
struct FriendAvailabilityFilterCases {
    static constexpr std::array<FriendAvailabilityFilter, 4> all{
        FriendAvailabilityFilter::All, FriendAvailabilityFilter::Available, FriendAvailabilityFilter::LentOut,
        FriendAvailabilityFilter::BorrowedByMe};
    static QString rawValue(FriendAvailabilityFilter filter);
};

// One listed book of a friend's library with its marks; at most one mark is set.
struct FriendDisplayBook {
    FriendBook *book = nullptr;
    // The user holds a copy borrowed from this friend.
    bool borrowed = false;
    // The user asked this friend for it (and does not hold it).
    bool requested = false;

    friend bool operator==(const FriendDisplayBook &, const FriendDisplayBook &) = default;
};

// What a friend's library screen shows, worked out from the library, the people, the borrowed books and
// the sent borrow requests, so it can be checked without a window.
class FriendLibraryRules {
public:
    FriendLibraryRules() = delete;

    // Lower-cased and trimmed of spaces and tabs (line breaks stay); two titles or names match when their
    // keys are equal.
    static QString titleKey(const QString &text);

    // The person who stands for the library: the first of `peopleByName` whose contact equals the library's
    // e-mail or whose name equals the library's name, ignoring case only.
    static Borrower *matchingPerson(const FriendLibrary &library, const std::vector<Borrower *> &peopleByName);

    // Titles still out that were borrowed under the library's name.
    static QSet<QString> borrowedTitleKeys(const FriendLibrary &library, const std::vector<BorrowedBook *> &borrowed);
    // Titles asked of the library's account, pending or accepted; none without the account's id.
    static QSet<QString> requestedTitleKeys(const FriendLibrary &library, const QList<BorrowRequest> &sent);

    // The library's books in a stable order: localized and case-insensitive on the title, or on the author
    // with a missing author as empty text. `keys` keeps collation keys between calls.
    static std::vector<FriendBook *> sorted(std::vector<FriendBook *> books, FriendBookSort sort, SortKeyCache &keys);
    // The books to list, in the given order, marked, filtered and searched. The search is used as typed.
    static std::vector<FriendDisplayBook> displayBooks(const std::vector<FriendBook *> &books,
                                                       const QSet<QString> &borrowedKeys,
                                                       const QSet<QString> &requestedKeys,
                                                       FriendAvailabilityFilter filter, const QString &searchText);
    // The library's live books in the order the store keeps them.
    static std::vector<FriendBook *> books(const FriendLibrary &library);

    static QString navigationTitle(const FriendLibrary &library);
    static QString searchPrompt(const FriendLibrary &library);
    // The matched person's contact when they have one, else the library's e-mail; a placeholder sentence
    // when that is missing or empty.
    static QString contactLine(const FriendLibrary &library, const Borrower *person);
    // "Currently borrowing: …" while the matched person has books out.
    static std::optional<QString> borrowingLine(const Borrower *person);
    static QString sharedSentence(const FriendLibrary &library);
    static QString noEmailNote();

    // Row and cell controls.
    static bool offersAskToBorrow(const FriendLibrary &library, const FriendDisplayBook &book);
    static bool rowOffersBorrow(const FriendDisplayBook &book) { return !book.borrowed; }
    struct Status {
        std::optional<QString> text;
        QColor colour;
    };
    static Status gridStatus(const FriendDisplayBook &book);

    // Who the book belongs to, and the text searched for the owner's e-mail, when recording it as borrowed.
    static QString ownerName(const FriendLibrary &library, const Borrower *person);
    static std::optional<QString> ownerContact(const FriendLibrary &library, const Borrower *person);
};

} // namespace tomekeeper
