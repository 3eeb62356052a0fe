# Checks the floors of the source tree; run as `cmake -DSRC=<src> -DQT_ROOT=<qt include root> -P`.
#
#   base      ground floor: includes nothing of the floors above
#   db        includes base
#   users devices attachments contacts import reports update plans
#             subsystems: include base, db and the logic of a subsystem they depend on (the
#             list below), never another subsystem's windows
#   app       top floor: assembles everything
#
# Files outside a ui/ folder are logic: they include no window of any floor and no header of
# Qt's widget, GUI or printing modules. An include that climbs with "../" is refused; one
# relative to the file's own folder is judged as the path it names. Any breach fails with the
# file and the line.
cmake_policy(SET CMP0057 NEW) # IN_LIST
if(NOT SRC OR NOT QT_ROOT)
  message(FATAL_ERROR "usage: cmake -DSRC=<src folder> -DQT_ROOT=<Qt include root> -P checklayers.cmake")
endif()

set(floor_base 0)
set(floor_db 1)
foreach(sub users devices attachments contacts import reports update plans)
  set(floor_${sub} 2)
endforeach()
set(floor_app 3)
# Which subsystem builds on which: devices are the domain the others work on.
set(depends_attachments devices)
set(depends_contacts devices)
set(depends_import devices)
set(depends_plans devices)
set(depends_reports devices)
set(window_modules QtWidgets QtGui QtPrintSupport QtCharts QtSvgWidgets)

file(GLOB_RECURSE sources RELATIVE ${SRC} ${SRC}/*.h ${SRC}/*.cpp)
set(problems "")
foreach(rel IN LISTS sources)
  string(REPLACE "/" ";" parts "${rel}")
  list(LENGTH parts depth)
  if(depth LESS 2)
    continue() # main.cpp: the program's entry sits above every floor
  endif()
  list(GET parts 0 folder)
  if(NOT DEFINED floor_${folder})
    string(APPEND problems "${rel}: folder '${folder}' is on no floor\n")
    continue()
  endif()
  set(is_window FALSE)
  if(rel MATCHES "/ui/")
    set(is_window TRUE)
  endif()
  file(STRINGS ${SRC}/${rel} includes REGEX "^[ \t]*#[ \t]*include")
  get_filename_component(own_dir ${rel} DIRECTORY)
  foreach(line IN LISTS includes)
    if(line MATCHES "#[ \t]*include[ \t]*\"([^\"]*)\"")
      set(included ${CMAKE_MATCH_1})
      if(included MATCHES "(^|/)\\.\\./")
        string(APPEND problems "${rel}: includes ${included} by a path that climbs out of its folder\n")
        continue()
      endif()
      # A path next to the file is judged as the path it names from the tree's root.
      if(EXISTS ${SRC}/${own_dir}/${included} AND NOT EXISTS ${SRC}/${included})
        set(included ${own_dir}/${included})
      endif()
      if(NOT included MATCHES "^([a-z]+)/(.*)$")
        continue()
      endif()
      set(target_folder ${CMAKE_MATCH_1})
      set(target_rest ${CMAKE_MATCH_2})
      if(NOT DEFINED floor_${target_folder})
        continue()
      endif()
      if(floor_${target_folder} GREATER floor_${folder})
        string(APPEND problems "${rel}: includes ${target_folder}/${target_rest} from a floor above\n")
      elseif(floor_${folder} EQUAL 2 AND floor_${target_folder} EQUAL 2
             AND NOT target_folder STREQUAL folder)
        if(target_rest MATCHES "^ui/")
          string(APPEND problems "${rel}: includes another subsystem's window ${target_folder}/${target_rest}\n")
        elseif(NOT target_folder IN_LIST depends_${folder})
          string(APPEND problems
                 "${rel}: includes ${target_folder}/${target_rest}, a subsystem ${folder} does not build on\n")
        endif()
      endif()
      if(NOT is_window AND target_rest MATCHES "^ui/")
        string(APPEND problems "${rel}: logic includes the window ${target_folder}/${target_rest}\n")
      endif()
    elseif(NOT is_window AND line MATCHES "#[ \t]*include[ \t]*<([^>]*)>")
      set(header ${CMAKE_MATCH_1})
      foreach(module IN LISTS window_modules)
        if(header MATCHES "^${module}/" OR EXISTS ${QT_ROOT}/${module}/${header})
          string(APPEND problems "${rel}: logic includes <${header}> of ${module}\n")
        endif()
      endforeach()
    endif()
  endforeach()
endforeach()

if(problems)
  # Printed as they stand (a fatal error's text would be re-wrapped), one breach a line.
  message(NOTICE "${problems}")
  message(FATAL_ERROR "Layer rule broken (see the lines above).")
endif()
