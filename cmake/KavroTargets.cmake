# Shared settings for every target of ours: warnings, precompiled headers.

set(KAVRO_WARNINGS -Wall -Wextra -Wpedantic)

# The test programs' own code is compiled without optimisation: it is
# mostly set-up and expectations that run once, and optimising it took about
# two fifths of the time of compiling it. What the tests exercise (the
# libraries, the shared test peers) keeps the build type's optimisation.
set(KAVRO_TEST_OPTIMIZATION -O0)

# kavro_library(<name> SOURCES ... LINKS ...)
# Creates the static library kavro_<name> with our warnings and include root.
function(kavro_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS;PRIVATE_LINKS" ${ARGN})
  add_library(kavro_${name} STATIC ${ARG_SOURCES})
  target_compile_options(kavro_${name} PRIVATE ${KAVRO_WARNINGS})
  target_include_directories(kavro_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(kavro_${name} PUBLIC ${ARG_LINKS} PRIVATE ${ARG_PRIVATE_LINKS})
  kavro_precompile(kavro_${name})
  set_property(GLOBAL APPEND PROPERTY KAVRO_LIBRARIES kavro_${name})
endfunction()

# kavro_resources(<target> <name> ...)
# qt_add_resources for the program's own files. rcc's default format records
# each file's modification time, so the same files checked out at another
# moment would give another program; the first format records none.
function(kavro_resources target name)
  qt_add_resources(${target} ${name} ${ARGN} OPTIONS --format-version 1)
endfunction()

# kavro_test(<module> SOURCES ... LINKS ... [GUI])
# One GoogleTest executable per module, discovered by CTest.
function(kavro_test module)
  cmake_parse_arguments(ARG "GUI" "" "SOURCES;LINKS;PROPERTIES" ${ARGN})
  set(target kavro_${module}_tests)
  add_executable(${target} ${ARG_SOURCES})
  target_compile_options(${target} PRIVATE ${KAVRO_WARNINGS})
  set_target_properties(${target} PROPERTIES UNITY_BUILD_BATCH_SIZE ${KAVRO_TEST_UNITY_BATCH_SIZE})
  if(ARG_GUI)
    target_link_libraries(${target} PRIVATE kavro_test_main_gui)
  else()
    target_link_libraries(${target} PRIVATE kavro_test_main_core)
  endif()
  target_link_libraries(${target} PRIVATE ${ARG_LINKS})
  kavro_precompile(${target})
  # Labelled by module, so one module's tests run alone: ctest -L '^storage$'.
  # A test program ends a hang or a runaway test itself (tests/support/
  # hang_watchdog.h), by the processor time it uses rather than the wall's:
  # CTest's time-out only ends what that cannot.
  gtest_discover_tests(${target}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS ${module} TIMEOUT ${KAVRO_HANG_TIMEOUT}
               ${ARG_PROPERTIES})
endfunction()

# Parsing Qt, QCoro, GoogleTest and the standard library is most of the cost of
# compiling one of our files, so they are precompiled, once for the whole
# build rather than once per target. GCC reuses a precompiled header only in
# code compiled the same way, and libraries are position-independent code
# (-fPIC) while executables are position-independent executables (-fPIE); so
# there are four: libraries, widget libraries, test programs and widget test
# programs, each owned by a target of its own. A user may define macros the
# owner does not (QT_GUI_LIB, KAVRO_TEST_GUI, ...) as long as the headers do
# not read them, but every macro the owner defines must be defined alike by
# every user: so the owners link only what all their users link, and not
# QtTest (its QT_TESTCASE_BUILDDIR names each program's own folder).
# -Winvalid-pch reports a header that does not fit (the user then parses the
# headers itself).
set(KAVRO_PCH_HEADERS
  <QtCore/QObject> <QtCore/QString> <QtCore/QStringList> <QtCore/QByteArray> <QtCore/QList>
  <QtCore/QHash> <QtCore/QMap> <QtCore/QSet> <QtCore/QVariant> <QtCore/QPointer> <QtCore/QTimer>
  <QtCore/QDateTime> <QtCore/QUrl> <QtCore/QFile> <QtCore/QDir> <QtCore/QRegularExpression>
  <QtCore/QJsonObject> <QtCore/QJsonArray> <QtCore/QJsonDocument> <QtCore/QJsonValue>
  <QCoro/QCoroTask> <QCoro/QCoroAsyncGenerator>
  <algorithm> <array> <chrono> <exception> <functional> <memory> <mutex> <optional> <string>
  <string_view> <utility> <vector>)
set(KAVRO_PCH_WIDGET_HEADERS
  <QtGui/QColor> <QtGui/QFont> <QtGui/QPainter> <QtGui/QPainterPath> <QtGui/QPixmap> <QtGui/QIcon>
  <QtGui/QKeyEvent> <QtGui/QMouseEvent> <QtWidgets/QWidget> <QtWidgets/QLabel>
  <QtWidgets/QAbstractButton> <QtWidgets/QApplication>)
set(KAVRO_PCH_TEST_HEADERS
  <gtest/gtest.h> <gmock/gmock.h> <QtCore/QCoreApplication> <QtCore/QEventLoop> <QtCore/QTemporaryDir>)

# Creates the four owners; called once the packages are found.
function(kavro_add_precompiled_headers)
  # Only what every user links: a header of a module the user lacks would not
  # be found, and a module's macro (QT_NETWORK_LIB) would not match.
  set(_qt Qt6::Core QCoro6::Core)
  set(_widgets Qt6::Gui Qt6::Widgets)
  set(_source ${PROJECT_SOURCE_DIR}/cmake/precompiled_headers.cpp)

  add_library(kavro_pch OBJECT ${_source})
  target_link_libraries(kavro_pch PRIVATE ${_qt})
  target_precompile_headers(kavro_pch PRIVATE ${KAVRO_PCH_HEADERS})

  add_library(kavro_pch_widgets OBJECT ${_source})
  target_link_libraries(kavro_pch_widgets PRIVATE ${_qt} ${_widgets})
  target_precompile_headers(kavro_pch_widgets PRIVATE ${KAVRO_PCH_HEADERS} ${KAVRO_PCH_WIDGET_HEADERS})

  set(_owners kavro_pch kavro_pch_widgets)
  if(KAVRO_BUILD_TESTS)
    # Not Qt6::Test: it defines QT_TESTCASE_BUILDDIR as each program's own folder,
    # and a macro the header was made with must be defined alike by every user.
    set(_test GTest::gtest GTest::gmock)
    add_executable(kavro_pch_test ${_source})
    target_link_libraries(kavro_pch_test PRIVATE ${_qt} ${_test})
    target_precompile_headers(kavro_pch_test PRIVATE ${KAVRO_PCH_HEADERS} ${KAVRO_PCH_TEST_HEADERS})

    add_executable(kavro_pch_widgets_test ${_source})
    target_link_libraries(kavro_pch_widgets_test PRIVATE ${_qt} ${_widgets} ${_test})
    target_precompile_headers(kavro_pch_widgets_test PRIVATE
      ${KAVRO_PCH_HEADERS} ${KAVRO_PCH_WIDGET_HEADERS} ${KAVRO_PCH_TEST_HEADERS})
    list(APPEND _owners kavro_pch_test kavro_pch_widgets_test)
    foreach(_owner IN ITEMS kavro_pch_test kavro_pch_widgets_test)
      target_compile_options(${_owner} PRIVATE ${KAVRO_TEST_OPTIMIZATION})
    endforeach()
  endif()
  foreach(_owner IN LISTS _owners)
    set_target_properties(${_owner} PROPERTIES AUTOMOC OFF POSITION_INDEPENDENT_CODE ON)
    target_compile_options(${_owner} PRIVATE ${KAVRO_WARNINGS})
  endforeach()
endfunction()

# Gives `target` the shared precompiled header that fits it: call it once the
# target's links are set.
function(kavro_precompile target)
  get_target_property(_type ${target} TYPE)
  get_target_property(_links ${target} LINK_LIBRARIES)
  # OpenMP's -fopenmp defines _OPENMP, which the standard headers read: such a
  # target (the vector store, for faiss) parses its headers itself.
  if(_links MATCHES "OpenMP")
    return()
  endif()
  set(_owner kavro_pch)
  if(_type STREQUAL "EXECUTABLE")
    # Only test programs have an executable owner; another program parses its headers.
    if(NOT _links MATCHES "kavro_test_main")
      return()
    endif()
    set(_owner kavro_pch_test)
    # A header precompiled with one optimisation level is refused by code
    # compiled with another, so the test programs and their owners agree.
    target_compile_options(${target} PRIVATE ${KAVRO_TEST_OPTIMIZATION})
  endif()
  if(_links MATCHES "Qt6::Widgets|kavro_ui_|kavro_test_main_gui")
    set(_owner ${_owner}_widgets)
    if(_type STREQUAL "EXECUTABLE")
      set(_owner kavro_pch_widgets_test)
    endif()
  endif()
  target_precompile_headers(${target} REUSE_FROM ${_owner})
endfunction()

# The system headers a header of src/ includes, itself or through the headers
# of src/ it includes (read from the #include lines; no header of src/
# includes conditionally). Each answer is kept for the next question.
function(_kavro_system_includes header out)
  get_property(_known GLOBAL PROPERTY "KAVRO_SYSTEM_INCLUDES:${header}" SET)
  if(_known)
    get_property(_result GLOBAL PROPERTY "KAVRO_SYSTEM_INCLUDES:${header}")
    set(${out} "${_result}" PARENT_SCOPE)
    return()
  endif()
  # Marked first, so that two headers that include each other end.
  set_property(GLOBAL PROPERTY "KAVRO_SYSTEM_INCLUDES:${header}" "")
  set(_result "")
  file(STRINGS "${header}" _lines REGEX "^#include [<\"]")
  foreach(_line IN LISTS _lines)
    if(_line MATCHES "^#include (<[^>]+>)")
      list(APPEND _result "${CMAKE_MATCH_1}")
    elseif(_line MATCHES "^#include \"([^\"]+)\"" AND EXISTS "${PROJECT_SOURCE_DIR}/src/${CMAKE_MATCH_1}")
      _kavro_system_includes("${PROJECT_SOURCE_DIR}/src/${CMAKE_MATCH_1}" _inner)
      list(APPEND _result ${_inner})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES _result)
  set_property(GLOBAL PROPERTY "KAVRO_SYSTEM_INCLUDES:${header}" "${_result}")
  set(${out} "${_result}" PARENT_SCOPE)
endfunction()

# The target kavro_header_check (not part of `all`): every header of src/
# compiled alone, as the first and only line of a file, with the compile
# settings of the library that lists it, so a header that builds only because
# the project's precompiled header was forced in ahead of it fails here.
#
# Parsing Qt is most of the cost of such a file, so the heaviest Qt headers
# come precompiled, but only to a header that includes them anyway, itself or
# through the headers of src/ it includes: then the header alone would have
# them too, and nothing it lacks is hidden. Without optimisation or debug
# information. Called once every library exists. scripts/clang_check.py parses
# the same files with clang after every build (configure writes them); the
# sanitizer runs of scripts/test.sh, which have no clang pass, build the target.
set(KAVRO_HEADER_CHECK_TIERS widgets_coro widgets qobject_coro coro qobject string)
set(KAVRO_HEADER_CHECK_TIER_widgets_coro <QWidget> <QCoro/QCoroTask>)
set(KAVRO_HEADER_CHECK_TIER_widgets <QWidget>)
set(KAVRO_HEADER_CHECK_TIER_qobject_coro <QObject> <QCoro/QCoroTask>)
set(KAVRO_HEADER_CHECK_TIER_coro <QCoro/QCoroTask>)
set(KAVRO_HEADER_CHECK_TIER_qobject <QObject>)
set(KAVRO_HEADER_CHECK_TIER_string <QString>)

# The sources (absolute paths) of every target defined in `dir` and the
# folders below it.
function(_kavro_listed_sources dir out)
  set(_result "")
  get_property(_targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(_target IN LISTS _targets)
    get_target_property(_sources ${_target} SOURCES)
    get_target_property(_source_dir ${_target} SOURCE_DIR)
    foreach(_source IN LISTS _sources)
      get_filename_component(_path "${_source}" ABSOLUTE BASE_DIR "${_source_dir}")
      list(APPEND _result "${_path}")
    endforeach()
  endforeach()
  get_property(_folders DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(_folder IN LISTS _folders)
    _kavro_listed_sources("${_folder}" _inner)
    list(APPEND _result ${_inner})
  endforeach()
  set(${out} "${_result}" PARENT_SCOPE)
endfunction()

function(kavro_add_header_check)
  set(_options ${KAVRO_WARNINGS} -O0 -g0 -Winvalid-pch)
  # One owner of each precompiled tier. Like the project's own owners, each
  # defines only the macros all its users define: its Qt modules' and no more.
  foreach(_tier IN LISTS KAVRO_HEADER_CHECK_TIERS)
    set(_owner kavro_header_check_pch_${_tier})
    add_library(${_owner} OBJECT EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/cmake/precompiled_headers.cpp)
    target_link_libraries(${_owner} PRIVATE Qt6::Core QCoro6::Core)
    if(_tier MATCHES "^widgets")
      target_link_libraries(${_owner} PRIVATE Qt6::Gui Qt6::Widgets)
    endif()
    target_compile_options(${_owner} PRIVATE ${_options})
    target_precompile_headers(${_owner} PRIVATE ${KAVRO_HEADER_CHECK_TIER_${_tier}})
    set_target_properties(${_owner} PROPERTIES AUTOMOC OFF UNITY_BUILD OFF POSITION_INDEPENDENT_CODE ON)
  endforeach()

  get_property(_libraries GLOBAL PROPERTY KAVRO_LIBRARIES)
  set(_checked "")
  set(_checks "")
  foreach(_library IN LISTS _libraries)
    get_target_property(_sources ${_library} SOURCES)
    get_target_property(_source_dir ${_library} SOURCE_DIR)
    get_target_property(_links ${_library} LINK_LIBRARIES)
    set(_tiers ${KAVRO_HEADER_CHECK_TIERS})
    if(_links MATCHES "OpenMP")
      set(_tiers "") # -fopenmp defines _OPENMP, which the precompiled tiers lack
    endif()
    set(_tiers_used "")
    foreach(_source IN LISTS _sources)
      if(NOT _source MATCHES "\\.h$")
        continue()
      endif()
      get_filename_component(_header "${_source}" ABSOLUTE BASE_DIR "${_source_dir}")
      file(RELATIVE_PATH _relative "${PROJECT_SOURCE_DIR}/src" "${_header}")
      if(_relative MATCHES "^\\.\\." OR _header IN_LIST _checked)
        continue()
      endif()
      list(APPEND _checked "${_header}")
      string(REGEX REPLACE "\\.h$" ".cpp" _unit "${PROJECT_BINARY_DIR}/header_check/${_relative}")
      file(CONFIGURE OUTPUT "${_unit}" CONTENT "#include \"${_relative}\"\n")

      _kavro_system_includes("${_header}" _includes)
      set(_chosen none)
      foreach(_tier IN LISTS _tiers)
        set(_fits TRUE)
        foreach(_needed IN LISTS KAVRO_HEADER_CHECK_TIER_${_tier})
          if(NOT _needed IN_LIST _includes)
            set(_fits FALSE)
          endif()
        endforeach()
        if(_fits)
          set(_chosen ${_tier})
          break()
        endif()
      endforeach()
      list(APPEND _units_${_chosen} "${_unit}")
      list(APPEND _tiers_used ${_chosen})
    endforeach()
    list(REMOVE_DUPLICATES _tiers_used)

    foreach(_tier IN LISTS _tiers_used)
      set(_check ${_library}_header_check_${_tier})
      add_library(${_check} OBJECT EXCLUDE_FROM_ALL ${_units_${_tier}})
      # The library's own settings with everything its links bring, private ones included.
      target_include_directories(${_check} PRIVATE $<TARGET_PROPERTY:${_library},INCLUDE_DIRECTORIES>)
      target_compile_definitions(${_check} PRIVATE $<TARGET_PROPERTY:${_library},COMPILE_DEFINITIONS>)
      target_compile_options(${_check} PRIVATE $<TARGET_PROPERTY:${_library},COMPILE_OPTIONS> ${_options})
      set_target_properties(${_check} PROPERTIES AUTOMOC OFF UNITY_BUILD OFF POSITION_INDEPENDENT_CODE ON)
      if(NOT _tier STREQUAL "none")
        target_precompile_headers(${_check} REUSE_FROM kavro_header_check_pch_${_tier})
      endif()
      list(APPEND _checks ${_check})
      unset(_units_${_tier})
    endforeach()
  endforeach()

  # Sources are listed, never globbed, so a stray file joins no build; a
  # file of src/ that no target lists is said here instead of being ignored.
  _kavro_listed_sources("${PROJECT_SOURCE_DIR}" _listed)
  file(GLOB_RECURSE _all_sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/src/*.h" "${PROJECT_SOURCE_DIR}/src/*.cpp")
  foreach(_source IN LISTS _all_sources)
    if(_source MATCHES "\\.h$" AND NOT _source IN_LIST _checked)
      message(WARNING "No library lists ${_source}: kavro_header_check does not compile it")
    elseif(NOT _source IN_LIST _listed)
      message(WARNING "No target lists ${_source}: it is built nowhere")
    endif()
  endforeach()
  add_custom_target(kavro_header_check DEPENDS ${_checks})
endfunction()

# kavro_collect_programs(<folder> <variable>)
# The executables built by default in <folder> and the folders under it.
function(kavro_collect_programs folder variable)
  set(programs)
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(excluded ${target} EXCLUDE_FROM_ALL)
    if(type STREQUAL "EXECUTABLE" AND NOT excluded)
      list(APPEND programs ${target})
    endif()
  endforeach()
  get_property(folders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(child IN LISTS folders)
    kavro_collect_programs(${child} found)
    list(APPEND programs ${found})
  endforeach()
  set(${variable} ${programs} PARENT_SCOPE)
endfunction()

# The static and object libraries of ours that `target` links, directly or
# through others, added to the list named `found`.
function(_kavro_linked_libraries target found)
  set(_result ${${found}})
  get_target_property(_direct ${target} LINK_LIBRARIES)
  get_target_property(_interface ${target} INTERFACE_LINK_LIBRARIES)
  foreach(_link IN LISTS _direct _interface)
    if(_link MATCHES "^\\$<LINK_ONLY:([^>]+)>$")
      set(_link ${CMAKE_MATCH_1})
    endif()
    if(NOT TARGET ${_link} OR _link IN_LIST _result)
      continue()
    endif()
    get_target_property(_imported ${_link} IMPORTED)
    get_target_property(_type ${_link} TYPE)
    if(_imported OR NOT _type MATCHES "^(STATIC|OBJECT)_LIBRARY$")
      continue()
    endif()
    list(APPEND _result ${_link})
    _kavro_linked_libraries(${_link} _result)
  endforeach()
  set(${found} ${_result} PARENT_SCOPE)
endfunction()

# kavro_check_program_odr(<program>) (under KAVRO_CHECK_APP_ODR)
# Compiles the program and every library of ours it links to fat objects, and
# checks its link for One Definition Rule violations from their intermediate
# code (scripts/odr_link.py --beside); the link itself stays an ordinary one.
# Called once every target exists.
function(kavro_check_program_odr program)
  set(_libraries "")
  _kavro_linked_libraries(${program} _libraries)
  foreach(_target IN LISTS _libraries ITEMS ${program})
    target_compile_options(${_target} PRIVATE -flto -ffat-lto-objects)
  endforeach()
  get_target_property(_binary_dir ${program} BINARY_DIR)
  set_target_properties(${program} PROPERTIES RULE_LAUNCH_LINK
    "${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/odr_link.py --beside ${_binary_dir}/CMakeFiles/${program}.dir/${program}.odr.o")
endfunction()
