// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/Lanes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// The vector kernels are compiled twice, for AVX2 and for plain x86-64 (SSE2), and the
// loader picks one through GCC's function multiversioning (Lanes.h). A probe made the same
// way says which one that is: the SSE2 run under qemu (label sse2) expects the default one
// (TORKA_EXPECTED_CLONE=default), a native run the one the processor can run.
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && defined(__linux__) && ! defined(HOA_DSP_PORTABLE_LANES)
namespace torka::test
{
__attribute__ ((target ("default"))) std::string pickedClone() { return "default"; }
__attribute__ ((target ("avx2"))) std::string pickedClone() { return "avx2"; }
} // namespace torka::test

TEST (VectorClones, TheLoaderPicksTheCloneTheProcessorRuns)
{
    const auto* expected = std::getenv ("TORKA_EXPECTED_CLONE");
    const std::string wanted = expected != nullptr ? expected : (__builtin_cpu_supports ("avx2") ? "avx2" : "default");
    EXPECT_EQ (torka::test::pickedClone(), wanted);
}
#endif
