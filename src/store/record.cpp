/*
 * Tells a record's context about changes to stored values, when it has one. willChange comes
 * before the member is altered and didChange after it; a live record's to-one link is handed to
 * the context instead. External bytes are fetched according to the state they are in.
 */
#include "store/record.h"

#include "store/modelcontext.h"

namespace tomekeeper {

Record::~Record() = default;

void Record::willChange()
{
    // m_awaitingWrite keeps the notice going for a record that is no longer live: its row is still
    // to be copied for the writing thread.
    if (m_context && (isLive() || m_awaitingWrite))
        m_context->recordWillChange(*this);
}

void Record::didChange(int property)
{
    if (m_context && isLive())
        m_context->recordDidChange(*this, property);
}

void Record::setToOne(int toOneIndex, Record *target)
{
    const ToOneDescription &toOne = entity().toOnes[size_t(toOneIndex)];
    if (toOne.get(*this) == target)
        return;
    if (m_context && isLive()) {
        m_context->relinkToOne(*this, toOneIndex, target);
    } else {
        willChange();
        toOne.setRaw(*this, target);
    }
}

std::optional<QByteArray> Record::readExternal(const ExternalBytes &bytes, int property) const
{
    switch (bytes.state()) {
    case ExternalBytes::State::Absent:
        return std::nullopt;
    case ExternalBytes::State::InMemory:
        return bytes.memoryBytes();
    case ExternalBytes::State::Spilled:
        return m_context ? m_context->readSpilled(bytes) : std::nullopt;
    case ExternalBytes::State::Stored:
        break;
    }
    if (!m_context)
        return std::nullopt;
    return m_context->loadExternal(*this, property);
}

void Record::writeExternal(ExternalBytes &bytes, int property, std::optional<QByteArray> value)
{
    // Clearing what is already absent changes nothing, so the context is not told.
    if (!value && !bytes.isPresent())
        return;
    if (value && bytes.state() == ExternalBytes::State::InMemory && bytes.memoryBytes() == *value)
        return;
    willChange();
    bytes.assign(std::move(value));
    didChange(property);
}

} // namespace tomekeeper
