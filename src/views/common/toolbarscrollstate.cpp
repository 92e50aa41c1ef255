/*
 * Stores one flag and announces it only on a real change, so repeated reports of the same value
 * stay silent.
 */
#include "views/common/toolbarscrollstate.h"

namespace tomekeeper {

ToolbarScrollState::ToolbarScrollState(QObject *parent)
    : QObject(parent)
{
}

void ToolbarScrollState::setOverContent(bool overContent)
{
    if (m_isOverContent == overContent)
        return;
    m_isOverContent = overContent;
    emit isOverContentChanged(overContent);
}

} // namespace tomekeeper
