// SPDX-License-Identifier: GPL-3.0-or-later
// Compiled with only juce_dsp and the modules it builds on in reach: the DSP must not
// need the plug-in shell (juce_audio_processors and the GUI modules behind it).
#include "dsp/BlockRamps.h"
#include "dsp/FastMath.h"
#include "dsp/HalfBandDesigns.h"
#include "dsp/Inflator.h"
#include "dsp/Lanes.h"
#include "dsp/LinkwitzRiley.h"
#include "dsp/Oversampler.h"
#include "dsp/PortableMath.h"
#include "dsp/Processor.h"
