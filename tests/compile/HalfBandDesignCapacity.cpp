// SPDX-License-Identifier: GPL-3.0-or-later
// The oversampler's kernels hold at most HalfBandDesign::maximumSections allpass sections
// per filter: a design of that many compiles, one with a section more must not (the
// build of this file with ONE_SECTION_TOO_MANY is expected to fail).
#include "dsp/HalfBandDesigns.h"

#ifdef ONE_SECTION_TOO_MANY
constexpr hoa::dsp::HalfBandDesign design { 0.1f, -90.0f, { 0.1f, 0.3f, 0.5f, 0.7f, 0.9f }, { 0.2f, 0.4f, 0.6f, 0.8f } };
#else
constexpr hoa::dsp::HalfBandDesign design { 0.1f, -90.0f, { 0.1f, 0.3f, 0.5f, 0.7f }, { 0.2f, 0.4f, 0.6f, 0.8f } };
#endif

float lastCoefficient() { return design.coefficients.back(); }
