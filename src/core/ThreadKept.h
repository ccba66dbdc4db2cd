#pragma once
// A value of this thread kept from one use to the next: large lists filled
// again go into pages already in use rather than fresh ones (a bill of many
// lines otherwise pays for megabytes of new memory every time).

#include <memory>

namespace lc {

// The thread's kept T while one of these lives; `release` empties it at the
// end of the use (keeping its room) or drops it (a room too large to keep).
// A use that starts while another is running takes a T of its own.
template <class T, void (*release)(std::unique_ptr<T>&)>
class ThreadKept {
public:
    ThreadKept() : m_kept(!inUse())
    {
        if (!m_kept)
            return;
        inUse() = true;
        if (!slot())
            slot() = std::make_unique<T>();
    }
    ~ThreadKept()
    {
        if (!m_kept)
            return;
        release(slot());
        inUse() = false;
    }
    ThreadKept(const ThreadKept&) = delete;
    ThreadKept& operator=(const ThreadKept&) = delete;

    T& get() { return m_kept ? *slot() : m_own; }

private:
    static std::unique_ptr<T>& slot()
    {
        thread_local std::unique_ptr<T> kept;
        return kept;
    }
    static bool& inUse()
    {
        thread_local bool used = false;
        return used;
    }

    bool m_kept;
    T m_own;
};

} // namespace lc
