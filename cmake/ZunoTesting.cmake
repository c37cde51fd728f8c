# zuno_add_test(NAME <name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>]
#               [RESOURCES] [TIMEOUT <s>] [PROPERTIES <name> <value>...])
#
# Adds one GoogleTest executable and registers its tests with CTest.
# - LABELS "peer" marks tests that start real peers (oscdump, a JACK server).
# - LABELS "threads" marks tests of code shared with the sensor thread; the
#   ThreadSanitizer build (ZUNO_SANITIZE=thread) builds only those.
# - RESOURCES makes the test depend on the built pictures and fonts.
# - PROPERTIES adds test properties (for example FIXTURES_REQUIRED sound_corpus).
find_package(GTest REQUIRED)
include(GoogleTest)

function(zuno_add_test)
  cmake_parse_arguments(T "RESOURCES" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;PROPERTIES" ${ARGN})
  if(ZUNO_SANITIZE STREQUAL "thread" AND NOT "threads" IN_LIST T_LABELS)
    return()
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  if(T_RESOURCES AND TARGET zuno_resources)
    add_dependencies(${T_NAME} zuno_resources)
  endif()
  set(props TIMEOUT ${T_TIMEOUT}
      ENVIRONMENT "ZUNOCTRL_RESOURCES=${ZUNO_RESOURCE_DIR};SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy")
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  list(APPEND props ${T_PROPERTIES})
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()

# zuno_add_subfolders(): adds every folder below the current one that has a
# CMakeLists.txt, in name order (tests, benchmarks and tools, one folder each).
function(zuno_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
include(${CMAKE_CURRENT_LIST_DIR}/ZunoSoundCorpus.cmake)
