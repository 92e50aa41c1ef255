#pragma once

#include <functional>

class QObject;

namespace tomekeeper {

// Runs a call once on the next turn of the event loop, however often it is asked for before then: changes
// arrive from inside the handlers of the very rows and menus a rebuild replaces, often several at once.
// Nothing runs once the owner is gone.
class DeferredCall {
public:
    DeferredCall(QObject &owner, std::function<void()> call);

    void schedule();

private:
    QObject &m_owner;
    std::function<void()> m_call;
    bool m_pending = false;
};

} // namespace tomekeeper
