# Lists the files the demo run wrote, with their sizes in bytes.
file(GLOB names RELATIVE ${DIR} ${DIR}/*)
list(SORT names)
foreach(name IN LISTS names)
  if(NOT name STREQUAL "demo.d88")
    file(SIZE ${DIR}/${name} size)
    message("${size}\t${name}")
  endif()
endforeach()
