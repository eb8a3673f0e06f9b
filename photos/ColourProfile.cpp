// Embedded colour profiles converted to sRGB by lcms2.
#include "photos/ColourProfile.h"

#include <lcms2.h>

#include <memory>

namespace kestrio::photos {
namespace {

struct ProfileClose {
  void operator()(void* profile) const { cmsCloseProfile(profile); }
};
struct TransformDelete {
  void operator()(void* transform) const { cmsDeleteTransform(transform); }
};
using Profile = std::unique_ptr<void, ProfileClose>;
using Transform = std::unique_ptr<void, TransformDelete>;

// The profile, when it is one lcms reads and of the colour space wanted.
Profile openProfile(std::span<const std::uint8_t> bytes, cmsColorSpaceSignature space) {
  if (bytes.empty() || bytes.size() > UINT32_MAX) return nullptr;
  Profile profile(cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
  if (profile && cmsGetColorSpace(profile.get()) != space) profile.reset();
  return profile;
}

Transform toSrgb(const Profile& from, cmsUInt32Number inFormat, cmsUInt32Number outFormat, cmsUInt32Number flags) {
  const Profile srgb(cmsCreate_sRGBProfile());
  if (!srgb) return nullptr;
  return Transform(cmsCreateTransform(from.get(), inFormat, srgb.get(), outFormat, INTENT_PERCEPTUAL, flags));
}

// Converts `height` rows of `width` pixels, `stride` bytes apart, in place.
void convertRows(std::span<const std::uint8_t> bytes, cmsUInt32Number format, cmsUInt32Number flags, std::uint8_t* rows,
                 std::size_t stride, std::int32_t width, std::int32_t height) {
  const Profile profile = openProfile(bytes, cmsSigRgbData);
  if (!profile) return;
  const Transform transform = toSrgb(profile, format, format, flags);
  if (!transform) return;
  // lcms converts a buffer into itself when both sides have one layout.
  for (std::int32_t y = 0; y < height; ++y, rows += stride) {
    cmsDoTransform(transform.get(), rows, rows, static_cast<cmsUInt32Number>(width));
  }
}

}  // namespace

void convertToSrgb(DecodedPixels& pixels) {
  const bool alpha = pixels.channels == 4;
  convertRows(pixels.iccProfile, alpha ? TYPE_RGBA_8 : TYPE_RGB_8, alpha ? cmsFLAGS_COPY_ALPHA : 0, pixels.rows,
              pixels.stride, pixels.width, pixels.height);
}

void convertToSrgb(std::span<const std::uint8_t> profile, PhotoImage& image) {
  convertRows(profile, TYPE_BGR_8, 0, image.pixels.data(), image.rowBytes, image.width, image.height);
}

bool cmykProfileToSrgb(std::span<const std::uint8_t> bytes, const std::uint8_t* cmyk, std::size_t cmykStride,
                       DecodedPixels& rgb) {
  const Profile profile = openProfile(bytes, cmsSigCmykData);
  if (!profile) return false;
  const Transform transform = toSrgb(profile, TYPE_CMYK_8_REV, TYPE_RGB_8, 0);
  if (!transform) return false;
  for (std::int32_t y = 0; y < rgb.height; ++y) {
    cmsDoTransform(transform.get(), cmyk + static_cast<std::size_t>(y) * cmykStride, rgb.row(y),
                   static_cast<cmsUInt32Number>(rgb.width));
  }
  return true;
}

}  // namespace kestrio::photos
