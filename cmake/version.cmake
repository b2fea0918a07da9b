# The engine's version, from the VERSION file and the commit's date.
#
# VERSION holds either a release ("1.0.0") or the release being worked
# towards ("1.0.1-dev"). A release names itself by that number everywhere. A
# development build is named, as the engine's builds always were, by a date
# written ddmmyy, but the date of its commit rather than of the compiler's
# run, so that every build of one commit, wherever and whenever it is made,
# names itself the same; its npm and Debian versions carry the date in full
# so that they sort by time:
#
#   VERSION      engine     npm                   debian
#   1.0.0        1.0.0      1.0.0                 1.0.0-1
#   1.0.1-dev    050127     1.0.1-dev.20270105    1.0.1~dev.20270105-1
#
# The commit's time comes from git when the source tree is a checkout of its
# own; otherwise from SOURCE_DATE_EPOCH (dpkg-buildpackage sets it from
# debian/changelog, which scripts/build-deb dates with the commit); otherwise
# from cmake/commit-time, which "git archive" fills in. A development tree
# with none of them names itself by VERSION alone ("1.0.1-dev").
#
# Script mode, for the packaging scripts:
#   cmake [-DFORM=engine|npm|debian|epoch] -P cmake/version.cmake
# prints one form (default engine). In the build, -DOUTPUT=FILE writes the
# header the engine takes its name from, touched only when it changes.

if(NOT SOURCE_DIR)
  get_filename_component(SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
endif()
if(NOT FORM)
  set(FORM engine)
endif()

file(STRINGS "${SOURCE_DIR}/VERSION" declared LIMIT_COUNT 1)
string(STRIP "${declared}" declared)
if(NOT declared MATCHES "^([0-9]+\\.[0-9]+\\.[0-9]+)(-dev)?$")
  message(FATAL_ERROR "VERSION says '${declared}': want N.N.N for a release or N.N.N-dev between releases")
endif()
set(number "${CMAKE_MATCH_1}")
set(development "${CMAKE_MATCH_2}")

set(epoch "")
if(EXISTS "${SOURCE_DIR}/.git")
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" log -1 --format=%ct
      OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
endif()
if(NOT epoch MATCHES "^[0-9]+$" AND "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
  set(epoch "$ENV{SOURCE_DATE_EPOCH}")
endif()
if(NOT epoch MATCHES "^[0-9]+$" AND EXISTS "${SOURCE_DIR}/cmake/commit-time")
  file(STRINGS "${SOURCE_DIR}/cmake/commit-time" epoch LIMIT_COUNT 1)
endif()
if(NOT epoch MATCHES "^[0-9]+$")
  set(epoch "")
endif()

if(NOT development)
  set(engine "${number}")
  set(npm "${number}")
  set(debian "${number}-1")
elseif(epoch)
  # string(TIMESTAMP) reads the time to write from SOURCE_DATE_EPOCH.
  set(saved "$ENV{SOURCE_DATE_EPOCH}")
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
  string(TIMESTAMP engine "%d%m%y" UTC)
  string(TIMESTAMP day "%Y%m%d" UTC)
  set(ENV{SOURCE_DATE_EPOCH} "${saved}")
  set(npm "${number}-dev.${day}")
  set(debian "${number}~dev.${day}-1")
else()
  set(engine "${number}-dev")
  set(npm "${number}-dev")
  set(debian "${number}~dev-1")
endif()

if(OUTPUT)
  file(CONFIGURE OUTPUT "${OUTPUT}" CONTENT
    "// Written by cmake/version.cmake from VERSION and the commit's date.\n#define TRELWICK_VERSION \"${engine}\"\n")
elseif(FORM MATCHES "^(engine|npm|debian|epoch)$")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${${FORM}}")
else()
  message(FATAL_ERROR "FORM is engine, npm, debian or epoch, not '${FORM}'")
endif()
