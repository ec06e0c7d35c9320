#pragma once

#include <cstddef>
#include <cstdint>

/** What every fuzz target defines: libFuzzer, and the replay program of the normal build, call
    it once per input. Returns 0. */
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);
