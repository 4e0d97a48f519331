cmake_minimum_required(VERSION 3.25)
# Fails when a file under src/ includes a header from a layer above its own, when game code
# includes the engine's or the services' own headers instead of platform/, or when the platform/
# headers let the runtime's internals (engine/runtime.h) through to game code.
#   cmake -DSRC=<repo>/src -P tests/layers.cmake
#
# The layers, highest first, as the architecture page draws them. Folders on one row joined by
# spaces call each other; rows joined by "|" sit side by side and include neither way. The one
# exception to "downward only": engine/ and services/ include the platform/ headers they implement.
set(layers
  "app"
  "scenes"
  "game sound shell ads online"
  "backends"
  "platform"
  "engine|services"
  "core")

set(rank 0)
foreach(row IN LISTS layers)
  string(REPLACE "|" ";" sides "${row}")
  set(side 0)
  foreach(folders IN LISTS sides)
    string(REPLACE " " ";" folders "${folders}")
    foreach(folder IN LISTS folders)
      set(rank_${folder} ${rank})
      set(side_${folder} ${side})
    endforeach()
    math(EXPR side "${side} + 1")
  endforeach()
  math(EXPR rank "${rank} + 1")
endforeach()

file(GLOB_RECURSE files RELATIVE ${SRC} ${SRC}/*.h ${SRC}/*.cpp)
set(failures 0)
foreach(file IN LISTS files)
  string(REGEX MATCH "^[^/]+" from "${file}")
  if(NOT DEFINED rank_${from})
    message(SEND_ERROR "${file}: folder ${from}/ is in no layer")
    math(EXPR failures "${failures} + 1")
    continue()
  endif()
  file(STRINGS ${SRC}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^/\"]+/")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[^\"]*\"([^/\"]+)/.*" "\\1" to "${line}")
    if(to STREQUAL from OR NOT DEFINED rank_${to})
      continue()
    endif()
    set(upward FALSE)
    if(rank_${to} LESS rank_${from})
      set(upward TRUE)  # a higher row
    elseif(rank_${to} EQUAL rank_${from} AND NOT side_${to} EQUAL side_${from})
      set(upward TRUE)  # side by side
    endif()
    if(to STREQUAL "platform" AND (from STREQUAL "engine" OR from STREQUAL "services"))
      set(upward FALSE)
    endif()
    if(upward)
      message(SEND_ERROR "${file} includes ${to}/, a layer above or beside ${from}/: ${line}")
      math(EXPR failures "${failures} + 1")
    elseif(rank_${from} EQUAL rank_game AND (to STREQUAL "engine" OR to STREQUAL "services"))
      message(SEND_ERROR "${file} is game code and includes ${to}/ past platform/: ${line}")
      math(EXPR failures "${failures} + 1")
    endif()
  endforeach()
endforeach()
# Every header the platform/ headers pull in, followed through the engine's own.
file(GLOB pending RELATIVE ${SRC} ${SRC}/platform/*.h)
set(seen ${pending})
while(pending)
  list(POP_FRONT pending header)
  file(STRINGS ${SRC}/${header} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^/\"]+/")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*" "\\1" next "${line}")
    if(EXISTS ${SRC}/${next} AND NOT next IN_LIST seen)
      list(APPEND seen ${next})
      list(APPEND pending ${next})
      if(next STREQUAL "engine/runtime.h")
        message(SEND_ERROR "game code sees engine/runtime.h through ${header}")
        math(EXPR failures "${failures} + 1")
      endif()
    endif()
  endforeach()
endwhile()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} include(s) against the layers")
endif()
