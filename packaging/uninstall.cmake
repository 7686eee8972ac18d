# Removes what the last cmake --install of the build folder BUILD put in
# place, as its install_manifest.txt lists it, then those of the project's
# own folders (OWN_DIRS, relative to the prefix) that this leaves empty,
# and the folders an install made (install_folders_made.txt) that are left
# empty. Folders shared with other programs, such as bin, stay when they
# were there before. The manifest leaves DESTDIR out: an install made with
# one is removed with the same.
set(manifest ${BUILD}/install_manifest.txt)
if(NOT EXISTS ${manifest})
  message(FATAL_ERROR "${manifest} is missing: nothing was installed from this build folder")
endif()

function(ends_with text tail result)
  string(LENGTH "${text}" text_length)
  string(LENGTH "${tail}" tail_length)
  set(${result} FALSE PARENT_SCOPE)
  if(text_length GREATER_EQUAL tail_length)
    math(EXPR start "${text_length} - ${tail_length}")
    string(SUBSTRING "${text}" ${start} -1 end)
    if(end STREQUAL tail)
      set(${result} TRUE PARENT_SCOPE)
    endif()
  endif()
endfunction()

file(STRINGS ${manifest} files)
set(folders)
foreach(file IN LISTS files)
  set(file "$ENV{DESTDIR}${file}")
  if(IS_SYMLINK "${file}" OR EXISTS "${file}")
    message(STATUS "Removing ${file}")
    file(REMOVE "${file}")
  else()
    message(STATUS "Already gone: ${file}")
  endif()
  get_filename_component(folder "${file}" DIRECTORY)
  list(APPEND folders "${folder}")
endforeach()

# Deepest first, so that a folder whose only content was an own subfolder
# goes too.
list(REMOVE_DUPLICATES folders)
list(SORT folders ORDER DESCENDING)
foreach(folder IN LISTS folders)
  file(GLOB left LIST_DIRECTORIES true "${folder}/*" "${folder}/.*")
  if(NOT IS_DIRECTORY "${folder}" OR left)
    continue()
  endif()
  foreach(own IN LISTS OWN_DIRS)
    ends_with("${folder}" "/${own}" own_folder)
    if(own_folder)
      message(STATUS "Removing ${folder}")
      file(REMOVE_RECURSE "${folder}")
      break()
    endif()
  endforeach()
endforeach()

# The folders the installs made, deepest first, where nothing is left in
# them.
set(record ${BUILD}/install_folders_made.txt)
if(EXISTS ${record})
  file(STRINGS ${record} made)
  list(SORT made ORDER DESCENDING)
  foreach(folder IN LISTS made)
    file(GLOB left LIST_DIRECTORIES true "${folder}/*" "${folder}/.*")
    if(IS_DIRECTORY "${folder}" AND NOT left)
      message(STATUS "Removing ${folder}")
      file(REMOVE_RECURSE "${folder}")
    endif()
  endforeach()
  file(REMOVE ${record})
endif()
