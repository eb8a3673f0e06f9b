/* The public header from a C host: it compiles as C, and the enum and the
   export are usable. A missing input gives the cannot-open result. */
#include "KESTRIOPPTEXTRACT.h"

int main(void) {
  const int32_t result = ExtractPPT(L"/nonexistent/kestrio-input.ppt", NULL);
  return result == EXTRACTPPT_CANNOT_OPEN_FILE ? 0 : 1;
}
