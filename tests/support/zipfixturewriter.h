#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace tomekeeper {

// Builds small ZIP archives at run time with whatever entry names and Unix modes a test needs, the unsafe
// ones included.
class ZipFixtureWriter {
public:
    static constexpr quint32 regularFile = 0100644;
    static constexpr quint32 executableFile = 0100755;
    static constexpr quint32 symbolicLink = 0120777;

    ZipFixtureWriter &add(const QString &name, const QByteArray &data, quint32 mode = regularFile);
    // The archive's bytes; empty when it could not be built.
    QByteArray bytes() const;

private:
    struct Entry {
        QString name;
        QByteArray data;
        quint32 mode;
    };
    QList<Entry> m_entries;
};

} // namespace tomekeeper
