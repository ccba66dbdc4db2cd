# Common settings of every library and program of the project.
#
# Two precompiled headers serve the whole tree: one for the GUI-free layers
# and their tests, one for the windows. A target reuses one only when its
# compile flags and definitions are the same as the PCH target's, so every
# GUI-free target links the same Qt modules (LANCHUAN_QT_CORE) and every
# window target the same wider set (LANCHUAN_QT_GUI).

# Threads: GoogleTest and libsecret compile with -pthread; every target does,
# so that all of them match the precompiled header.
set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)
set(LANCHUAN_QT_CORE Qt6::Core Qt6::Sql Qt6::Gui Qt6::Core5Compat Qt6::Network Qt6::SerialPort Threads::Threads)
set(LANCHUAN_QT_GUI ${LANCHUAN_QT_CORE} Qt6::Widgets Qt6::PrintSupport Qt6::Multimedia)

set(LANCHUAN_PCH_CORE
  <QString> <QStringList> <QVariant> <QList> <QHash> <QMap> <QSet> <QDateTime>
  <QByteArray> <QFile> <QDir> <QFileInfo> <QSqlDatabase> <QSqlQuery> <QSqlRecord> <QSqlError>
  <memory> <optional> <vector> <stdexcept> <functional>)
set(LANCHUAN_PCH_GUI ${LANCHUAN_PCH_CORE}
  <QWidget> <QDialog> <QMainWindow> <QLabel> <QLineEdit> <QPushButton> <QComboBox>
  <QCheckBox> <QTableView> <QHeaderView> <QMessageBox> <QBoxLayout> <QGridLayout>)

function(lanchuan_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -pthread)
  target_link_options(${target} PRIVATE -pthread)
  target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS QT_USE_QSTRINGBUILDER)
endfunction()

# LANCHUAN_PCH=OFF builds without any precompiled header: every file must
# then include what it uses (CI builds this way; see scripts/test).
option(LANCHUAN_PCH "Use precompiled headers" ON)

function(lanchuan_pch_target name libs headers)
  if(NOT LANCHUAN_PCH)
    return()
  endif()
  # Written only when missing or changed, so that a new configure run does
  # not rebuild the precompiled header.
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/${name}.cpp CONTENT "// precompiled-header carrier\n")
  add_library(${name} OBJECT ${CMAKE_BINARY_DIR}/${name}.cpp)
  set_target_properties(${name} PROPERTIES AUTOMOC OFF)
  target_link_libraries(${name} PUBLIC ${libs})
  lanchuan_target_defaults(${name})
  target_precompile_headers(${name} PRIVATE ${headers})
endfunction()

lanchuan_pch_target(lanchuan_pch_core "${LANCHUAN_QT_CORE}" "${LANCHUAN_PCH_CORE}")
lanchuan_pch_target(lanchuan_pch_gui "${LANCHUAN_QT_GUI}" "${LANCHUAN_PCH_GUI}")

# The libraries of each kind of target (CORE, GUI, and the test programs'
# TEST_CORE and TEST_GUI, which add GoogleTest and QTest; see
# tests/CMakeLists.txt for their precompiled headers).
function(lanchuan_kind_libs kind out)
  if(kind STREQUAL "GUI")
    set(${out} ${LANCHUAN_QT_GUI} PARENT_SCOPE)
  elseif(kind STREQUAL "TEST_GUI")
    set(${out} ${LANCHUAN_QT_GUI} GTest::gtest GTest::gmock Qt6::Test PARENT_SCOPE)
  elseif(kind STREQUAL "TEST_CORE")
    set(${out} ${LANCHUAN_QT_CORE} GTest::gtest GTest::gmock PARENT_SCOPE)
  else()
    set(${out} ${LANCHUAN_QT_CORE} PARENT_SCOPE)
  endif()
endfunction()

# Makes a target link the libraries of its kind and reuse that kind's
# precompiled header (lanchuan_pch_core, _gui, _test_core, _test_gui).
function(lanchuan_use_pch target kind)
  lanchuan_kind_libs(${kind} libs)
  target_link_libraries(${target} PUBLIC ${libs})
  if(LANCHUAN_PCH)
    string(TOLOWER ${kind} lower)
    target_precompile_headers(${target} REUSE_FROM lanchuan_pch_${lower})
  endif()
endfunction()

# lanchuan_layer(<name> [GUI] SOURCES ... DEPENDS ...)
# One static library per layer; the include root is src/, so headers are
# included as "core/Decimal.h".
function(lanchuan_layer name)
  cmake_parse_arguments(L "GUI" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${name} STATIC ${L_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(${name} PUBLIC ${L_DEPENDS})
  lanchuan_target_defaults(${name})
  if(L_GUI)
    lanchuan_use_pch(${name} GUI)
  else()
    lanchuan_use_pch(${name} CORE)
  endif()
endfunction()
