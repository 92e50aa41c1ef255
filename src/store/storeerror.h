#pragma once

#include <QString>

namespace tomekeeper {

class StoreError {
public:
    enum class Kind {
        None,
        CannotCreateFolder,
        NotAStore,
        Damaged,
        NewerSchema,
        UnsupportedSchema,
        Database,
        Injected,
    };

    StoreError() = default;
    StoreError(Kind kind, QString detail);

    Kind kind() const { return m_kind; }
    const QString &detail() const { return m_detail; }
    bool isError() const { return m_kind != Kind::None; }

    // The sentence shown to the user after "Could not open the library: " or in a save alert.
    QString description() const;

private:
    Kind m_kind = Kind::None;
    QString m_detail;
};

} // namespace tomekeeper
