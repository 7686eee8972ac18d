# The one test of a build that could not build the tests: it fails, saying
# what the machine lacks (HINT).
message(FATAL_ERROR "${HINT}")
