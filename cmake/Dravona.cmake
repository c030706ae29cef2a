# Build conventions shared by every target: one static library per folder set, sources found by
# folder, warnings on, Qt only where a target says QT.

set(DRAVONA_WARNINGS -Wall -Wextra -Wpedantic)
if(DRAVONA_WERROR)
  list(APPEND DRAVONA_WARNINGS -Werror)
endif()

# Test code is compiled for a short build, not for speed: most of a test object's time went into
# -O2 and full debug information, while the code under test stays in the libraries, built as the
# build type says. Line tables are enough for a backtrace and a sanitizer report. GoogleTest's
# headers, parsed again by every test file, are precompiled once per test binary (DRAVONA_PCH).
set(DRAVONA_TEST_FLAGS "$<$<CONFIG:RelWithDebInfo>:-Og;-g1>")

# The libraries and programs carry line tables only (-g1) in the build type with debug information:
# a backtrace, a sanitizer report and a profile name the function and line, and the first build
# costs about a third less than with full debug information (variables and types for a debugger,
# which a Debug build gives).
add_compile_options($<$<CONFIG:RelWithDebInfo>:-g1>)

if(DRAVONA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(DRAVONA_FUZZ)
  # Coverage for the fuzz targets in every library they link.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

function(_dravona_sources out)
  set(result)
  foreach(folder IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
    list(APPEND result ${found})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Sources that may not share a unity batch with their library's other files: each defines at file
# level a name another file of its library defines too, and is being changed elsewhere.
set(DRAVONA_UNITY_ALONE
  engine/datafile/DataFileCursor.cpp
  supervisor/archive/UserArchive.cpp
  tools/datagen/NewUser.cpp)

# A library compiled in unity batches (DRAVONA_UNITY).
function(_dravona_unity target)
  if(NOT DRAVONA_UNITY)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${DRAVONA_UNITY_BATCH})
  get_target_property(sources ${target} SOURCES)
  foreach(s IN LISTS sources)
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${s})
    if(relative IN_LIST DRAVONA_UNITY_ALONE)
      set_source_files_properties(${s} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

function(_dravona_setup target qt)
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_options(${target} PRIVATE ${DRAVONA_WARNINGS})
  target_compile_definitions(${target} PUBLIC $<$<BOOL:${DRAVONA_SANITIZE}>:DRAVONA_SANITIZE=1>)
  if(qt)
    set_target_properties(${target} PROPERTIES AUTOMOC ON AUTORCC ON)
  endif()
endfunction()

# The Qt headers that the widget code includes most, with the standard headers it shares,
# precompiled once (DRAVONA_PCH) by the target qt_headers and reused by every library with Qt
# widgets and every program: a batch that includes them then reads the compiled form instead of
# parsing about 100,000 lines again. A precompiled header is used only where the macros it was
# made with are defined alike, so qt_headers links exactly the Qt modules of platform_ui
# (DRAVONA_QT_UI), which every user links too, and -Winvalid-pch makes a header that can no longer
# be used an error instead of a silent slowdown.
set(DRAVONA_QT_HEADERS
  <QAbstractButton> <QAction> <QApplication> <QCheckBox> <QClipboard> <QCloseEvent> <QColor>
  <QComboBox> <QCoreApplication> <QDialog> <QDialogButtonBox> <QEvent> <QFileDialog> <QFileInfo>
  <QFont> <QFontMetrics> <QFormLayout> <QFrame> <QGridLayout> <QGroupBox> <QGuiApplication>
  <QHBoxLayout> <QHeaderView> <QImage> <QKeyEvent> <QLabel> <QLineEdit> <QListWidget>
  <QMainWindow> <QMenu> <QMenuBar> <QMimeData> <QMouseEvent> <QObject> <QPainter> <QPalette>
  <QPixmap> <QPlainTextEdit> <QPoint> <QPointer> <QProgressBar> <QPushButton> <QRadioButton>
  <QScreen> <QScrollBar> <QSplitter> <QStackedWidget> <QString> <QStringList> <QTabWidget>
  <QTextBlock> <QTextBrowser> <QTextCursor> <QTextDocument> <QTextEdit> <QTimer> <QToolButton>
  <QUrl> <QVBoxLayout> <QWidget>
  <algorithm> <array> <cstdint> <cstring> <functional> <map> <memory> <optional> <string>
  <string_view> <vector>)

function(_dravona_qt_headers target)
  if(NOT DRAVONA_PCH)
    return()
  endif()
  if(NOT TARGET qt_headers)
    set(source ${CMAKE_BINARY_DIR}/qt_headers.cpp)
    file(WRITE ${source} "// Compiles the precompiled Qt headers only.\n")
    add_library(qt_headers STATIC ${source})
    _dravona_setup(qt_headers OFF)
    target_link_libraries(qt_headers PRIVATE ${DRAVONA_QT_UI})
    target_precompile_headers(qt_headers PRIVATE ${DRAVONA_QT_HEADERS})
  endif()
  target_precompile_headers(${target} REUSE_FROM qt_headers)
  target_compile_options(${target} PRIVATE -Winvalid-pch)
endfunction()

# dravona_library(name FOLDERS f... [QT] LINKS l...)
# A folder without sources yet gives an interface library, so later issues find the target ready.
function(dravona_library name)
  cmake_parse_arguments(A "QT" "" "FOLDERS;LINKS" ${ARGN})
  _dravona_sources(sources ${A_FOLDERS})
  if(sources)
    add_library(${name} STATIC ${sources})
    _dravona_setup(${name} ${A_QT})
    _dravona_unity(${name})
    target_link_libraries(${name} PUBLIC ${A_LINKS})
    if(A_QT AND "Qt6::Widgets" IN_LIST A_LINKS)
      _dravona_qt_headers(${name})
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${A_LINKS})
  endif()
endfunction()

# dravona_program(Name FOLDERS f... LINKS l...)
# Everything but main.cpp goes into Name_logic, which the tests link; main.cpp makes the program,
# placed in the program folder build/dist.
function(dravona_program name)
  cmake_parse_arguments(A "" "" "FOLDERS;LINKS" ${ARGN})
  _dravona_sources(sources ${A_FOLDERS})
  set(main)
  foreach(s IN LISTS sources)
    get_filename_component(base ${s} NAME)
    if(base STREQUAL "main.cpp")
      set(main ${s})
    endif()
  endforeach()
  list(REMOVE_ITEM sources "${main}")
  set(links)
  foreach(l IN LISTS A_LINKS)
    list(APPEND links ${l})
  endforeach()
  if(sources)
    add_library(${name}_logic STATIC ${sources})
    _dravona_setup(${name}_logic ON)
    _dravona_unity(${name}_logic)
    target_link_libraries(${name}_logic PUBLIC ${links})
    _dravona_qt_headers(${name}_logic)
  else()
    add_library(${name}_logic INTERFACE)
    target_link_libraries(${name}_logic INTERFACE ${links})
  endif()
  if(main)
    add_executable(${name} ${main})
    _dravona_setup(${name} ON)
    target_link_libraries(${name} PRIVATE ${name}_logic)
    _dravona_qt_headers(${name})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${DRAVONA_DIST_DIR})
  endif()
endfunction()

# dravona_tests(name FOLDER f LABEL area LINKS l... [EXCEPT subfolder...] [SOURCES file...])
# Every .cpp under the folder makes one GoogleTest binary, except programs/*.cpp, each of which is
# a small program that tests start as a real process (found in DRAVONA_TEST_PROGRAMS_DIR), and
# fuzz/ and corpus/ content, and the EXCEPT subfolders, whose library has a test binary of its
# own. SOURCES adds another area's test support (paths from the source folder). A main.cpp in the
# folder replaces gtest_main.
# Suites named Gui... get the label gui as well, suites named Slow... the label slow instead of
# running by default (DRAVONA_SLOW_TESTS=1 in ctest's environment runs them).
function(dravona_tests name)
  cmake_parse_arguments(A "" "FOLDER;LABEL" "LINKS;EXCEPT;SOURCES" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${A_FOLDER}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/(programs|fuzz|corpus)/")
  foreach(e IN LISTS A_EXCEPT)
    list(FILTER sources EXCLUDE REGEX "/${A_FOLDER}/${e}/")
  endforeach()
  foreach(s IN LISTS A_SOURCES)
    list(APPEND sources ${CMAKE_SOURCE_DIR}/${s})
  endforeach()
  if(NOT sources)
    return()
  endif()
  foreach(l IN LISTS A_LINKS)
    if(NOT TARGET ${l})
      message(STATUS "${name}: ${l} not built yet, tests skipped")
      return()
    endif()
  endforeach()
  set(main)
  foreach(s IN LISTS sources)
    if(s STREQUAL "${CMAKE_SOURCE_DIR}/${A_FOLDER}/main.cpp")
      set(main ${s})
    endif()
  endforeach()
  add_executable(${name} ${sources})
  _dravona_setup(${name} ON)
  target_link_libraries(${name} PRIVATE ${A_LINKS} GTest::gmock)
  if(NOT main)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  target_compile_options(${name} PRIVATE ${DRAVONA_TEST_FLAGS})
  if(DRAVONA_PCH)
    target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
  endif()
  target_compile_definitions(${name} PRIVATE
    DRAVONA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    DRAVONA_DIST_DIR="${DRAVONA_DIST_DIR}"
    DRAVONA_TEST_PROGRAMS_DIR="${DRAVONA_TEST_PROGRAMS_DIR}")

  file(GLOB programs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${A_FOLDER}/programs/*.cpp)
  foreach(p IN LISTS programs)
    get_filename_component(pname ${p} NAME_WE)
    add_executable(${pname} ${p})
    _dravona_setup(${pname} ON)
    target_link_libraries(${pname} PRIVATE ${A_LINKS})
    target_compile_options(${pname} PRIVATE ${DRAVONA_TEST_FLAGS})
    set_target_properties(${pname} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${DRAVONA_TEST_PROGRAMS_DIR})
    add_dependencies(${name} ${pname})
  endforeach()

  set(env "QT_QPA_PLATFORM=offscreen")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    TEST_FILTER "-Gui*:Slow*"
    PROPERTIES LABELS "${A_LABEL}" TIMEOUT 300 ENVIRONMENT "${env}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    TEST_FILTER "Gui*" TEST_LIST ${name}_GUI_TESTS
    PROPERTIES TIMEOUT 300 ENVIRONMENT "${env}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    TEST_FILTER "Slow*" TEST_LIST ${name}_SLOW_TESTS
    PROPERTIES TIMEOUT 3600 ENVIRONMENT "${env}")
  # Two labels do not survive the discovery's property list (it is flattened into name-value
  # pairs), so a script that ctest runs once the tests are discovered labels the widget and the
  # long runs and, unless DRAVONA_SLOW_TESTS is set when ctest runs, disables the long runs: the
  # normal run leaves them out, and DRAVONA_SLOW_TESTS=1 ctest -L slow runs them.
  # Every test, and every program a test starts, sees only the fonts of tests/support/fonts.conf,
  # so text takes the same room whatever else the machine has installed, and, in sanitizer builds,
  # the leak suppressions of tests/support/leaks.supp. Set here, as the discovery's property list
  # cannot carry a second variable.
  set(slow_script ${CMAKE_CURRENT_BINARY_DIR}/${name}_slow.cmake)
  set(fonts "FONTCONFIG_FILE=${CMAKE_SOURCE_DIR}/tests/support/fonts.conf")
  set(leaks "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/support/leaks.supp")
  file(WRITE ${slow_script}
    "foreach(t IN LISTS ${name}_TESTS ${name}_GUI_TESTS ${name}_SLOW_TESTS)\n"
    "  set_tests_properties(\"\${t}\" PROPERTIES ENVIRONMENT \"${env};${fonts};${leaks}\")\n"
    "endforeach()\n"
    "foreach(t IN LISTS ${name}_GUI_TESTS)\n"
    "  set_tests_properties(\"\${t}\" PROPERTIES LABELS \"${A_LABEL};gui\")\n"
    "endforeach()\n"
    "foreach(t IN LISTS ${name}_SLOW_TESTS)\n"
    "  set_tests_properties(\"\${t}\" PROPERTIES LABELS \"${A_LABEL};slow\")\n"
    "  if(NOT \"\$ENV{DRAVONA_SLOW_TESTS}\")\n"
    "    set_tests_properties(\"\${t}\" PROPERTIES DISABLED TRUE)\n"
    "  endif()\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${slow_script})
endfunction()
