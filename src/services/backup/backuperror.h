#pragma once

#include <QString>

namespace tomekeeper {

// Why a backup could not be made, read or restored. Reading errors name the value they stopped at, such as
// "books[2].title", so the user can find it in the file.
class BackupError {
public:
    enum class Kind {
        None,
        NotJson,
        MissingValue,
        WrongType,
        BadDate,
        BadBase64,
        BadUuid,
        TooLarge,
        TooManyRecords,
        CannotRead,
        CannotWrite,
        LibraryUnreadable,
    };

    BackupError() = default;
    BackupError(Kind kind, QString location = {});

    Kind kind() const { return m_kind; }
    const QString &location() const { return m_location; }
    bool isError() const { return m_kind != Kind::None; }

    QString description() const;

private:
    Kind m_kind = Kind::None;
    QString m_location;
};

} // namespace tomekeeper
