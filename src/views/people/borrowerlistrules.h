#pragma once

#include "store/fetchdescriptor.h"

#include <QSet>
#include <QString>

#include <optional>
#include <vector>

namespace tomekeeper {

class Borrower;
class CloudSession;
class ModelContext;

// The people list: who is listed, the texts of a row and of the removal, and the removal itself, which the
// person page shares. A removed person only leaves the lists; their loans, history and reminders stay.
class BorrowerListRules {
public:
    BorrowerListRules() = delete;

    // Every person, removed ones included, by name in plain text order (capital letters before small ones);
    // the people list and the lend sheet both start from it.
    static FetchDescriptor<Borrower> allBorrowers();
    // The people not removed, in the given order.
    static std::vector<Borrower *> activeBorrowers(const std::vector<Borrower *> &people);

    static QString title(qsizetype listedCount);

    struct EmptyState {
        QString title;
        QString symbol;
        QString description;
    };
    static EmptyState emptyState();

    struct Row {
        QString name;
        // Absent when the person has no contact text or an empty one.
        std::optional<QString> contact;
        // "Currently has: …", absent while nothing is out with the person.
        std::optional<QString> currentlyHas;
    };
    static Row row(const Borrower &person);
    // The titles of the books out with the person, comma-separated; absent while nothing is out.
    static std::optional<QString> titlesOut(const Borrower &person);

    // Lower-cased, untrimmed contact texts and names of the listed people, for the add-person and the
    // contacts import sheets.
    static QSet<QString> existingEmails(const std::vector<Borrower *> &listed);
    static QSet<QString> existingNames(const std::vector<Borrower *> &listed);

    static QString deleteMenuTitle(const Borrower &person);
    static QString deleteConfirmationTitle(const Borrower &person);
    static QString deleteConfirmationMessage()
    {
        return QStringLiteral("This hides them from Friends and lending choices. Their existing loans and borrowing "
                              "history will remain in Quillory.");
    }

    // Marks the person removed and saves at once; a failed save is ignored and the change stays pending.
    static void remove(Borrower &person, ModelContext &context);
    // The same, then the session tells the backend and syncs the personal library; the screen does not wait.
    static void remove(Borrower &person, ModelContext &context, CloudSession &session);
    // The list's own delete action, without asking: the people at those rows of `listed`, taken before any is
    // removed, and removed by ascending row. Returns them, for the cloud follow-up of each.
    static std::vector<Borrower *> removeAt(const QList<qsizetype> &rows, const std::vector<Borrower *> &listed,
                                            ModelContext &context);
};

} // namespace tomekeeper
