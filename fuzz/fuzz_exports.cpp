// libFuzzer target: decodes its input into a sequence of calls of any export
// (see call_decoding.h and input_encoding.h for the layout) and checks the
// contract of each call (call_checks.h).
#include <cstdio>
#include <cstdlib>

#include "call_checks.h"
#include "call_decoding.h"
#include "export_table.h"
#include "input_encoding.h"

namespace {

// Calls per input: enough to mix exports, few enough to keep inputs fast.
constexpr int kMaxCallsPerInput = 8;

// Kept from input to input, so that decoding allocates nothing.
orvanta_fuzz::DecodedCall decoded;

// ORVANTA_FUZZ_TRACE=1 prints every call's export and result, to see what a
// corpus reaches (orvanta_fuzz -runs=0 <corpus>).
bool trace = false;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const auto errors = orvanta_fuzz::CheckTable();
  for (const auto& error : errors) std::fprintf(stderr, "export table: %s\n", error.c_str());
  if (!errors.empty()) std::abort();
  const char* traceSetting = std::getenv("ORVANTA_FUZZ_TRACE");
  trace = traceSetting != nullptr && traceSetting[0] == '1';
  orvanta_fuzz::ReserveForLargestCall(decoded);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orvanta_fuzz::ByteReader reader(data, size);
  for (int call = 0; call < kMaxCallsPerInput && !reader.AtEnd(); ++call) {
    if (!orvanta_fuzz::DecodeCall(reader, decoded)) continue;
    const std::int32_t result = orvanta_fuzz::RunAndCheck(decoded);
    if (trace) std::fprintf(stderr, "%s -> %d\n", decoded.entry->name, result);
  }
  return 0;
}
