#include "views/common/undobanner.h"

namespace tomekeeper {

UndoBanner::UndoBanner(std::chrono::milliseconds lifetime, QObject *parent)
    : QObject(parent)
    , m_lifetime(lifetime)
{
}

void UndoBanner::show(Record *item)
{
    m_item = item;
    const quint64 showing = ++m_showings;
    emit changed();
    // Each return has its own timer; it only ever clears the banner of its own record, and only while
    // that showing lasts: the same loan returned again after an Undo gets its full time anew.
    QTimer::singleShot(m_lifetime, Qt::PreciseTimer, this, [this, item, showing] {
        if (m_item == item && m_showings == showing)
            clear();
    });
}

void UndoBanner::clear()
{
    if (!m_item)
        return;
    m_item = nullptr;
    emit changed();
}

} // namespace tomekeeper
