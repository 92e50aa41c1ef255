/*
 * Re-evaluates the query and emits resultsChanged, either on request or when the context reports a
 * change that touches the entity.
 */
#include "store/livequery.h"

namespace tomekeeper {

LiveQueryBase::LiveQueryBase(ModelContext &context, const EntityDescription &entity, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_entity(entity)
{
    connect(&context, &ModelContext::changed, this, &LiveQueryBase::contextChanged);
}

void LiveQueryBase::refresh()
{
    m_records = evaluate();
    // The set is empty here although the results may differ.
    emit resultsChanged(ChangeSet());
}

void LiveQueryBase::contextChanged(const ChangeSet &changes)
{
    if (!changes.touches(m_entity))
        return;
    m_records = evaluate();
    emit resultsChanged(changes);
}

} // namespace tomekeeper
