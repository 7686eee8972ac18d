// d88info's report as one JSON document for all the images it is given,
// laid out as docs/d88info.schema.json says.
#ifndef D88INFO_JSON_REPORT_H
#define D88INFO_JSON_REPORT_H

#include <cstdio>

#include "paths.h"
#include "report.h"

namespace d88info {

// Starts the document, on one line of out, before the first image.
void startJson(std::FILE* out);

// Writes the entry of the image at path into the document, as reportImage
// would print it; nothing of it is kept after.
Outcome addImageJson(const cutter::PathChar* path, const ReportOptions& options, int& error);

// Ends the document after the last image.
void endJson();

}  // namespace d88info

#endif
