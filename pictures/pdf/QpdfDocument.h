#pragma once

// Included by a file that clang compiles as C++17 (qpdf's headers are not
// C++20 to it): this header asks for nothing newer.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestrio::pictures {

// The bytes of a PDF at any position, as qpdf reads them.
class PdfBytes {
 public:
  virtual ~PdfBytes() = default;
  virtual std::uint64_t size() const = 0;
  // Up to `length` bytes from `offset`; fewer only past the end.
  virtual std::size_t readAt(std::uint64_t offset, std::uint8_t* destination, std::size_t length) = 0;
};

// An image XObject that the pages show.
struct PdfImage {
  std::string object;                // "object 12", or "object 12 1" for a later generation
  std::vector<std::string> filters;  // their full names, in the order they decode
  std::vector<std::string> pages;    // the numbers of the pages that show it, from 1
};

enum class ImageData { read, tooLarge, unreadable };

// A PDF opened by qpdf, its pages walked for their images: through each
// page's resources (inherited ones too) and the forms in them, each form
// once a page however the forms name each other. Nothing qpdf throws leaves
// it; qpdf's warnings are kept, never printed.
class QpdfDocument {
 public:
  // `described` names the file ("the input", "'member'") in qpdf's messages
  // and in what `warn` is told.
  QpdfDocument(PdfBytes& bytes, const std::string& described, const std::function<void(const std::string&)>& warn);
  ~QpdfDocument();
  QpdfDocument(const QpdfDocument&) = delete;
  QpdfDocument& operator=(const QpdfDocument&) = delete;

  // Why the file cannot be read as a PDF: qpdf cannot open it, or only by
  // mending it. Nothing once it is open.
  const std::optional<std::string>& problem() const { return problem_; }
  // In the order the pages first show them.
  const std::vector<PdfImage>& images() const { return images_; }
  // The data of image `index` through every filter but the last, which is its
  // picture's own, into `bytes`, up to `cap` bytes. An image without filters
  // is unreadable: its data is no file.
  ImageData read(std::size_t index, std::size_t cap, std::vector<std::uint8_t>& bytes);
  // The problems qpdf met and mended reading the images, and the first one's text.
  std::size_t warnings() const { return warnings_; }
  const std::string& firstWarning() const { return firstWarning_; }

  struct Qpdf;

 private:
  std::unique_ptr<Qpdf> qpdf_;
  std::optional<std::string> problem_;
  std::vector<PdfImage> images_;
  std::size_t warnings_ = 0;
  std::string firstWarning_;
};

}  // namespace kestrio::pictures
