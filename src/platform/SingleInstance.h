#pragma once

#include <QString>

#include <memory>

class QLockFile;

namespace lc {

// Keeps a second copy of the program with the same name from running: the
// first copy holds a lock file in the user's runtime folder for its whole
// life. The lock records the holder's process id, so a lock left behind by a
// crashed run (its process gone) is taken over by the next start.
class SingleInstance {
public:
    // name: the product title and a suffix ("岚川...-后台"); copies with other
    // names do not meet. folder: where the lock lives; empty = the runtime
    // folder of the user (XDG_RUNTIME_DIR), else the temporary folder.
    explicit SingleInstance(const QString& name, const QString& folder = {});
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when this process now holds the lock (also when it already did);
    // false when another live process holds it.
    bool tryAcquire();
    void release();
    bool isHeld() const { return m_held; }

    // The lock file of a name (the name is hashed: it may hold any text).
    static QString lockPath(const QString& name, const QString& folder = {});

private:
    std::unique_ptr<QLockFile> m_lock;
    bool m_held = false;
};

} // namespace lc
