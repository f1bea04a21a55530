# Checks that the product's includes point down its floors, run as `cmake -DSOURCE_DIR=...
# [-DSTAMP=file] -P layers.cmake` by every build:
#
#   0 term/                        pure cores: bytes (and the time) in, values out
#   1 platform/                    the seam: platform/*.h and what needs no system call
#     platform/fake/               the test double, beside the Linux layer
#     platform/linux/              every system call; platform/linux/node_console/ is the
#                                  node console subsystem (server, protocol, recorder, shell
#                                  relay, client)
#   2 door/, dropfiles/            the framework
#   3 game/                        the game
#   4 companion/                   the companion program
#
# A file may include its own floor and those below. The seam includes neither of its
# implementations, and the fake not the Linux layer. A program's main.cpp is where a platform
# is chosen, so it may include platform/linux; the companion includes the node console's client. Only platform/linux includes system (POSIX)
# headers, and term/ includes nothing but the C++ library's headers that do no I/O.
cmake_minimum_required(VERSION 3.25)

set(floors term platform door dropfiles game companion)
set(rank_term 0)
set(rank_platform 1)
set(rank_door 2)
set(rank_dropfiles 2)
set(rank_game 3)
set(rank_companion 4)
set(rank_coinfever 3)  # the generated version header
# C++ library headers a pure core may not use: they reach the file system, streams,
# signals, threads or the clock of the machine.
set(node_console_client platform/linux/node_console/client.h)
set(io_headers filesystem fstream iostream istream ostream sstream cstdio csignal thread
    mutex condition_variable future ctime)

set(problems "")
foreach(floor IN LISTS floors)
  file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${floor}/*.h
       ${SOURCE_DIR}/${floor}/*.cpp)
  foreach(source IN LISTS sources)
    # Where the file stands: its floor's rank, and its part of the platform floor.
    set(rank ${rank_${floor}})
    set(part "")
    if(source MATCHES "^platform/linux/")
      set(part linux)
    elseif(source MATCHES "^platform/fake/")
      set(part fake)
    elseif(source MATCHES "^platform/")
      set(part seam)
    endif()
    get_filename_component(name ${source} NAME)
    set(is_main FALSE)
    if(name STREQUAL "main.cpp")
      set(is_main TRUE)
    endif()

    file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS includes)
      if(line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
        set(target ${CMAKE_MATCH_1})
        string(REGEX MATCH "^[^/]+" top ${target})
        if(NOT DEFINED rank_${top})
          continue()  # a file beside this one, or outside the product
        endif()
        if(rank_${top} GREATER rank)
          list(APPEND problems "${source} includes ${target}, a floor above it")
        elseif(target MATCHES "^platform/linux/" AND NOT part STREQUAL "linux" AND NOT is_main
               AND NOT (floor STREQUAL "companion" AND target STREQUAL "${node_console_client}"))
          list(APPEND problems "${source} includes ${target}: only platform/linux and a main.cpp may")
        elseif(target MATCHES "^platform/fake/" AND NOT part STREQUAL "fake")
          list(APPEND problems "${source} includes ${target}: only platform/fake may")
        endif()
      elseif(line MATCHES "#[ \t]*include[ \t]*<([^>]+)>")
        set(header ${CMAKE_MATCH_1})
        if(header MATCHES "\\.h$" AND NOT part STREQUAL "linux")
          list(APPEND problems
               "${source} includes <${header}>: system headers belong in platform/linux")
        elseif(floor STREQUAL "term" AND header IN_LIST io_headers)
          list(APPEND problems "${source} includes <${header}>: a pure core does no I/O")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "The includes cross the floors (see cmake/layers.cmake):\n  ${text}")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()
