#pragma once

namespace kestrio {

// How an extraction, or one step of it, ended.
enum class ExtractionStatus {
  completed,
  inputNotOpened,
  outputNotCreated,
  outputIsInput,      // the output's name leads to the input itself: it is not created
  inputReadFailed,    // a read failed before the end of the input
  inputSeekFailed,    // the input cannot be positioned at a picture (a pipe)
  outputWriteFailed,  // a write or the close of an output file failed
};

struct StepResult {
  ExtractionStatus status = ExtractionStatus::completed;
  int systemError = 0;  // errno of the call that failed
};

}  // namespace kestrio
