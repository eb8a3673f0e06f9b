/* A host as a C program outside this project builds it: it includes the
   installed headers, links both libraries and calls each export once.
   host AVI LIST INPUT PREFIX (ASCII paths) */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include <KESTRIOAVI.h>
#include <KESTRIOPPTEXTRACT.h>

static wchar_t* widen(const char* text) {
  const size_t length = strlen(text);
  wchar_t* wide = malloc((length + 1) * sizeof *wide);
  if (wide == NULL) exit(3);
  for (size_t i = 0; i <= length; ++i) wide[i] = (unsigned char)text[i];
  return wide;
}

int main(int argc, char** argv) {
  if (argc != 5) {
    fputs("usage: host AVI LIST INPUT PREFIX\n", stderr);
    return 2;
  }
  wchar_t* avi = widen(argv[1]);
  wchar_t* list = widen(argv[2]);
  wchar_t* input = widen(argv[3]);
  wchar_t* prefix = widen(argv[4]);
  const int32_t converted = BMP2AVI(avi, list, 2500, 2);
  const int32_t extracted = ExtractPPT(input, prefix);
  printf("KESTRIO %s (avi %s, pptextract %s): BMP2AVI %d, ExtractPPT %d\n", KESTRIO_VERSION_STRING, KESTRIOAVI_VERSION,
         KESTRIOPPTEXTRACT_VERSION, (int)converted, (int)extracted);
  free(avi);
  free(list);
  free(input);
  free(prefix);
  return converted == KESTRIOAVI_SUCCESS && extracted == EXTRACTPPT_SUCCESS ? 0 : 1;
}
