# Writes OUTPUT, the one unit that holds the build's id, at every build:
# the commit of SOURCE_DIR, whether its tree has changes and a hash of them
# (tracked changes and untracked files alike), and what the configure step
# passes in (COMPILER, BUILD_TYPE, FLAGS, QT). The file is rewritten only
# when its text changes, so an unchanged tree recompiles nothing and a new
# commit recompiles this unit alone.
#
#   cmake -DSOURCE_DIR=... -DOUTPUT=... -DCOMPILER=... -DBUILD_TYPE=...
#         -DFLAGS=... -DQT=... -P BuildId.cmake

set(commit "unknown")
set(changes "")
find_program(GIT git)
if(GIT)
  execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} rev-parse --verify HEAD
                  OUTPUT_VARIABLE head RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT failed)
    set(commit "${head}")
    # Without optional locks: a build must not take the index from a commit under way.
    execute_process(COMMAND ${GIT} --no-optional-locks -C ${SOURCE_DIR} status --porcelain --untracked-files=all
                    OUTPUT_VARIABLE status ERROR_QUIET)
    if(NOT status STREQUAL "")
      execute_process(COMMAND ${GIT} --no-optional-locks -C ${SOURCE_DIR} diff HEAD --binary
                      OUTPUT_VARIABLE diff ERROR_QUIET)
      set(summary "${diff}")
      execute_process(COMMAND ${GIT} --no-optional-locks -C ${SOURCE_DIR} ls-files --others --exclude-standard
                      OUTPUT_VARIABLE names ERROR_QUIET)
      string(REPLACE "\n" ";" names "${names}")
      foreach(name IN LISTS names)
        if(name STREQUAL "")
          continue()
        endif()
        if(EXISTS "${SOURCE_DIR}/${name}" AND NOT IS_DIRECTORY "${SOURCE_DIR}/${name}")
          file(SHA256 "${SOURCE_DIR}/${name}" contents)
        else()
          set(contents "-")
        endif()
        string(APPEND summary "\nuntracked ${name} ${contents}")
      endforeach()
      string(SHA256 hash "${summary}")
      string(SUBSTRING "${hash}" 0 16 changes)
    endif()
  endif()
endif()

if(changes STREQUAL "")
  set(tree "${commit}")
else()
  set(tree "${commit}+changes.${changes}")
endif()
set(id "${tree} ${COMPILER} ${BUILD_TYPE} [${FLAGS}] Qt ${QT}")
string(REPLACE "\\" "\\\\" quoted "${id}")
string(REPLACE "\"" "\\\"" quoted "${quoted}")

set(text "// Made by cmake/BuildId.cmake at build time; not kept in the sources.
#include \"platform/BuildId.h\"

namespace platform {

const char* buildId() { return \"${quoted}\"; }
const char* buildTree() { return \"${tree}\"; }

}  // namespace platform
")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" previous)
else()
  set(previous "")
endif()
if(NOT previous STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
