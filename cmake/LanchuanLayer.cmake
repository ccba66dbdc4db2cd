# Common settings of every library and program of the project.

set(LANCHUAN_PCH_CORE <QtCore/QtCore> <QtSql/QtSql> <vector> <memory> <optional> <stdexcept>)
set(LANCHUAN_PCH_GUI ${LANCHUAN_PCH_CORE} <QtGui/QtGui> <QtWidgets/QtWidgets>)

function(lanchuan_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS QT_USE_QSTRINGBUILDER)
endfunction()

# lanchuan_layer(<name> [GUI] SOURCES ... DEPENDS ...)
# One static library per layer; the include root is src/, so headers are
# included as "core/Decimal.h".
function(lanchuan_layer name)
  cmake_parse_arguments(L "GUI" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${name} STATIC ${L_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${L_DEPENDS})
  lanchuan_target_defaults(${name})
  if(L_GUI)
    target_precompile_headers(${name} PRIVATE ${LANCHUAN_PCH_GUI})
  else()
    target_precompile_headers(${name} PRIVATE ${LANCHUAN_PCH_CORE})
  endif()
endfunction()
