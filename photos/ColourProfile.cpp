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

}  // namespace

void convertToSrgb(DecodedPixels& pixels) {
  const Profile profile = openProfile(pixels.iccProfile, cmsSigRgbData);
  if (!profile) return;
  const bool alpha = pixels.channels == 4;
  const cmsUInt32Number format = alpha ? TYPE_RGBA_8 : TYPE_RGB_8;
  const Transform transform = toSrgb(profile, format, format, alpha ? cmsFLAGS_COPY_ALPHA : 0);
  if (!transform) return;
  // lcms converts a buffer into itself when both sides have one layout.
  for (std::int32_t y = 0; y < pixels.height; ++y) {
    cmsDoTransform(transform.get(), pixels.row(y), pixels.row(y), static_cast<cmsUInt32Number>(pixels.width));
  }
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
