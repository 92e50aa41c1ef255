#pragma once

#include <QString>
#include <QtGlobal>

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
        Changed,
    };

    BackupError() = default;
    BackupError(Kind kind, QString location = {});
    // A document of more records than the limit it was read with.
    static BackupError tooManyRecords(qsizetype limit);

    Kind kind() const { return m_kind; }
    const QString &location() const { return m_location; }
    bool isError() const { return m_kind != Kind::None; }

    QString description() const;

private:
    Kind m_kind = Kind::None;
    QString m_location;
    qsizetype m_limit = 0;
};

} // namespace tomekeeper
