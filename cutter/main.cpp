#include "cutter.h"

int main(int argc, char** argv) { return cutter::runCutter(argc, argv); }
