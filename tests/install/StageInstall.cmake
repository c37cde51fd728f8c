# Stages or removes the installation that test_install checks.
#   cmake -DBUILD_DIR=<build> -DRECORD=<file> -DACTION=stage|unstage -P StageInstall.cmake
#
# stage: makes a private temporary folder (mktemp -d: not a name another user can
# guess and prepare), installs the build into <folder>/staged with DESTDIR and the
# prefix /usr/local, then renames <folder>/staged to <folder>/root, so that nothing
# of the installation may depend on where it was put. The folder is written to
# RECORD. The build's install_manifest.txt, which `make uninstall` reads, is kept
# as it was.
# unstage: removes the folder named in RECORD, and RECORD.

if(ACTION STREQUAL "unstage")
  if(EXISTS "${RECORD}")
    file(READ "${RECORD}" folder)
    string(STRIP "${folder}" folder)
    if(folder MATCHES "/zunoctrl-install-test\\.[A-Za-z0-9]+$" AND IS_DIRECTORY "${folder}")
      file(REMOVE_RECURSE "${folder}")
    endif()
    file(REMOVE "${RECORD}")
  endif()
  return()
endif()

if(NOT ACTION STREQUAL "stage")
  message(FATAL_ERROR "ACTION must be stage or unstage")
endif()

set(tmp "$ENV{TMPDIR}")
if(tmp STREQUAL "" OR NOT IS_DIRECTORY "${tmp}")
  set(tmp /tmp)
endif()
execute_process(COMMAND mktemp -d "${tmp}/zunoctrl-install-test.XXXXXXXX"
                OUTPUT_VARIABLE folder OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
if(failed OR NOT IS_DIRECTORY "${folder}")
  message(FATAL_ERROR "cannot make a temporary folder in ${tmp}")
endif()
file(WRITE "${RECORD}" "${folder}\n")

set(manifest "${BUILD_DIR}/install_manifest.txt")
set(kept "${folder}/install_manifest.txt.kept")
if(EXISTS "${manifest}")
  file(RENAME "${manifest}" "${kept}")
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env "DESTDIR=${folder}/staged"
          ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix /usr/local
  OUTPUT_FILE "${folder}/install.log" ERROR_FILE "${folder}/install.log"
  RESULT_VARIABLE failed)
file(REMOVE "${manifest}")
if(EXISTS "${kept}")
  file(RENAME "${kept}" "${manifest}")
endif()
if(failed)
  file(READ "${folder}/install.log" log)
  message(FATAL_ERROR "cmake --install failed:\n${log}")
endif()
file(RENAME "${folder}/staged" "${folder}/root")
message(STATUS "installed into ${folder}/root")
