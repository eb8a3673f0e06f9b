/* Loaded before the C library (LD_PRELOAD), it stands between the libraries
   under test and the stdio and kernel-copy calls they make. Once armed, it
   counts those calls and fails or shortens the N-th one the way a full or
   failing disk, an exhausted process or a signal would; it remembers which
   call that was and on which file, so a test can tell what the right result
   is. Disarmed, every call goes straight through. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

#define EXPORT __attribute__((visibility("default")))

enum { kindFail = 0, kindShort = 1 };

static int armed;
static long target;
static long calls;
static int failError; /* errno of a failing call; 0 shortens instead */
static int refuseKernelCopy;
static char faultedCall[1100];

/* Which file each open stream is, for the report. */
#define kStreams 64
static FILE* streams[kStreams];
static char streamPaths[kStreams][1024];

static const char* pathOf(FILE* file) {
  for (int i = 0; i < kStreams; ++i) {
    if (streams[i] == file && file != NULL) return streamPaths[i];
  }
  return "?";
}

static void remember(FILE* file, const char* path) {
  for (int i = 0; i < kStreams; ++i) {
    if (streams[i] == NULL) {
      streams[i] = file;
      snprintf(streamPaths[i], sizeof streamPaths[i], "%s", path);
      return;
    }
  }
}

static void forget(FILE* file) {
  for (int i = 0; i < kStreams; ++i) {
    if (streams[i] == file) streams[i] = NULL;
  }
}

/* True when this call is the one to fault; records it. */
static int faultHere(const char* function, const char* path) {
  if (!armed) return 0;
  if (++calls != target) return 0;
  snprintf(faultedCall, sizeof faultedCall, "%s %s", function, path);
  return 1;
}

/* The C library's own function, looked up once. (POSIX lets dlsym's object
   pointer stand for a function.) */
#define REAL(name)                                              \
  (__extension__({                                              \
    static __typeof__(&name) real;                              \
    if (real == NULL) *(void**)&real = dlsym(RTLD_NEXT, #name); \
    real;                                                       \
  }))

EXPORT void kestrioFaultArm(long n, int error) {
  target = n;
  failError = error;
  calls = 0;
  faultedCall[0] = '\0';
  armed = 1;
}
EXPORT long kestrioFaultDisarm(void) {
  armed = 0;
  return calls;
}
EXPORT const char* kestrioFaultedCall(void) { return faultedCall; }
EXPORT void kestrioFaultRefuseKernelCopy(int refuse) { refuseKernelCopy = refuse; }

static FILE* openStream(FILE* (*real)(const char*, const char*), const char* path, const char* mode) {
  if (faultHere("fopen", path) && failError != 0) {
    errno = failError;
    return NULL;
  }
  FILE* file = real(path, mode);
  if (file != NULL) remember(file, path);
  return file;
}

EXPORT FILE* fopen(const char* path, const char* mode) { return openStream(REAL(fopen), path, mode); }
EXPORT FILE* fopen64(const char* path, const char* mode) { return openStream(REAL(fopen64), path, mode); }

EXPORT size_t fread(void* destination, size_t size, size_t count, FILE* file) {
  if (faultHere("fread", pathOf(file))) {
    if (failError == 0) return REAL(fread)(destination, size, count > 1 ? count / 2 : count, file);
    file->_flags |= _IO_ERR_SEEN;
    errno = failError;
    return 0;
  }
  return REAL(fread)(destination, size, count, file);
}

EXPORT size_t fwrite(const void* bytes, size_t size, size_t count, FILE* file) {
  if (faultHere("fwrite", pathOf(file))) {
    /* Half goes out, then the rest fails or is left for the caller. */
    const size_t put = REAL(fwrite)(bytes, size, count / 2, file);
    if (failError != 0) {
      file->_flags |= _IO_ERR_SEEN;
      errno = failError;
    }
    return put;
  }
  return REAL(fwrite)(bytes, size, count, file);
}

EXPORT int fflush(FILE* file) {
  if (file != NULL && faultHere("fflush", pathOf(file)) && failError != 0) {
    file->_flags |= _IO_ERR_SEEN;
    errno = failError;
    return EOF;
  }
  return REAL(fflush)(file);
}

EXPORT int fclose(FILE* file) {
  const int fault = faultHere("fclose", pathOf(file)) && failError != 0;
  forget(file);
  const int result = REAL(fclose)(file); /* the descriptor goes either way */
  if (fault) {
    errno = failError;
    return EOF;
  }
  return result;
}

static int seekStream(int (*real)(FILE*, off_t, int), FILE* file, off_t offset, int whence) {
  if (faultHere("fseeko", pathOf(file)) && failError != 0) {
    errno = failError;
    return -1;
  }
  return real(file, offset, whence);
}

EXPORT int fseeko(FILE* file, off_t offset, int whence) { return seekStream(REAL(fseeko), file, offset, whence); }
EXPORT int fseeko64(FILE* file, off_t offset, int whence) { return seekStream(REAL(fseeko64), file, offset, whence); }

EXPORT ssize_t copy_file_range(int from, loff_t* fromOffset, int to, loff_t* toOffset, size_t length,
                               unsigned int flags) {
  if (refuseKernelCopy) {
    errno = ENOSYS;
    return -1;
  }
  if (faultHere("copy_file_range", "-")) {
    if (failError != 0) {
      errno = failError;
      return -1;
    }
    length = length > 4096 ? 4096 : length;
  }
  return REAL(copy_file_range)(from, fromOffset, to, toOffset, length, flags);
}
