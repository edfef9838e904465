#pragma once

#include <mutex>

// Guards a completion that must happen at most once, whichever of several handlers (on any
// thread) reaches it first. Shared through a shared_ptr by the handlers of one operation.
class Once {
public:
    // True for the first caller only; every later call returns false.
    bool claim()
    {
        std::lock_guard guard(m_lock);
        if (m_done)
            return false;
        m_done = true;
        return true;
    }

    bool isDone()
    {
        std::lock_guard guard(m_lock);
        return m_done;
    }

private:
    std::mutex m_lock;
    bool m_done = false;
};
