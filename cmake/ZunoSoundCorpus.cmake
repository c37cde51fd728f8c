# The labelled sound corpus of the detector tests (tests/platform/ade/corpus/):
# made at test time by make_corpus.py from Debian packages, once per version of the
# script, into a cache shared by every build tree of the machine (plain, sanitizer,
# other clones), so that it is made once and not per build.
#
#   ZUNO_SOUND_CORPUS_DIR   where the corpus is (corpus.tsv, NAME.wav + NAME.txt per
#                           clip, mic/snaps.wav|txt and mic/blows.wav|txt)
#   fixture "sound_corpus"  the CTest fixture that makes it; a test that reads the
#                           corpus adds PROPERTIES FIXTURES_REQUIRED sound_corpus
#
# -DZUNO_SOUND_CORPUS_DIR=... puts it elsewhere. The default is
# $XDG_CACHE_HOME (or ~/.cache)/zunoctrl/sound-corpus-<hash of the script>, or
# the build tree when there is no home.
set(ZUNO_SOUND_CORPUS_SCRIPT "${CMAKE_SOURCE_DIR}/tests/platform/ade/corpus/make_corpus.py")
set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${ZUNO_SOUND_CORPUS_SCRIPT}")
file(SHA256 "${ZUNO_SOUND_CORPUS_SCRIPT}" _zuno_corpus_hash)
string(SUBSTRING "${_zuno_corpus_hash}" 0 16 _zuno_corpus_key)
if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(_zuno_corpus_root "$ENV{XDG_CACHE_HOME}/zunoctrl")
elseif(DEFINED ENV{HOME} AND NOT "$ENV{HOME}" STREQUAL "")
  set(_zuno_corpus_root "$ENV{HOME}/.cache/zunoctrl")
else()
  set(_zuno_corpus_root "${CMAKE_BINARY_DIR}")
endif()
set(_zuno_corpus_default "${_zuno_corpus_root}/sound-corpus-${_zuno_corpus_key}")
# The default follows the script; a path given on the command line stays.
if(NOT ZUNO_SOUND_CORPUS_DIR OR ZUNO_SOUND_CORPUS_DIR STREQUAL "${ZUNO_SOUND_CORPUS_DEFAULT_DIR}")
  set(ZUNO_SOUND_CORPUS_DIR "${_zuno_corpus_default}" CACHE PATH "Where the sound corpus of the detector tests is made" FORCE)
endif()
set(ZUNO_SOUND_CORPUS_DEFAULT_DIR "${_zuno_corpus_default}" CACHE INTERNAL "")

# The script needs numpy, which Debian's interpreter has from python3-numpy; a
# python3 earlier on the PATH may lack it.
set(ZUNO_SOUND_CORPUS_PYTHON "")
find_program(_zuno_path_python3 python3)
foreach(candidate /usr/bin/python3 ${_zuno_path_python3})
  if(NOT ZUNO_SOUND_CORPUS_PYTHON AND EXISTS "${candidate}")
    execute_process(COMMAND "${candidate}" -c "import numpy" RESULT_VARIABLE _zuno_numpy OUTPUT_QUIET ERROR_QUIET)
    if(_zuno_numpy EQUAL 0)
      set(ZUNO_SOUND_CORPUS_PYTHON "${candidate}")
    endif()
  endif()
endforeach()
if(NOT ZUNO_SOUND_CORPUS_PYTHON)
  message(STATUS "No python3 with numpy: the sound corpus tests will fail (scripts/install-deps installs python3-numpy)")
  set(ZUNO_SOUND_CORPUS_PYTHON /usr/bin/python3)
endif()

# Adds the test that makes the corpus (once per test run, and only when the corpus
# is missing or out of date) as the setup of fixture sound_corpus.
function(zuno_add_sound_corpus_fixture)
  add_test(NAME sound_corpus
           COMMAND "${ZUNO_SOUND_CORPUS_PYTHON}" "${ZUNO_SOUND_CORPUS_SCRIPT}" --out "${ZUNO_SOUND_CORPUS_DIR}" --jobs 4)
  set_tests_properties(sound_corpus PROPERTIES FIXTURES_SETUP sound_corpus TIMEOUT 600 LABELS corpus)
endfunction()
