# Which whisper.cpp transcribes meetings: an installed one where CMake finds it
# (its CMake package or whisper.pc), else the pinned copy in third_party/,
# built with the program. Sets KAVRO_WHISPER_TARGET (empty: none) for the
# meetings library, KAVRO_WHISPER_X86_FEATURES (the processor features the
# built-in copy needs, empty for an installed one) and
# KAVRO_WHISPER_TEST_MODEL (whisper.cpp's empty test model).
#
# Included from the top-level CMakeLists.txt: ggml is partly C, and a language
# is enabled in the folder every target using it shares.

option(KAVRO_WITH_WHISPER "Transcribe meetings with whisper.cpp (PocketSphinx until its model is downloaded)" ON)
option(KAVRO_PREFER_INSTALLED_WHISPER "Use an installed whisper.cpp rather than the one in third_party/ when CMake finds one" ON)

set(KAVRO_WHISPER_TARGET "")
set(KAVRO_WHISPER_X86_FEATURES "")
set(KAVRO_WHISPER_TEST_MODEL "${CMAKE_CURRENT_LIST_DIR}/../third_party/whisper.cpp/models/for-tests-ggml-base.en.bin")
set(_kavro_whisper_origin "")

if(KAVRO_WITH_WHISPER AND KAVRO_PREFER_INSTALLED_WHISPER)
  find_package(whisper QUIET)
  if(TARGET whisper)
    set(KAVRO_WHISPER_TARGET whisper)
  else()
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(WHISPER QUIET IMPORTED_TARGET whisper)
    if(WHISPER_FOUND)
      set(KAVRO_WHISPER_TARGET PkgConfig::WHISPER)
    endif()
  endif()
  if(KAVRO_WHISPER_TARGET)
    set(_kavro_whisper_origin "installed")
  endif()
endif()

if(KAVRO_WITH_WHISPER AND NOT KAVRO_WHISPER_TARGET)
  enable_language(C)
  if(CCACHE_PROGRAM)
    set(CMAKE_C_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
  endif()
  add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/../third_party ${CMAKE_BINARY_DIR}/third_party)
  set(KAVRO_WHISPER_TARGET kavro_whisper)
  set(_kavro_whisper_origin "built in")
endif()

if(KAVRO_WHISPER_TARGET)
  message(STATUS "Speech recognition: whisper.cpp (${_kavro_whisper_origin})")
else()
  message(STATUS "Speech recognition: PocketSphinx (whisper.cpp left out: KAVRO_WITH_WHISPER is OFF)")
endif()
