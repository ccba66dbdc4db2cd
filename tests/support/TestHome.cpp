/*
 * Builds a disposable program home from the source tree's data folder, whose path is compiled in.
 */
#include "support/TestHome.h"

#include "core/Registry.h"

#include "lanchuan_config.h"

#include <stdexcept>

namespace lc::test {

QString sourceDataDir()
{
    return QStringLiteral(LANCHUAN_SOURCE_DATA_DIR);
}

TestHome::TestHome()
{
    // QTemporaryDir doesn't throw when creation fails; its path would just be empty.
    if (!m_dir.isValid())
        throw std::runtime_error("no temporary folder");
    m_home = std::make_unique<ProgramHome>(m_dir.path());
    m_home->fill(sourceDataDir());
    Registry::ensure(*m_home, sourceDataDir());
}

} // namespace lc::test
