/*
 * Reads the version resource of Orvanta.dll back through the Windows API
 * (GetFileVersionInfo, VerQueryValue), as Explorer's Details tab and the VBA
 * module's diagnostics see it, and checks it against the project's version.
 *
 *   version_resource_test <Orvanta.dll> <major.minor.patch> <description>
 *
 * The file description names the bitness, which must be this program's own
 * (it can only load a DLL of its own bitness).
 */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Mismatches are counted here rather than ending the run, so one run reports every field that
   differs and main turns the count into the exit code. main first parses the expected version,
   then loads the whole resource into one buffer; if either step fails, it returns at once, since
   nothing could be compared. It then checks the binary version numbers and the string table
   separately, because the resource stores them independently and they can disagree. Exit code 2
   means bad arguments, 1 a failed check and 0 a full match. */
static int failures = 0;

static void Fail(const char* what, const char* actual, const char* expected) {
  fprintf(stderr, "FAIL %s: \"%s\", expected \"%s\"\n", what, actual ? actual : "(missing)", expected);
  ++failures;
}

/* Returns a pointer into info, not a copy, so the result is valid only until main frees that
   buffer. Only the 040904B0 table is searched: a string stored under another language or code page
   counts as missing and gives NULL, as does an empty entry of length 0. */
static const char* StringValue(void* info, const char* name) {
  char path[128];
  char* value = NULL;
  UINT length = 0;
  snprintf(path, sizeof path, "\\StringFileInfo\\040904B0\\%s", name);
  if (!VerQueryValueA(info, path, (void**)&value, &length) || length == 0) return NULL;
  return value;
}

static void ExpectString(void* info, const char* name, const char* expected) {
  const char* actual = StringValue(info, name);
  if (actual == NULL || strcmp(actual, expected) != 0) Fail(name, actual, expected);
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: %s <Orvanta.dll> <major.minor.patch> <description>\n", argv[0]);
    return 2;
  }
  const char* dll = argv[1];
  const char* version = argv[2];
  unsigned major = 0, minor = 0, patch = 0;
  /* Text after the third number is ignored here, but the string checks below compare the whole
     argument. */
  if (sscanf(version, "%u.%u.%u", &major, &minor, &patch) != 3) {
    fprintf(stderr, "not a version: %s\n", version);
    return 2;
  }

  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeA(dll, &handle);
  if (size == 0) {
    fprintf(stderr, "FAIL %s has no version resource (error %lu)\n", dll, (unsigned long)GetLastError());
    return 1;
  }
  void* info = malloc(size);
  if (info == NULL || !GetFileVersionInfoA(dll, 0, size, info)) {
    fprintf(stderr, "FAIL cannot read the version resource of %s (error %lu)\n", dll, (unsigned long)GetLastError());
    return 1;
  }

  VS_FIXEDFILEINFO* fixed = NULL;
  UINT fixedLength = 0;
  /* The length is tested before the signature so that a short block is never read as a full
     structure. */
  if (!VerQueryValueA(info, "\\", (void**)&fixed, &fixedLength) || fixedLength < sizeof *fixed ||
      fixed->dwSignature != VS_FFI_SIGNATURE) {
    fprintf(stderr, "FAIL %s: no fixed version information\n", dll);
    return 1;
  }
  char fileVersion[64], productVersion[64], expectedNumbers[64];
  snprintf(fileVersion, sizeof fileVersion, "%lu.%lu.%lu.%lu", (unsigned long)HIWORD(fixed->dwFileVersionMS),
           (unsigned long)LOWORD(fixed->dwFileVersionMS), (unsigned long)HIWORD(fixed->dwFileVersionLS),
           (unsigned long)LOWORD(fixed->dwFileVersionLS));
  snprintf(productVersion, sizeof productVersion, "%lu.%lu.%lu.%lu",
           (unsigned long)HIWORD(fixed->dwProductVersionMS), (unsigned long)LOWORD(fixed->dwProductVersionMS),
           (unsigned long)HIWORD(fixed->dwProductVersionLS), (unsigned long)LOWORD(fixed->dwProductVersionLS));
  /* The fourth part must be 0, as the argument carries only three. */
  snprintf(expectedNumbers, sizeof expectedNumbers, "%u.%u.%u.0", major, minor, patch);
  if (strcmp(fileVersion, expectedNumbers) != 0) Fail("FILEVERSION", fileVersion, expectedNumbers);
  if (strcmp(productVersion, expectedNumbers) != 0) Fail("PRODUCTVERSION", productVersion, expectedNumbers);
  if (fixed->dwFileType != VFT_DLL) Fail("FILETYPE", "not VFT_DLL", "VFT_DLL");

  char description[128];
  /* Pointer size gives this program's own bitness: 8 bytes yields "(64-bit)", 4 yields "(32-bit)". */
  snprintf(description, sizeof description, "%s (%u-bit)", argv[3], (unsigned)(sizeof(void*) * 8));
  ExpectString(info, "FileVersion", version);
  ExpectString(info, "ProductVersion", version);
  ExpectString(info, "ProductName", "Orvanta");
  ExpectString(info, "FileDescription", description);
  ExpectString(info, "OriginalFilename", "Orvanta.dll");
  ExpectString(info, "LegalCopyright", "Copyright (c) 2026 The Orvanta developers");
  ExpectString(info, "Comments", "Released under the MIT License");

  printf("%s: version %s, %s\n", dll, fileVersion, StringValue(info, "FileDescription"));
  free(info);
  return failures == 0 ? 0 : 1;
}
