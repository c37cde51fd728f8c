# Makes the README's screenshots with the program itself and makes them small.
#   cmake -DZUNOCTRL=<program> -DPNGQUANT=<pngquant> -DOPTIPNG=<optipng>
#         -DSOURCE=<docs/screenshots> -DWORK=<scratch folder> -P MakeScreenshots.cmake
#
# Each picture is one headless run (--headless --screenshot) at 1024 x 640 pixels and
# 128 dpi, which gives the same layout as the default window; the patches it shows
# are those in SOURCE/patches, read through a data folder of its own, so the user's
# patches are neither read nor touched. pngquant reduces the colours (the pictures
# are flat interface graphics, so 256 colours lose nothing visible), optipng then
# packs the file.

cmake_minimum_required(VERSION 3.18)

foreach(var ZUNOCTRL PNGQUANT OPTIPNG SOURCE WORK)
  if(NOT ${var})
    message(FATAL_ERROR "MakeScreenshots.cmake needs ${var}")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/data/patches")
file(GLOB patches "${SOURCE}/patches/*")
file(COPY ${patches} DESTINATION "${WORK}/data/patches")

# name|arguments after the common ones, separated by commas
set(shots
  "start|"
  "live|--patch,Live")
set(common --headless --frames 10 --size 1024x640 --dpi 128)

foreach(shot ${shots})
  string(FIND "${shot}" "|" bar)
  string(SUBSTRING "${shot}" 0 ${bar} name)
  math(EXPR bar "${bar} + 1")
  string(SUBSTRING "${shot}" ${bar} -1 extra)
  string(REPLACE "," ";" extra "${extra}")
  set(raw "${WORK}/${name}-raw.png")
  set(small "${WORK}/${name}.png")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=ZUNOCTRL_RESOURCES "ZUNOCTRL_DATA_DIR=${WORK}/data"
            "${ZUNOCTRL}" ${common} ${extra} --screenshot "${raw}"
    WORKING_DIRECTORY "${WORK}"
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "zunoctrl could not make ${name}.png")
  endif()
  execute_process(COMMAND "${PNGQUANT}" --force --quality=70-95 --speed=1 --strip --output "${small}" "${raw}"
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "pngquant failed on ${name}.png")
  endif()
  execute_process(COMMAND "${OPTIPNG}" -quiet -o5 -strip all "${small}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "optipng failed on ${name}.png")
  endif()
  file(COPY "${small}" DESTINATION "${SOURCE}")
  file(SIZE "${raw}" raw_size)
  file(SIZE "${small}" small_size)
  message(STATUS "docs/screenshots/${name}.png: ${small_size} bytes (${raw_size} as drawn)")
endforeach()
