/*
 * KESTRIOPPTEXTRACT: copies every JFIF picture of a file out to numbered
 * .jpg files.
 *
 * ExtractPPT scans the file at inputPath once, front to back, for the bytes
 * "JFIF" and a zero byte, the identifier of a JFIF header. For the n-th one
 * found (n = 1, 2, ...) it writes the file named namePrefix, then n in
 * decimal, then ".jpg", replacing any file of that name. The file holds the
 * input from the picture's first byte (10 bytes before the zero byte, or the
 * input's first byte when there are fewer) to the END OF THE INPUT: no
 * end-of-picture marker is looked for, so every file also carries the bytes
 * that follow its picture, later pictures included.
 *
 * inputPath   zero-terminated path of the file to scan.
 * namePrefix  zero-terminated text put in front of every output name, used
 *             as a path: it may name folders, and a name without one lands
 *             in the current folder. Null counts as empty. On Linux paths and
 *             prefix are encoded as UTF-8; a code point without a UTF-8 form
 *             becomes '?'.
 *
 * Pictures written before a failure stay on disk. An output name that is the
 * input itself (by any name, links included) counts as an output that cannot
 * be created, so the input is never overwritten. The call starts no threads,
 * keeps no state between calls and never ends the host process; any number
 * of threads may call it at once, each with its own input and prefix.
 */
#ifndef KESTRIOPPTEXTRACT_H
#define KESTRIOPPTEXTRACT_H

#include <stddef.h> /* wchar_t in C */
#include <stdint.h>

#include "KESTRIOVersion.h"

/* The version of this header and its library, such as "1.0.0". */
#define KESTRIOPPTEXTRACT_VERSION KESTRIO_VERSION_STRING

#if defined(_WIN32)
#  if defined(KESTRIOPPTEXTRACT_BUILD)
#    define KESTRIOPPTEXTRACT_API __declspec(dllexport)
#  else
#    define KESTRIOPPTEXTRACT_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__)
#  define KESTRIOPPTEXTRACT_API __attribute__((visibility("default")))
#else
#  define KESTRIOPPTEXTRACT_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The results of ExtractPPT. */
typedef enum ExtractPPTResult {
  /* The whole input was scanned, whether or not any picture was found. */
  EXTRACTPPT_SUCCESS = 999,
  /* The input, or one output file, cannot be opened (or the output would be
     the input): "cannot open file." has gone to standard error with no line
     end, and no further file is written. */
  EXTRACTPPT_CANNOT_OPEN_FILE = 1,
  /* Reading the input failed before its end, the input cannot be
     repositioned (a pipe), an output file could not be written or closed in
     full, or memory ran out. The file being written then may be short. */
  EXTRACTPPT_INCOMPLETE = 2
} ExtractPPTResult;

/* Returns one of the ExtractPPTResult values. */
KESTRIOPPTEXTRACT_API int32_t ExtractPPT(const wchar_t* inputPath, const wchar_t* namePrefix);

#ifdef __cplusplus
}
#endif

#endif /* KESTRIOPPTEXTRACT_H */
