#pragma once

#include "core/RecordSet.h"

#include <QString>
#include <ostream>

// GoogleTest prints QStrings in failure messages as text.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace lc::test {

// A record-set field as tests define them.
inline RecordField field(const QString& name, FieldType type, const QString& label = {}, int scale = -1, int tag = 0)
{
    RecordField f;
    f.name = name;
    f.type = type;
    f.label = label;
    f.scale = scale;
    f.tag = tag;
    return f;
}

} // namespace lc::test
