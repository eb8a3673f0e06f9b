// The wide-gamut profile of the colour tests, made by lcms2.
#include <lcms2.h>

#include <cstdio>
#include <vector>

#include "tests/photos/PhotoSamples.h"

namespace kestrio::testing {

bool writeWideGamutProfile(const std::string& path) {
  cmsCIExyY white;
  cmsWhitePointFromTemp(&white, 6504);
  const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
  cmsToneCurve* curves[3] = {gamma, gamma, gamma};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(gamma);
  cmsUInt32Number size = 0;
  bool written = profile != nullptr && cmsSaveProfileToMem(profile, nullptr, &size);
  std::vector<char> bytes(size);
  written = written && cmsSaveProfileToMem(profile, bytes.data(), &size);
  if (profile != nullptr) cmsCloseProfile(profile);
  std::FILE* file = written ? std::fopen(path.c_str(), "wb") : nullptr;
  written = file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (file != nullptr) written = std::fclose(file) == 0 && written;
  return written;
}

}  // namespace kestrio::testing
