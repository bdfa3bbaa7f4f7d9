# Fails when an include line of a listed source climbs with "../": such an
# include reaches past the floors the build lets its folder see.
# Usage: cmake -DLIST=<file of source paths, one a line> -P CheckIncludes.cmake
file(STRINGS "${LIST}" sources)
set(found "")
foreach(source IN LISTS sources)
  if(NOT EXISTS "${source}")
    continue()
  endif()
  file(STRINGS "${source}" climbing REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"][^>\"]*\\.\\./")
  foreach(line IN LISTS climbing)
    string(APPEND found "  ${source}: ${line}\n")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "Includes that climb out of their folder (name the floor instead, e.g. \"engine/MpvCore.h\"):\n${found}")
endif()
