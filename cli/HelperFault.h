#pragma once

namespace kestrio::cli {

// A seam for tests into the helper threads (fades, pan-zoom frames): where
// set, each helper calls it before each piece of work, inside that work's
// own catch (so does the converting thread when it takes a fade's piece),
// so a test can make a helper fail as memory running out would.
// The tools never set it.
using HelperFault = void (*)();
extern HelperFault helperFault;

inline void mayFailOnHelper() {
  if (helperFault != nullptr) helperFault();
}

}  // namespace kestrio::cli
