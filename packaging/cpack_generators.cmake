# Read by cpack for each package it makes. It installs the default
# component, and the LICENSE copy of the licence for all but the .deb:
# that keeps the licence as its copyright file, the one copy Debian's rules
# allow. Installed one component at a time, the staging tree writes its
# list of files to install_manifest_COMPONENT.txt, so install_manifest.txt
# stays the list of what cmake --install put in place, the one the
# uninstall target reads.
list(GET CPACK_INSTALL_CMAKE_PROJECTS 0 build)
set(CPACK_INSTALL_CMAKE_PROJECTS ${build} cutter Unspecified /)
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  list(APPEND CPACK_INSTALL_CMAKE_PROJECTS ${build} cutter licence /)
endif()
