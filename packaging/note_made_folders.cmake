# Run at the start of cmake --install (FOLDERS and RECORD set before it):
# notes in RECORD which of the FOLDERS, relative to the prefix, do not exist
# yet, by their full path, so that the uninstall target removes the
# folders the install made once they are empty, and no folder that was
# there before. A folder noted by an earlier install that no uninstall
# followed stays noted.
set(made "")
if(EXISTS "${RECORD}")
  file(STRINGS "${RECORD}" made)
endif()
foreach(folder IN LISTS FOLDERS)
  set(path "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${folder}")
  if(NOT IS_DIRECTORY "${path}")
    list(APPEND made "${path}")
  endif()
endforeach()
list(REMOVE_DUPLICATES made)
list(JOIN made "\n" lines)
file(WRITE "${RECORD}" "${lines}\n")
