// Runs a decoded call and checks what every export promises:
//  - the result is 0 or 1, and 0 whenever a pointer is null, the count is
//    below 1 or a time step (ParamSpec::positive) is not finite and positive;
//  - input arrays are only read;
//  - after 0 every output element is bit-for-bit as before the call;
//  - after 1 every output element was written: the call runs twice, with two
//    different sentinel patterns in the outputs, and each element must come
//    out the same both times (which also shows that the same call gives the
//    same bits); accesses past any buffer are caught by AddressSanitizer,
//    since every buffer is heap memory poisoned beyond its elements;
//  - an output that shares memory with an input (the same array or an
//    overlapping one) gives the result and the bits of separate arrays, and
//    leaves the input elements outside the output as they were;
//  - a flag output holds 0 or 1;
//  - the export's output rule: unit quaternions (finite, norm within 1e-12 of
//    1), or yaw, pitch, roll finite and within [-pi, pi], [-pi/2, pi/2],
//    [-pi, pi].
// A violation prints the call and aborts, which libFuzzer reports as a crash;
// a handler set with SetViolationHandler gets the message first and may throw
// instead (the contract tests do).
#pragma once

#include <string>

#include "call_decoding.h"

namespace orvanta_fuzz {

using ViolationHandler = void (*)(const std::string& message);
void SetViolationHandler(ViolationHandler handler);

// Returns the call's result.
std::int32_t RunAndCheck(const DecodedCall& call);

}  // namespace orvanta_fuzz
