/* KESTRIOAVI: a list of BMP images becomes an uncompressed AVI video. */
#ifndef KESTRIOAVI_H
#define KESTRIOAVI_H

#include <stddef.h> /* wchar_t in C */
#include <stdint.h>

#include "KESTRIOVersion.h"

/* The version of this header and its library, such as "1.0.0". */
#define KESTRIOAVI_VERSION KESTRIO_VERSION_STRING

#if defined(_WIN32)
#  if defined(KESTRIOAVI_BUILD)
#    define KESTRIOAVI_API __declspec(dllexport)
#  else
#    define KESTRIOAVI_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__)
#  define KESTRIOAVI_API __attribute__((visibility("default")))
#else
#  define KESTRIOAVI_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The results of BMP2AVI. Results 1 to 4 leave aviPath as it was: nothing is
   created, truncated or written. Results 5, 6 and 7 may come after aviPath
   was created: the incomplete file is then left where it is. */
typedef enum BMP2AVIResult {
  /* The AVI file was written. */
  KESTRIOAVI_SUCCESS = 999,
  /* The file would exceed 2048 MiB (RIFF size). */
  KESTRIOAVI_TOO_LARGE = 1,
  /* aviPath cannot be opened for writing, or is the list or a listed image
     (the same file). */
  KESTRIOAVI_CANNOT_CREATE = 2,
  /* The list cannot be opened or read, or holds no entry. */
  KESTRIOAVI_LIST_UNUSABLE = 3,
  /* frameRateHundredths is 0 or below, or the frame rate (times
     inBetweenCount) is above 1,000,000 frames per second. */
  KESTRIOAVI_BAD_FRAME_RATE = 4,
  /* A write or the close failed (a full disk). */
  KESTRIOAVI_WRITE_FAILED = 5,
  /* The memory the conversion needs cannot be had, its own or the system's
     (ENOMEM). */
  KESTRIOAVI_OUT_OF_MEMORY = 6,
  /* The system failed a read of an image (EIO) or refused a resource (no
     free file descriptor). */
  KESTRIOAVI_SYSTEM_FAILURE = 7
} BMP2AVIResult;

/* Writes aviPath: one uncompressed 24-bit video stream whose frames are the
   BMP images (1, 4, 8, 16, 24 or 32 bits per pixel) that listPath names.
   aviPath, listPath  zero-terminated wide paths; an existing aviPath is replaced.
   listPath           a text file, one narrow BMP path per line; blank lines are
                      entries, lines are read in pieces of at most 999 bytes,
                      the line feed counted: a line of exactly 999 bytes is
                      followed by a blank entry.
                      An image that cannot be read as one (missing, no
                      permission, not BMP, refused header) becomes one white
                      pixel; the first image fixes the frame size.
   frameRateHundredths  images per second times 100 (2500 is 25 per second).
   inBetweenCount     frames per image when a next image follows: 2 or more adds
                      cross-faded frames and multiplies the frame rate by it,
                      so every image keeps its time on screen; below 2 adds none.
   Each call keeps all it works on to itself and nothing between calls: any
   number of threads may call at once, each with its own aviPath.
   Returns one of the BMP2AVIResult values. */
KESTRIOAVI_API int32_t BMP2AVI(const wchar_t* aviPath, const wchar_t* listPath, int32_t frameRateHundredths,
                               int32_t inBetweenCount);

#ifdef __cplusplus
}
#endif

#endif /* KESTRIOAVI_H */
