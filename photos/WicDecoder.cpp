// Photos on Windows through the system's Windows Imaging Component, the
// codecs its own photo viewer uses: each format whose codec the system has,
// read from memory, its first frame in 8-bit BGRA, its embedded colour
// profile converted to sRGB by WIC's colour transform, and its Exif
// orientation read from the codec's metadata and applied with every other
// decoder's.
#include <wincodec.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "photos/ComPointer.h"
#include "photos/ExifOrientation.h"
#include "photos/JpegSegments.h"
#include "photos/PhotoDecoders.h"
#include "photos/PhotoReader.h"
#include "photos/PhotoSizes.h"

namespace kestrio::photos {
namespace {

// COM and an imaging factory for one decode, on whichever thread runs it.
// Not kept per thread: MinGW's thread-local storage may be freed before a
// thread-local object's destructor runs at the thread's end, and a helper
// released its factory through freed memory so.
class ScopedImaging {
 public:
  ScopedImaging() {
    const HRESULT started = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // A thread whose host chose the other apartment keeps it: WIC works in both.
    uninitialise_ = SUCCEEDED(started);
    if (SUCCEEDED(started) || started == RPC_E_CHANGED_MODE) {
      CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                       factory_.putVoid());
    }
    if (!factory_) {
      if (uninitialise_) CoUninitialize();
      refuse("Windows Imaging Component cannot be started");
    }
  }
  ScopedImaging(const ScopedImaging&) = delete;
  ScopedImaging& operator=(const ScopedImaging&) = delete;
  // Every object made through the factory is released before this runs.
  ~ScopedImaging() {
    factory_.reset();
    if (uninitialise_) CoUninitialize();
  }
  IWICImagingFactory& factory() const { return *factory_.get(); }

 private:
  bool uninitialise_ = false;
  ComPointer<IWICImagingFactory> factory_;
};

void check(HRESULT result, const char* what) {
  if (SUCCEEDED(result)) return;
  if (result == WINCODEC_ERR_COMPONENTNOTFOUND) refuse("this system has no codec for it");
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
  refuse(std::string(what) + " (Windows Imaging Component error " + code + ")");
}

const GUID* containerOf(PhotoFormat format) {
  switch (format) {
    case PhotoFormat::jpeg: return &GUID_ContainerFormatJpeg;
    case PhotoFormat::png: return &GUID_ContainerFormatPng;
    case PhotoFormat::tiff: return &GUID_ContainerFormatTiff;
    case PhotoFormat::gif: return &GUID_ContainerFormatGif;
    case PhotoFormat::heif: return &GUID_ContainerFormatHeif;
    case PhotoFormat::webp: return &GUID_ContainerFormatWebp;
    case PhotoFormat::none: break;
  }
  return nullptr;
}

// PNG's eXIf chunk, or none.
std::span<const std::uint8_t> pngExif(std::span<const std::uint8_t> png) {
  for (std::size_t at = 8; png.size() >= 12 && at <= png.size() - 12;) {
    const std::size_t length =
        std::size_t{png[at]} << 24 | std::size_t{png[at + 1]} << 16 | std::size_t{png[at + 2]} << 8 | png[at + 3];
    if (length > png.size() - at - 12) break;
    if (std::memcmp(png.data() + at + 4, "eXIf", 4) == 0) return png.subspan(at + 8, length);
    if (std::memcmp(png.data() + at + 4, "IEND", 4) == 0) break;
    at += length + 12;
  }
  return {};
}

// The Exif orientation (1 to 8) of the frame: from the codec's metadata,
// or, where the codec gives none (Wine's give none), from the Exif data in
// the file; 1 where neither has one.
int orientationOf(IWICBitmapFrameDecode& frame, PhotoFormat format, std::span<const std::uint8_t> bytes) {
  const wchar_t* query = format == PhotoFormat::jpeg   ? L"/app1/ifd/{ushort=274}"
                         : format == PhotoFormat::tiff ? L"/ifd/{ushort=274}"
                                                       : nullptr;
  ComPointer<IWICMetadataQueryReader> metadata;
  if (query != nullptr && SUCCEEDED(frame.GetMetadataQueryReader(metadata.put()))) {
    PROPVARIANT value;
    PropVariantInit(&value);
    const bool given = SUCCEEDED(metadata->GetMetadataByName(query, &value)) && value.vt == VT_UI2;
    const int orientation = given ? value.uiVal : 0;
    PropVariantClear(&value);
    if (given) return orientation >= 1 && orientation <= 8 ? orientation : 1;
  }
  switch (format) {
    case PhotoFormat::jpeg: return exifOrientation(findJpegSegments(bytes).exif);
    case PhotoFormat::tiff: return exifOrientation(bytes);  // a TIFF file is the structure Exif data holds
    case PhotoFormat::png: return exifOrientation(pngExif(bytes));
    default: return 1;
  }
}

// `bgra` in sRGB: converted from the frame's embedded ICC profile where it
// has one that WIC can read, as it stands otherwise (taken as sRGB).
ComPointer<IWICBitmapSource> inSrgb(IWICImagingFactory& factory, IWICBitmapFrameDecode& frame, IWICBitmapSource* bgra) {
  ComPointer<IWICBitmapSource> asStored(bgra);
  ComPointer<IWICColorContext> profile;
  UINT count = 0;
  // The first context alone: a frame's first profile is the one it is shown in.
  if (FAILED(factory.CreateColorContext(profile.put()))) return asStored;
  IWICColorContext* contexts[] = {profile.get()};
  WICColorContextType type = WICColorContextUninitialized;
  if (FAILED(frame.GetColorContexts(1, contexts, &count)) || count == 0 || FAILED(profile->GetType(&type)) ||
      type != WICColorContextProfile) {
    return asStored;
  }
  ComPointer<IWICColorContext> srgb;
  ComPointer<IWICColorTransform> transform;
  constexpr UINT kExifSrgb = 1;
  if (FAILED(factory.CreateColorContext(srgb.put())) || FAILED(srgb->InitializeFromExifColorSpace(kExifSrgb)) ||
      FAILED(factory.CreateColorTransformer(transform.put())) ||
      FAILED(transform->Initialize(bgra, profile.get(), srgb.get(), GUID_WICPixelFormat32bppBGRA))) {
    return asStored;
  }
  return ComPointer<IWICBitmapSource>(transform.get());
}

// Copies `source` into `pixels` in bands, so that no request passes the
// UINT byte counts of CopyPixels, and turns BGRA into RGBA.
void copyRgba(IWICBitmapSource& source, DecodedPixels& pixels) {
  const auto stride = static_cast<UINT>(pixels.stride);
  const auto band = static_cast<INT>(std::max<std::size_t>(1, (std::size_t{64} << 20) / pixels.stride));
  for (INT top = 0; top < pixels.height; top += band) {
    const INT rows = std::min(band, pixels.height - top);
    const WICRect area{0, top, pixels.width, rows};
    check(source.CopyPixels(&area, stride, stride * static_cast<UINT>(rows), pixels.row(top)),
          "its image data cannot be read");
  }
  for (std::int32_t y = 0; y < pixels.height; ++y) {
    std::uint8_t* at = pixels.row(y);
    for (std::int32_t x = 0; x < pixels.width; ++x, at += 4) std::swap(at[0], at[2]);
  }
}

}  // namespace

DecodedPixels decodeWic(std::span<const std::uint8_t> bytes, const PhotoRequest& request) {
  const ScopedImaging imaging;
  IWICImagingFactory& factory = imaging.factory();
  if (bytes.size() > MAXDWORD) refuse("it is larger than Windows Imaging Component reads from memory");
  ComPointer<IWICStream> stream;
  check(factory.CreateStream(stream.put()), "it cannot be given to the decoder");
  // The stream only reads the bytes; its signature takes them as writable.
  check(stream->InitializeFromMemory(const_cast<BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size())),
        "it cannot be given to the decoder");
  ComPointer<IWICBitmapDecoder> decoder;
  check(factory.CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand, decoder.put()),
        "its header cannot be read");
  ComPointer<IWICBitmapFrameDecode> frame;
  check(decoder->GetFrame(0, frame.put()), "its first frame cannot be read");
  UINT width = 0;
  UINT height = 0;
  check(frame->GetSize(&width, &height), "it declares no size");
  checkDeclaredSize(width, height, request);

  ComPointer<IWICFormatConverter> bgra;
  check(factory.CreateFormatConverter(bgra.put()), "its pixels cannot be converted");
  check(bgra->Initialize(frame.get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                         WICBitmapPaletteTypeCustom),
        "its pixels cannot be converted");
  const ComPointer<IWICBitmapSource> source = inSrgb(factory, *frame.get(), bgra.get());

  DecodedPixels pixels = allocatePixels(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), 4);
  pixels.orientation =
      orientationOf(*frame.get(), photoFormatOf(bytes.first(std::min(bytes.size(), kSignatureBytes))), bytes);
  copyRgba(*source.get(), pixels);
  return pixels;
}

bool wicReads(PhotoFormat format) {
  const GUID* container = containerOf(format);
  if (container == nullptr) return false;
  try {
    const ScopedImaging imaging;
    ComPointer<IWICBitmapDecoder> decoder;
    return SUCCEEDED(imaging.factory().CreateDecoder(*container, nullptr, decoder.put()));
  } catch (const Unreadable&) {
    return false;
  }
}

}  // namespace kestrio::photos
