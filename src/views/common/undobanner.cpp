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
    emit changed();
    // Each return has its own timer; it only ever clears the banner of its own record.
    QTimer::singleShot(m_lifetime, Qt::PreciseTimer, this, [this, item] {
        if (m_item == item)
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
