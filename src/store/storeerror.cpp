/*
 * Builds the user-facing sentence for a store error by slotting the stored detail, such as a file
 * name or format number, into fixed text chosen by kind.
 */
#include "store/storeerror.h"

namespace tomekeeper {

StoreError::StoreError(Kind kind, QString detail)
    : m_kind(kind)
    , m_detail(std::move(detail))
{
}

QString StoreError::description() const
{
    switch (m_kind) {
    case Kind::None:
        return {};
    case Kind::CannotCreateFolder:
        return QStringLiteral("The folder “%1” could not be created.").arg(m_detail);
    case Kind::NotAStore:
        return QStringLiteral("The file “%1” is not a Quillory library.").arg(m_detail);
    case Kind::Damaged:
        return QStringLiteral("The library file “%1” is damaged.").arg(m_detail);
    case Kind::NewerSchema:
        return QStringLiteral("The library was written by a newer version of Quillory (format %1).").arg(m_detail);
    case Kind::UnsupportedSchema:
        return QStringLiteral("The library has a format this version cannot read (format %1).").arg(m_detail);
    // These kinds carry their whole message in the detail, so it must read well unaided.
    case Kind::Database:
    case Kind::Injected:
        return m_detail;
    }
    // Reached only for a value outside the enum; without a default label, compilers can warn about
    // an unhandled kind.
    return m_detail;
}

} // namespace tomekeeper
