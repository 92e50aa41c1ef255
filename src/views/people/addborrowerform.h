#pragma once

#include <QString>

#include <optional>

namespace tomekeeper {

class Borrower;
class ModelContext;

// The add-person sheet's rules: when "Add Friend" is allowed and what it stores. The same name or contact as
// a listed person is no obstacle; a second person comes in.
class AddBorrowerForm {
public:
    QString name;
    // Stored exactly as typed; only an empty field stores no contact.
    QString email;

    // The invitation box's note has been copied; it stays so until the sheet closes.
    bool copiedSetupMessage = false;

    bool canSave() const;
    // The note a signed-in user sends a friend so they add the user's account.
    static QString setupMessage(const QString &accountEmail);
    // Absent until a save fails; then the reason, shown under the form until the next failure replaces it.
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }

    // Inserts the person and saves at once. On a failed save the person is taken out again and nullptr is
    // returned, leaving what was typed for another try.
    Borrower *save(ModelContext &context);

private:
    std::optional<QString> m_errorMessage;
};

} // namespace tomekeeper
