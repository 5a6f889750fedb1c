# Shared settings for every target of ours: warnings, precompiled headers.

set(KAVRO_WARNINGS -Wall -Wextra -Wpedantic)

# kavro_library(<name> SOURCES ... LINKS ...)
# Creates the static library kavro_<name> with our warnings and include root.
function(kavro_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS;PRIVATE_LINKS" ${ARGN})
  add_library(kavro_${name} STATIC ${ARG_SOURCES})
  target_compile_options(kavro_${name} PRIVATE ${KAVRO_WARNINGS})
  target_include_directories(kavro_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(kavro_${name} PUBLIC ${ARG_LINKS} PRIVATE ${ARG_PRIVATE_LINKS})
  kavro_precompile(kavro_${name})
endfunction()

# kavro_test(<module> SOURCES ... LINKS ... [GUI])
# One GoogleTest executable per module, discovered by CTest.
function(kavro_test module)
  cmake_parse_arguments(ARG "GUI" "" "SOURCES;LINKS;PROPERTIES" ${ARGN})
  set(target kavro_${module}_tests)
  add_executable(${target} ${ARG_SOURCES})
  target_compile_options(${target} PRIVATE ${KAVRO_WARNINGS})
  if(ARG_GUI)
    target_link_libraries(${target} PRIVATE kavro_test_main_gui)
  else()
    target_link_libraries(${target} PRIVATE kavro_test_main_core)
  endif()
  target_link_libraries(${target} PRIVATE ${ARG_LINKS})
  kavro_precompile(${target})
  gtest_discover_tests(${target}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ${ARG_PROPERTIES})
endfunction()

# Qt and the standard library dominate our compile times: precompile them once per target.
function(kavro_precompile target)
  target_precompile_headers(${target} PRIVATE
    <QtCore/QObject> <QtCore/QString> <QtCore/QList> <QtCore/QVariant>
    <QtCore/QJsonObject> <QtCore/QJsonArray> <QtCore/QJsonDocument>
    <memory> <optional> <functional> <vector> <string>)
endfunction()
