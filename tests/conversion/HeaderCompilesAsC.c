/* The public header must compile as C, with the signature that a host that
   loads the library by name declares. */
#include "KESTRIOAVI.h"

typedef int32_t (*Bmp2AviFunction)(const wchar_t*, const wchar_t*, int32_t, int32_t);

_Static_assert(_Generic(&BMP2AVI, Bmp2AviFunction : 1, default : 0), "BMP2AVI keeps its documented signature");

int kestrioAviHeaderIsC(void) {
  const BMP2AVIResult written = KESTRIOAVI_SUCCESS;
  return written == 999 && KESTRIOAVI_TOO_LARGE == 1;
}
