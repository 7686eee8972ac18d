# Run by ctest after the tests (CTestCustom.cmake's post-test command): says
# once which of the sample images the tests read are not in SAMPLES, and
# where each comes from, so that a skipped test's reason shows without -V.
# It never fails the run.
#
#   cmake -DSAMPLES=DIR -DREQUIRED=0|1 -P missing_samples.cmake
#
# REQUIRED is 1 where CUTTER_SAMPLES_DIR named the folder: the tests of a
# missing sample then failed rather than skipped.

# Each entry is "FILE|where it comes from". The images are kept in the
# samples folder beside the project; its README.md has their details, and
# each project's licence is the LICENSE.* file named.
set(samples
  "HuBASIC_Format_2D.d88|the d88dmp project by ORYZA, MIT (LICENSE.d88dmp)"
  "CPM_Format_2D_turboCPM_X1turbo.d88|the d88dmp project by ORYZA, MIT (LICENSE.d88dmp)"
  "SOS_TEST.d88|the S-OS \"SWORD\" for Web project (LICENSE.SOS_SWORDforWeb)"
  "2019FM77AVDemo.d77|the fdc_bitstream project by Yasunori Shimura, MIT (LICENSE.fdc_bitstream)"
  "FPUTEST.D77|the TOWNSEMU project by Soji Yamakawa, BSD-3-Clause (LICENSE.TOWNSEMU)")

set(missing "")
foreach(entry IN LISTS samples)
  string(FIND "${entry}" "|" bar)
  string(SUBSTRING "${entry}" 0 ${bar} file)
  math(EXPR from "${bar} + 1")
  string(SUBSTRING "${entry}" ${from} -1 origin)
  if(NOT EXISTS "${SAMPLES}/${file}")
    string(APPEND missing "  ${file}: from ${origin}\n")
  endif()
endforeach()
if(REQUIRED)
  set(outcome failed)
else()
  set(outcome "were skipped")
endif()
if(missing)
  message("Sample images not in ${SAMPLES}, so the tests that read them ${outcome}:\n"
    "${missing}"
    "Put them there, or name their folder with CUTTER_SAMPLES_DIR.")
endif()
