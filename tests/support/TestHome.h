#pragma once

#include "platform/ProgramHome.h"

#include <QTemporaryDir>
#include <memory>

namespace lc::test {

// The program's own data folder in the source tree.
QString sourceDataDir();

// A temporary program home filled from the shipped data, with its registry.
// Removed when the object goes.
class TestHome {
public:
    TestHome();
    const ProgramHome& home() const { return *m_home; }
    QString root() const { return m_dir.path(); }
    QString path(const QString& relative) const { return m_home->path(relative); }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<ProgramHome> m_home;
};

} // namespace lc::test
