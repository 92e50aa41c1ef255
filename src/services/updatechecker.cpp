#include "services/updatechecker.h"

#include "services/cloudsession.h"

namespace tomekeeper {

UpdateChecker::UpdateChecker(QObject *parent)
    : QObject(parent)
{
}

void UpdateChecker::setPrompt(std::optional<Prompt> prompt)
{
    const bool same = prompt.has_value() == m_prompt.has_value() && (!prompt || prompt->id == m_prompt->id);
    m_prompt = std::move(prompt);
    if (!same)
        emit promptChanged();
}

void UpdateChecker::checkIfDue(CloudSession &session)
{
    if (!session.isSignedIn())
        return;
    // No update source in this edition: nothing to look for.
}

void UpdateChecker::installUpdate()
{
    // Nothing is ever pending in this edition.
}

void UpdateChecker::setInstalling(bool installing)
{
    if (m_installing == installing)
        return;
    m_installing = installing;
    emit installingChanged();
}

} // namespace tomekeeper
