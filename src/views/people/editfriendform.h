#pragma once

#include <QString>

namespace tomekeeper {

class Borrower;
class ModelContext;

// The edit sheet of a person: a new name and e-mail, carried over to the snapshots of that friend's library
// so that libraries and loans stay connected. The caller then starts a sync of the personal library.
class EditFriendForm {
public:
    // The fields start with the person's name and contact text, whatever that holds (a phone number too).
    explicit EditFriendForm(Borrower &person);

    Borrower &person() const { return m_person; }

    QString name;
    QString email;

    bool canSave() const;
    // Writes the trimmed name and e-mail (an empty e-mail clears the contact), renames and re-addresses the
    // friend libraries that matched the old name or contact, and saves; a failed save is ignored.
    void save(ModelContext &context);

private:
    Borrower &m_person;
};

} // namespace tomekeeper
