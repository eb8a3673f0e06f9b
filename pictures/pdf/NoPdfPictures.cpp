// Built without qpdf: a PDF is searched as raw bytes, as any file.
#include "pictures/pdf/PdfPictures.h"

namespace kestrio::pictures {

std::optional<std::string> searchPdf(containers::RandomAccessSource&, const std::string&, const SearchOptions&,
                                     const SearchHooks&, containers::InflateBudget&) {
  return "this build reads no PDF";
}

bool pdfBuilt() { return false; }

}  // namespace kestrio::pictures
