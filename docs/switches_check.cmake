# Checks docs/switches.md against the sources.
#
#   cmake -DSOURCE_DIR=<top folder> -P docs/switches_check.cmake        the page against the tree
#   cmake -DFAULTS_DIR=<scratch folder> -P docs/switches_check.cmake    the check on a tree it writes
#
# A switch is read by the code when its name ("VAKLE_..." or "QUORVEX_..." ending in a letter or
# digit, or "WOW_DIR") stands as a whole string literal in a C or C++ source under src/, libs/,
# engine/, platform/ or tools/, outside every tests/ folder. The code reads the environment only
# through env_set, env_text, env_number, env_u32, env_f32 (src/common/env.hpp), platform::os::env_var and
# std::getenv, each given such a literal or a constant that holds one; a name it hands to a child
# process is read by that child, the same program. Names only the test programs read are theirs
# and stay off the page.
#
# The page documents a switch with a table row of its own whose first cell is the name in
# backticks. Every name the code reads must have exactly one such row, and every name the page
# mentions anywhere must be read by the code (a name ending in "_" is a prefix and not checked).
# The page and README.md also name the game-service double's program (gameservice), and the page
# every option of its command line, for online play by hand.

cmake_minimum_required(VERSION 3.25)

set(SWITCH_SOURCE_FOLDERS src libs engine platform tools)

# The switch names read by the code under `top`, sorted, into `out`; for each, the first file
# that reads it (relative to `top`) into `out`_FROM_<name>.
function(switches_read_by_code top out)
  set(names "")
  foreach(folder IN LISTS SWITCH_SOURCE_FOLDERS)
    file(GLOB_RECURSE files LIST_DIRECTORIES false "${top}/${folder}/*")
    list(SORT files)
    foreach(f IN LISTS files)
      file(RELATIVE_PATH rel "${top}" "${f}")
      if(NOT rel MATCHES "\\.(c|cc|cpp|cxx|h|hh|hpp|hxx|inc|ipp|in)$" OR rel MATCHES "(^|/)tests/")
        continue()
      endif()
      file(READ "${f}" text)
      string(REGEX MATCHALL "\"((VAKLE|QUORVEX)_[A-Z0-9_]*[A-Z0-9]|WOW_DIR)\"" found "${text}")
      foreach(literal IN LISTS found)
        string(REPLACE "\"" "" name "${literal}")
        if(NOT name IN_LIST names)
          list(APPEND names "${name}")
          set(${out}_FROM_${name} "${rel}" PARENT_SCOPE)
        endif()
      endforeach()
    endforeach()
  endforeach()
  list(SORT names)
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# The page's names: those with a row of their own into `rows` (in page order, repeats kept) and
# every name it mentions into `mentioned` (sorted, once each).
function(switches_on_page page rows mentioned)
  file(STRINGS "${page}" lines)
  set(row_names "")
  set(all "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^\\|[ ]*`((VAKLE|QUORVEX)_[A-Z0-9_]*[A-Z0-9]|WOW_DIR)`[ ]*\\|")
      list(APPEND row_names "${CMAKE_MATCH_1}")
    endif()
    string(REGEX MATCHALL "(VAKLE|QUORVEX)_[A-Z0-9_]+|WOW_DIR" tokens "${line}")
    foreach(t IN LISTS tokens)
      if(NOT t MATCHES "_$" AND NOT t IN_LIST all)
        list(APPEND all "${t}")
      endif()
    endforeach()
  endforeach()
  list(SORT all)
  set(${rows} "${row_names}" PARENT_SCOPE)
  set(${mentioned} "${all}" PARENT_SCOPE)
endfunction()

# The problems of a page against the tree under `top`, one text per problem, into `out`.
function(switches_problems top page out)
  switches_read_by_code("${top}" read)
  switches_on_page("${page}" rows mentioned)
  set(problems "")
  foreach(name IN LISTS read)
    list(FIND rows "${name}" at)
    if(at EQUAL -1)
      list(APPEND problems "${name} (read in ${read_FROM_${name}}) has no row on the page")
    endif()
  endforeach()
  set(seen "")
  foreach(name IN LISTS rows)
    if(name IN_LIST seen)
      list(APPEND problems "${name} has more than one row on the page")
    endif()
    list(APPEND seen "${name}")
  endforeach()
  list(REMOVE_DUPLICATES problems)
  foreach(name IN LISTS mentioned)
    if(NOT name IN_LIST read)
      list(APPEND problems "${name} is on the page but no source reads it")
    endif()
  endforeach()
  set(${out} "${problems}" PARENT_SCOPE)
endfunction()

# The game-service double as a developer starts it for online play by hand: when its program's
# source (tests/support/gameservice/main.cpp) is in the tree, the page names the program and every
# option its command line takes; the problems are appended to `out`.
function(double_problems top page out)
  set(problems "${${out}}")
  set(main "${top}/tests/support/gameservice/main.cpp")
  if(EXISTS "${main}")
    file(READ "${main}" code)
    file(READ "${page}" text)
    string(FIND "${text}" "gameservice" named)
    if(named EQUAL -1)
      list(APPEND problems "the page does not name the game-service double's program gameservice")
    endif()
    string(REGEX MATCHALL "arg == \"--[a-z-]+\"" options "${code}")
    foreach(option IN LISTS options)
      string(REGEX REPLACE "^arg == \"(--[a-z-]+)\"$" "\\1" option "${option}")
      string(FIND "${text}" "${option}" at)
      if(at EQUAL -1)
        list(APPEND problems "the game-service double's option ${option} is not on the page")
      endif()
    endforeach()
  endif()
  set(${out} "${problems}" PARENT_SCOPE)
endfunction()

if(DEFINED SOURCE_DIR)
  set(page "${SOURCE_DIR}/docs/switches.md")
  switches_read_by_code("${SOURCE_DIR}" read)
  list(LENGTH read count)
  # A scan that finds nothing has lost its way (a moved folder, a changed reader), not the page.
  if(count LESS 20)
    message(FATAL_ERROR "the source scan found only ${count} switches under ${SOURCE_DIR}: [${read}]")
  endif()
  switches_problems("${SOURCE_DIR}" "${page}" problems)
  double_problems("${SOURCE_DIR}" "${page}" problems)
  file(READ "${SOURCE_DIR}/README.md" readme)
  string(FIND "${readme}" "gameservice" named)
  if(named EQUAL -1)
    list(APPEND problems "README.md does not name the game-service double's program gameservice")
  endif()
  if(problems)
    list(JOIN problems "\n  " text)
    message(FATAL_ERROR "docs/switches.md does not match the sources:\n  ${text}")
  endif()
  message(STATUS "docs/switches.md: ${count} switches, each read by the code and on the page")
elseif(DEFINED FAULTS_DIR)
  # A small tree with one fault of each kind, and names the check must leave alone.
  file(REMOVE_RECURSE "${FAULTS_DIR}")
  file(WRITE "${FAULTS_DIR}/src/a/reads.cpp"
    "if (env_set(\"VAKLE_ON_PAGE\")) {}\n"
    "auto text = env_text(\"VAKLE_MISSING\");\n"
    "spdlog::info(\"VAKLE_IN_A_LOG_LINE {}\", 1);\n"
    "options.env_remove_prefixes = {\"VAKLE_\"};\n")
  file(WRITE "${FAULTS_DIR}/libs/b/include/b.hpp"
    "inline constexpr const char* NAME = \"QUORVEX_HELD\";\n"
    "auto dir = env_var(\"WOW_DIR\");\n")
  file(WRITE "${FAULTS_DIR}/libs/b/tests/b_test.cpp" "std::getenv(\"QUORVEX_TEST_ONLY\");\n")
  file(WRITE "${FAULTS_DIR}/tests/support/gameservice/main.cpp"
    "if (arg == \"--url-file\") {\n} else if (arg == \"--grace-ms\") {\n}\n")
  file(WRITE "${FAULTS_DIR}/docs/switches.md"
    "| switch | what |\n|---|---|\n"
    "| `VAKLE_ON_PAGE` | on |\n"
    "| `QUORVEX_HELD` | held |\n"
    "| `QUORVEX_HELD` | again |\n"
    "| `WOW_DIR` | the client folder |\n"
    "| `VAKLE_GONE` | no longer read |\n"
    "The `VAKLE_` names, and `VAKLE_IN_PROSE` named in a sentence.\n"
    "Start `gameservice --url-file url.txt`.\n")
  switches_problems("${FAULTS_DIR}" "${FAULTS_DIR}/docs/switches.md" got)
  double_problems("${FAULTS_DIR}" "${FAULTS_DIR}/docs/switches.md" got)
  set(want
    "VAKLE_MISSING (read in src/a/reads.cpp) has no row on the page"
    "QUORVEX_HELD has more than one row on the page"
    "VAKLE_GONE is on the page but no source reads it"
    "VAKLE_IN_PROSE is on the page but no source reads it"
    "the game-service double's option --grace-ms is not on the page")
  if(NOT got STREQUAL want)
    list(JOIN want "\n  " want_text)
    list(JOIN got "\n  " got_text)
    message(FATAL_ERROR "the switches check on its faulty tree found\n  ${got_text}\ninstead of\n  ${want_text}")
  endif()
  message(STATUS "the switches check finds every fault of its faulty tree")
else()
  message(FATAL_ERROR "give -DSOURCE_DIR=<top folder> or -DFAULTS_DIR=<scratch folder>")
endif()
