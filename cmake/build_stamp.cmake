# The build's own values for the image information records of the modules.
set(KST_SHORT_RELEASE "1.00")
set(KST_RELEASE_ID "KST.01.00M0P1215")
set(KST_LEVEL "001")
set(KST_TREE_RELEASE "kestrion-tree-01.0")

# The build time is the time of the sources, not of the configure: so a
# second configure rewrites nothing and rebuilds nothing, and two builds of
# one commit are alike. SOURCE_DATE_EPOCH where given, else the time of the
# commit checked out, else the time of this build folder's first configure
# (kept in its cache).
set(_kst_seconds "")
if(DEFINED ENV{SOURCE_DATE_EPOCH} AND "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
  set(_kst_seconds "$ENV{SOURCE_DATE_EPOCH}")
  set(_kst_source "SOURCE_DATE_EPOCH")
else()
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${CMAKE_SOURCE_DIR}" log -1 --format=%ct
                    OUTPUT_VARIABLE _kst_commit_seconds OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE _kst_git_status ERROR_QUIET)
    if(_kst_git_status EQUAL 0 AND _kst_commit_seconds MATCHES "^[0-9]+$")
      set(_kst_seconds "${_kst_commit_seconds}")
      set(_kst_source "the commit's time")
    endif()
  endif()
endif()
if(_kst_seconds STREQUAL "")
  if(NOT DEFINED KST_FIRST_CONFIGURE_SECONDS)
    string(TIMESTAMP _kst_now "%s" UTC)
    set(KST_FIRST_CONFIGURE_SECONDS "${_kst_now}" CACHE INTERNAL "time of this build folder's first configure")
  endif()
  set(_kst_seconds "${KST_FIRST_CONFIGURE_SECONDS}")
  set(_kst_source "the first configure's time")
endif()
message(STATUS "Build time ${_kst_seconds} (${_kst_source})")

# string(TIMESTAMP) formats SOURCE_DATE_EPOCH when it is set: the texts are
# written from the chosen seconds, and the caller's value is put back.
set(_kst_had_epoch OFF)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(_kst_had_epoch ON)
  set(_kst_old_epoch "$ENV{SOURCE_DATE_EPOCH}")
endif()
set(ENV{SOURCE_DATE_EPOCH} "${_kst_seconds}")
string(TIMESTAMP KST_BUILD_DATE "%b %d %Y" UTC)
string(TIMESTAMP KST_BUILD_DATETIME "%a %b %d %H:%M:%S UTC %Y" UTC)
string(TIMESTAMP KST_BUILD_SECONDS "%s" UTC)
if(_kst_had_epoch)
  set(ENV{SOURCE_DATE_EPOCH} "${_kst_old_epoch}")
else()
  unset(ENV{SOURCE_DATE_EPOCH})
endif()

# The build tree path, cut or blank-padded to 30 characters.
string(LENGTH "${CMAKE_BINARY_DIR}" _len)
if(_len GREATER 30)
  math(EXPR _start "${_len} - 30")
  string(SUBSTRING "${CMAKE_BINARY_DIR}" ${_start} 30 KST_TREE_PATH)
else()
  set(KST_TREE_PATH "${CMAKE_BINARY_DIR}")
  while(_len LESS 30)
    string(APPEND KST_TREE_PATH " ")
    math(EXPR _len "${_len} + 1")
  endwhile()
endif()
# configure_file leaves an unchanged header untouched, so nothing that
# includes it is rebuilt.
configure_file(${CMAKE_SOURCE_DIR}/cmake/build_stamp.h.in ${CMAKE_BINARY_DIR}/generated/host/build_stamp.h @ONLY)
