// d88info's report as one JSON document for all the images it is given,
// laid out as docs/d88info.schema.json says.
#ifndef D88INFO_JSON_REPORT_H
#define D88INFO_JSON_REPORT_H

#include <cstdio>

#include "paths.h"
#include "report.h"

namespace d88info {

// Adds the report on the image at path to the document, as reportImage
// would print it.
Outcome addImageJson(const cutter::PathChar* path, const ReportOptions& options, int& error);

// Prints the document of every image added, on one line.
void printJson(std::FILE* out);

}  // namespace d88info

#endif
