/* Reads the VERSIONINFO resource of a DLL or program as Windows' Explorer
   does and fails unless it names the product, the file and the version.
   version_resource FILE NAME VERSION (e.g. KESTRIOAVI.dll KESTRIOAVI.dll 1.0.0) */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

static const wchar_t* stringValue(void* block, const wchar_t* name) {
  wchar_t query[128];
  swprintf(query, sizeof query / sizeof query[0], L"\\StringFileInfo\\040904B0\\%ls", name);
  wchar_t* value = NULL;
  UINT length = 0;
  if (!VerQueryValueW(block, query, (void**)&value, &length) || length == 0) return L"";
  return value;
}

static int expectEqual(const wchar_t* what, const wchar_t* found, const wchar_t* expected) {
  if (wcscmp(found, expected) == 0) return 0;
  fwprintf(stderr, L"%ls is \"%ls\", expected \"%ls\"\n", what, found, expected);
  return 1;
}

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    fputs("usage: version_resource FILE NAME VERSION\n", stderr);
    return 2;
  }
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(argv[1], &ignored);
  void* block = size ? malloc(size) : NULL;
  if (block == NULL || !GetFileVersionInfoW(argv[1], 0, size, block)) {
    fwprintf(stderr, L"%ls has no version resource\n", argv[1]);
    return 1;
  }
  VS_FIXEDFILEINFO* fixed = NULL;
  UINT fixedLength = 0;
  int failures = 0;
  if (!VerQueryValueW(block, L"\\", (void**)&fixed, &fixedLength) || fixed->dwSignature != 0xFEEF04BD) {
    fwprintf(stderr, L"%ls has no fixed file information\n", argv[1]);
    failures++;
  } else {
    wchar_t numbers[64];
    swprintf(numbers, 64, L"%u.%u.%u", (unsigned)HIWORD(fixed->dwFileVersionMS),
             (unsigned)LOWORD(fixed->dwFileVersionMS), (unsigned)HIWORD(fixed->dwFileVersionLS));
    failures += expectEqual(L"the fixed file version", numbers, argv[3]);
  }
  failures += expectEqual(L"ProductName", stringValue(block, L"ProductName"), L"KESTRIO");
  failures += expectEqual(L"FileVersion", stringValue(block, L"FileVersion"), argv[3]);
  failures += expectEqual(L"ProductVersion", stringValue(block, L"ProductVersion"), argv[3]);
  failures += expectEqual(L"OriginalFilename", stringValue(block, L"OriginalFilename"), argv[2]);
  if (stringValue(block, L"FileDescription")[0] == L'\0') {
    fwprintf(stderr, L"%ls has no FileDescription\n", argv[1]);
    failures++;
  }
  free(block);
  if (failures == 0) wprintf(L"%ls: KESTRIO %ls\n", argv[2], argv[3]);
  return failures == 0 ? 0 : 1;
}
