#pragma once

#include <optional>
#include <string>

#include "containers/InflateBudget.h"
#include "containers/RandomAccessSource.h"
#include "pictures/PictureSearch.h"

namespace kestrio::pictures {

// Every image of a PDF's pages whose data is a picture file of its own, told
// as `hooks` are told of any picture, with the numbers of the pages that
// show it: DCT data as a JPEG (decoded first from the filters before it, such
// as Flate), with --all JPX data as a JPEG 2000 file. Every other image (raw
// pixels, CCITT fax, JBIG2, ...) is counted and left out with one warning.
// `name` is the PDF's place in the input, empty for the input itself; the
// filters' output is spent from `budget`. A file that qpdf cannot open, or
// only by mending it, gives what it is ("damaged PDF file (...)") for the
// caller to say so and search it as raw bytes, where its pictures lie whole
// or cut short; a build without qpdf gives that for every file.
std::optional<std::string> searchPdf(containers::RandomAccessSource& source, const std::string& name,
                                     const SearchOptions& options, const SearchHooks& hooks,
                                     containers::InflateBudget& budget);

// False in a build without qpdf, which searches PDF files as raw bytes.
bool pdfBuilt();

}  // namespace kestrio::pictures
