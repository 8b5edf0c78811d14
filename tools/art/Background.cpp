// SPDX-License-Identifier: GPL-3.0-or-later
#include "Art.h"

namespace art
{
using juce::ColourGradient;
using juce::PathStrokeType;

namespace
{
void strokeLine (Graphics& g, Point<float> a, Point<float> b, float width)
{
    // The rounded caps reach half the width past both ends, so a line comes out longer than the
    // distance from a to b by its width.
    Path p;
    p.startNewSubPath (a);
    p.lineTo (b);
    g.strokePath (p, PathStrokeType (width, PathStrokeType::curved, PathStrokeType::rounded));
}

// Recessed rounded area: dark fill, shadow along the top edge, faint light lip below.
void recess (Graphics& g, Rectangle<float> r, float corner, Colour fill)
{
    // The lip goes down first and the fill covers most of it. Grown by 1.5 and moved down by 2, it
    // shows 3.5 units below the area, while its top edge falls 0.5 inside and disappears under the
    // fill.
    g.setColour (juce::Colours::white.withAlpha (0.05f));
    g.fillRoundedRectangle (r.translated (0.0f, 2.0f).expanded (1.5f), corner + 1.5f);
    g.setColour (fill);
    g.fillRoundedRectangle (r, corner);
    g.saveState();
    g.reduceClipRegion (r.toNearestInt());
    // The shadow fades out over 18 units, or over 40% of the height for areas lower than 45. Past
    // that point the gradient stays transparent, so filling the whole shape again darkens only its
    // top. The clip is undone by restoreState().
    g.setGradientFill (ColourGradient (juce::Colours::black.withAlpha (0.55f), 0.0f, r.getY(),
                                       juce::Colours::transparentBlack, 0.0f, r.getY() + juce::jmin (18.0f, r.getHeight() * 0.4f), false));
    g.fillRoundedRectangle (r, corner);
    g.restoreState();
    g.setColour (juce::Colours::black.withAlpha (0.8f));
    g.drawRoundedRectangle (r, corner, 2.0f);
}

void panel (Graphics& g, Rectangle<float> r)
{
    // Grown by 4 and moved down by 6, the shadow shows 10 units below the panel and is hidden by
    // it at the top, so it has to be drawn first.
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.fillRoundedRectangle (r.translated (0.0f, 6.0f).expanded (4.0f), 30.0f);
    g.setGradientFill (ColourGradient (Colour (0xff25211d), 0.0f, r.getY(), Colour (0xff171412), 0.0f, r.getBottom(), false));
    g.fillRoundedRectangle (r, 26.0f);
    g.setColour (juce::Colours::white.withAlpha (0.06f));
    // Inset by 2 with a corner of 24 instead of 26, so the highlight runs parallel to the panel's
    // edge.
    g.drawRoundedRectangle (r.reduced (2.0f), 24.0f, 2.0f);
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.drawRoundedRectangle (r, 26.0f, 2.5f);
}

void knobWell (Graphics& g, const ControlArt& art, bool hero)
{
    const auto c = art.grid.getCentre();
    const auto geo = knobGeometry (hero);
    // The frames' knob radius, taken back to the grid (frames are stretched a hair unevenly).
    const float Rf = juce::jmin (art.frameW, art.frameH) * 0.5f - 1.0f;
    // sx() is frame pixels per grid unit, so dividing by it turns a frame length into a grid
    // length. R serves for line widths and small offsets, and ell() for shapes that must line up
    // with the frames.
    const float R = Rf / art.sx();
    // Takes a fraction k of the knob radius and gives its bounds on the grid. The two axes are
    // scaled separately, so a circle in a frame may become a slight ellipse here and still match
    // once the editor stretches both.
    auto ell = [&] (float k, Point<float> at)
    {
        const float rx = Rf * k / art.sx(), ry = Rf * k / art.sy();
        return Rectangle<float> (at.x - rx, at.y - ry, 2.0f * rx, 2.0f * ry);
    };

    g.setColour (juce::Colours::black.withAlpha (0.22f));
    // The discs overlap, which makes a stepped soft edge: the outer ring gets one layer of 22%
    // black, the next two layers for about 39%, and the middle three for about 53%.
    for (float f : { 1.06f, 1.03f, 1.0f })
        g.fillEllipse (ell (f, c.translated (0.0f, R * 0.02f)));
    g.setGradientFill (ColourGradient (Colour (0xff0a0908), c.x, c.y - R, Colour (0xff1b1815), c.x, c.y + R, false));
    g.fillEllipse (ell (0.985f, c));
    g.setColour (juce::Colours::white.withAlpha (0.06f));
    g.drawEllipse (ell (0.99f, c), 2.0f);

    // The unlit groove of the value ring; the frames light it up.
    {
        const auto box = ell (geo.ring, c);
        Path groove;
        // Angles run clockwise from 12 o'clock, so the arc from -135 to +135 degrees leaves a
        // quarter turn open at the bottom. The radii come from ell(), to sit under the lit ring.
        groove.addCentredArc (c.x, c.y, box.getWidth() * 0.5f, box.getHeight() * 0.5f, 0.0f, knobStartAngle, knobEndAngle, true);
        g.setColour (palette::unlit);
        g.strokePath (groove, PathStrokeType (R * geo.ringWidth, PathStrokeType::curved, PathStrokeType::rounded));
        g.setColour (juce::Colours::black.withAlpha (0.3f));
        // A second stroke at 40% of the width darkens the middle, which makes the groove look
        // hollow.
        g.strokePath (groove, PathStrokeType (R * geo.ringWidth * 0.4f, PathStrokeType::curved, PathStrokeType::rounded));
    }

    // Shadow and knurled skirt: they never move, so they cost nothing here, while in the
    // strips every extra edge is paid 128 times. The frames draw the face on top.
    g.setColour (juce::Colours::black.withAlpha (0.16f));
    // Four overlapping discs build up to about 50% black near the skirt and thin out outwards. The
    // shift down puts more of the shadow below the knob than above it.
    for (float spread : { 0.075f, 0.055f, 0.035f, 0.018f })
        g.fillEllipse (ell (geo.body + spread, c.translated (0.0f, R * 0.035f)));

    const auto skirt = ell (geo.body, c);
    const Colour top = hero ? Colour (0xffd2945c) : Colour (0xff7a7066);
    const Colour low = hero ? Colour (0xff2a170c) : Colour (0xff141211);
    g.setGradientFill (ColourGradient (top, c.x, skirt.getY(), low, c.x, skirt.getBottom(), false));
    g.fillEllipse (skirt);

    const int ridges = hero ? 72 : 40;
    // 72 ridges stand 5 degrees apart and 40 stand 9 degrees apart. Angle 0 points up, hence sine
    // for x and minus cosine for y, as y grows downwards. Each ridge runs from 88% to 99.5% of the
    // skirt's radius, separately per axis so that it follows the ellipse.
    for (int i = 0; i < ridges; ++i)
    {
        const float a = juce::MathConstants<float>::twoPi * (float) i / (float) ridges;
        const auto p0 = Point<float> (c.x + std::sin (a) * skirt.getWidth() * 0.5f * 0.88f, c.y - std::cos (a) * skirt.getHeight() * 0.5f * 0.88f);
        const auto p1 = Point<float> (c.x + std::sin (a) * skirt.getWidth() * 0.5f * 0.995f, c.y - std::cos (a) * skirt.getHeight() * 0.5f * 0.995f);
        g.setColour (juce::Colours::black.withAlpha (0.35f));
        strokeLine (g, p0, p1, R * (hero ? 0.012f : 0.018f));
    }
    g.setColour (juce::Colours::white.withAlpha (hero ? 0.25f : 0.14f));
    {
        Path rim;
        // The highlight covers 1.2 radians, about 69 degrees, to either side of the top, as if lit
        // from above.
        rim.addCentredArc (c.x, c.y, skirt.getWidth() * 0.5f - 2.0f, skirt.getHeight() * 0.5f - 2.0f, 0.0f, -1.2f, 1.2f, true);
        g.strokePath (rim, PathStrokeType (2.5f, PathStrokeType::curved, PathStrokeType::rounded));
    }
    g.setColour (juce::Colours::black.withAlpha (0.75f));
    g.drawEllipse (skirt, 2.5f);
    // Dark lip just outside the face the frames draw.
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    // The face ends at 0.74 x 0.84, or about 0.622 of the knob radius. The factor 1.035 takes the
    // lip to about 0.643, so a thin dark ring stays visible around the face.
    g.fillEllipse (ell (geo.body * geo.face * 1.035f, c));

    // Scale: eleven ticks, the ends and the middle longer and warmer.
    const float r0 = R * (hero ? 1.035f : 1.05f);
    // Uses the same knobAngle() as the frames, so tick i marks the value i / 10. The ticks are 27
    // degrees apart and i = 5 points straight up. Their lengths are in grid units and do not grow
    // with the knob.
    for (int i = 0; i <= 10; ++i)
    {
        const float a = knobAngle ((float) i / 10.0f);
        const bool major = i == 0 || i == 5 || i == 10;
        g.setColour (major ? palette::copper.withAlpha (0.9f) : palette::dim.withAlpha (0.75f));
        strokeLine (g, polar (c, r0, a), polar (c, r0 + (major ? 16.0f : 10.0f), a), major ? 5.0f : 4.0f);
    }
}

void knobLabel (Graphics& g, const Fonts& f, const ControlArt& art, const char* text, float baseline)
{
    // The dark copy, 3 units lower, has to come before the light one to read as a shadow.
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    fillText (g, f.monoHeavy, text, 30.0f, 0.42f, art.grid.getCentreX(), baseline + 3.0f, Align::centre);
    g.setColour (palette::label);
    fillText (g, f.monoHeavy, text, 30.0f, 0.42f, art.grid.getCentreX(), baseline, Align::centre);
}

float dbToY (float db, Rectangle<float> r, float minDb, float maxDb)
{
    // Linear in dB, with minDb at the bottom and no clamping, so the two limits must differ and
    // callers stay within them. On the fader track from 300 to 1225, 0 dB is (0 + 30) / 50 = 0.6
    // of the way up, at y = 670.
    return r.getBottom() - (db - minDb) / (maxDb - minDb) * r.getHeight();
}

void meterAndFader (Graphics& g, const Fonts& f, Rectangle<float> meter, const layout::FaderTrack& t, const char* name)
{
    using namespace layout;
    const bool right = t.scaleOnRight;   // true: meter on the left, fader scale on the right
    const float out = right ? -1.0f : 1.0f;

    // Meter slot: ticks on the fader side, numbers on the outer side.
    const auto meterSlot = meter.expanded (5.0f, 6.0f);
    recess (g, meterSlot, 6.0f, palette::slot);
    for (int db = 0; db >= -60; db -= 6)
    {
        const float y = dbToY ((float) db, meter, -meterRangeDb, 0.0f);
        // The remainder works for negative numbers here: -12 % 12 is 0, so it gets a number, while
        // -6 % 12 is -6 and gets only a short tick.
        const bool labelled = db % 12 == 0;
        const float x0 = right ? meterSlot.getRight() + 4.0f : meterSlot.getX() - 4.0f;
        const float len = labelled ? 12.0f : 7.0f;
        g.setColour (labelled ? palette::dim : palette::dim.withAlpha (0.55f));
        // A rectangle grows to the right from its x, so a tick on the left side has to start len
        // further left. Taking 1.5 off y centres the 3 unit bar on its level.
        g.fillRect (Rectangle<float> (right ? x0 : x0 - len, y - 1.5f, len, 3.0f));
        if (labelled)
            fillText (g, f.monoBold, juce::String (db), 19.0f, 0.0f,
                      right ? meterSlot.getX() - 8.0f : meterSlot.getRight() + 8.0f, y + 9.5f,
                      right ? Align::right : Align::left);
    }

    // Fader slot with ticks either side (the cap slides over them) and numbers beyond the cap.
    const auto slot = Rectangle<float>::leftTopRightBottom (t.x - 9.0f, t.top - 14.0f, t.x + 9.0f, t.bottom + 14.0f);
    recess (g, slot, 8.0f, palette::slot);
    // Has no width on purpose: dbToY() uses only the bottom and the height. The slot drawn above
    // is 14 units longer at each end, so the end values do not touch its rounded ends.
    const auto travel = Rectangle<float>::leftTopRightBottom (t.x, t.top, t.x, t.bottom);
    for (int db = (int) faderMinDb; db <= (int) faderMaxDb; db += 5)
    {
        const float y = dbToY ((float) db, travel, faderMinDb, faderMaxDb);
        const bool labelled = db % 10 == 0;
        const float len = labelled ? 22.0f : 13.0f;
        g.setColour (db == 0 ? palette::copper : palette::dim.withAlpha (labelled ? 0.9f : 0.5f));
        // Ticks start 16 units from the track's centre, 7 clear of the slot, and the long ones end
        // at 38. That is inside the cap's half width of 52, so the cap hides them as it passes.
        g.fillRect (Rectangle<float> (t.x + 16.0f, y - 1.5f, len, 3.0f));
        g.fillRect (Rectangle<float> (t.x - 16.0f - len, y - 1.5f, len, 3.0f));
        if (labelled)
        {
            const auto text = db > 0 ? "+" + juce::String (db) : juce::String (db);
            // The number starts 52 + 12 = 64 units from the track, on the side away from the
            // meter: at x = 264 for the input and 1784 for the output. Adding half the text's cap
            // height centres it on the tick.
            fillText (g, f.monoBold, text, 21.0f, 0.0f, t.x - out * (capW * 0.5f + 12.0f), y + 10.5f,
                      right ? Align::left : Align::right);
        }
    }

    // Name under the pair.
    const float cx = (meter.getCentreX() + t.x) * 0.5f;
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    fillText (g, f.monoHeavy, name, 30.0f, 0.42f, cx, 1303.0f, Align::centre);
    g.setColour (palette::label);
    fillText (g, f.monoHeavy, name, 30.0f, 0.42f, cx, 1300.0f, Align::centre);
}

void chevron (Graphics& g, Point<float> c, float size, bool pointsRight)
{
    // d mirrors the x offsets, so one set of points serves both directions. The size is half the
    // height: 13 gives a chevron 26 units tall and 11.7 wide.
    const float d = pointsRight ? 1.0f : -1.0f;
    Path p;
    p.startNewSubPath (c.x - d * size * 0.45f, c.y - size);
    p.lineTo (c.x + d * size * 0.45f, c.y);
    p.lineTo (c.x - d * size * 0.45f, c.y + size);
    g.strokePath (p, PathStrokeType (5.0f, PathStrokeType::curved, PathStrokeType::rounded));
}

void presetDisplay (Graphics& g)
{
    using namespace layout;
    const auto r = presetBar;
    recess (g, r, 14.0f, Colour (0xff080706));

    // Faint warm bloom behind the name, as if the display were lit.
    g.setGradientFill (ColourGradient (palette::amber.withAlpha (0.07f), r.getCentreX(), r.getCentreY(),
                                       palette::amber.withAlpha (0.0f), r.getCentreX() + r.getWidth() * 0.32f, r.getCentreY(), true));
    // The gradient is radial and reaches zero at 32% of the bar's width from its centre, so the
    // ends of this fill add no colour. It fades to amber at zero alpha, which keeps the hue even
    // on the way out.
    g.fillRoundedRectangle (r.reduced (6.0f), 10.0f);
    g.setColour (palette::copper.withAlpha (0.35f));
    g.drawRoundedRectangle (r.expanded (3.0f), 16.0f, 1.5f);

    // Step zones: previous on the left, next on the right.
    const float step = r.getWidth() * presetStepFraction;
    g.setColour (juce::Colours::white.withAlpha (0.07f));
    // The left divider starts where its zone ends and the right one stops where its zone begins,
    // so both lie inside the combo box's share of the bar.
    g.fillRect (Rectangle<float> (r.getX() + step, r.getY() + 16.0f, 2.0f, r.getHeight() - 32.0f));
    g.fillRect (Rectangle<float> (r.getRight() - step - 2.0f, r.getY() + 16.0f, 2.0f, r.getHeight() - 32.0f));
    g.setColour (palette::dim);
    chevron (g, { r.getX() + step * 0.5f, r.getCentreY() }, 13.0f, false);
    chevron (g, { r.getRight() - step * 0.5f, r.getCentreY() }, 13.0f, true);

    // Light key under the combo's black arrow.
    const auto key = Rectangle<float>::leftTopRightBottom (presetArrowZone.getX() + 1.0f, r.getY() + 12.0f,
                                                           presetArrowZone.getRight() - 1.0f, r.getBottom() - 12.0f);
    // The key's width comes from presetArrowZone but its height from the bar, 12 units in from the
    // top and bottom. Changing the combo's arrow position means changing that zone in Art.h.
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.fillRoundedRectangle (key.translated (0.0f, 2.0f), 9.0f);
    g.setGradientFill (ColourGradient (Colour (0xffe9b77c), 0.0f, key.getY(), Colour (0xffb9773f), 0.0f, key.getBottom(), false));
    g.fillRoundedRectangle (key, 9.0f);
    g.setColour (juce::Colours::white.withAlpha (0.35f));
    g.fillRoundedRectangle (key.reduced (6.0f, 0.0f).withHeight (2.0f).translated (0.0f, 2.0f), 1.0f);
}

void buttonSeat (Graphics& g, Rectangle<float> r, float corner)
{
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    // The corner grows by the same 4 units as the rectangle, which keeps the seat's edge parallel
    // to the button's.
    g.fillRoundedRectangle (r.expanded (4.0f), corner + 4.0f);
    g.setColour (juce::Colours::white.withAlpha (0.04f));
    g.drawRoundedRectangle (r.expanded (4.0f), corner + 4.0f, 1.5f);
}
}

//==============================================================================
Image drawBackground (const Fonts& f)
{
    using namespace layout;
    // An image without alpha, held in plain memory by JUCE's software type, so drawing does not go
    // through the platform's own image type.
    Image img (Image::RGB, gridW, gridH, true, juce::SoftwareImageType());
    Graphics g (img);
    const auto all = Rectangle<float> (0.0f, 0.0f, (float) gridW, (float) gridH);

    g.setGradientFill (ColourGradient (palette::panelTop, 0.0f, 0.0f, palette::panelLow, 0.0f, (float) gridH, false));
    g.fillAll();

    // Fine horizontal brushing; fixed seed so every run writes the same bytes.
    juce::Random random (0x70124a);
    // One random number is drawn per brushed row, so changing the row step or the start alters the
    // shade of later rows as well. The opacity stays between 0.6% and 1.6%.
    for (int y = (int) headerBottom; y < gridH; y += 2)
    {
        g.setColour (juce::Colours::white.withAlpha (0.006f + 0.01f * random.nextFloat()));
        g.fillRect (0, y, gridW, 1);
    }

    // Warm light from behind the centre knob.
    const auto ic = ignite.grid.getCentre();
    g.setGradientFill (ColourGradient (palette::orange.withAlpha (0.10f), ic.x, ic.y, palette::orange.withAlpha (0.0f), ic.x + 560.0f, ic.y, true));
    // Covers the whole image, but the glow is zero beyond 560 units from the knob. It has to come
    // before the header, which paints over whatever reaches that far.
    g.fillRect (all);

    // Header strip.
    const auto header = all.withHeight (headerBottom);
    g.setGradientFill (ColourGradient (Colour (0xff0b0a09), 0.0f, 0.0f, Colour (0xff151210), 0.0f, headerBottom, false));
    g.fillRect (header);
    g.setColour (juce::Colours::black);
    g.fillRect (0.0f, headerBottom, (float) gridW, 3.0f);
    g.setColour (palette::copper.withAlpha (0.45f));
    g.fillRect (0.0f, headerBottom + 3.0f, (float) gridW, 2.0f);

    // Knob sections.
    panel (g, { 330.0f, 190.0f, 372.0f, 1060.0f });
    // The panels span 330 to 702 and 1346 to 1718, mirrored about x = 1024 like the fader tracks
    // at 200 and 1848. They are opaque, so the knob wells must follow them.
    panel (g, { 1346.0f, 190.0f, 372.0f, 1060.0f });

    knobWell (g, heat, false);
    knobWell (g, weight, false);
    knobWell (g, punch, false);
    knobWell (g, air, false);
    knobWell (g, ignite, true);

    // The baselines are fixed numbers while x follows the knob's rectangle, so moving a knob row
    // in EditorLayout.h also needs new values here.
    knobLabel (g, f, heat,   "HEAT",   583.0f);
    knobLabel (g, f, punch,  "PUNCH",  583.0f);
    knobLabel (g, f, weight, "WEIGHT", 1183.0f);
    knobLabel (g, f, air,    "AIR",    1183.0f);

    // The hero label, bigger and lit.
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    fillText (g, f.monoHeavy, "IGNITE", 40.0f, 0.5f, ic.x, 1073.0f, Align::centre);
    g.setColour (palette::amber);
    fillText (g, f.monoHeavy, "IGNITE", 40.0f, 0.5f, ic.x, 1069.0f, Align::centre);

    meterAndFader (g, f, inputMeter, inputTrack, "INPUT");
    meterAndFader (g, f, outputMeter, outputTrack, "OUTPUT");

    // Wordmark above the centre knob.
    {
        // The outline is built once and used for the shadow, for the fill and for its bounds,
        // which fit the metal gradient to the height of the letters.
        const auto mark = textPath (f.monoHeavy, "TORKA", 104.0f, 0.3f, ic.x, 314.0f, Align::centre);
        g.setColour (juce::Colours::black.withAlpha (0.65f));
        g.fillPath (mark, juce::AffineTransform::translation (0.0f, 6.0f));
        const auto b = mark.getBounds();
        ColourGradient metal (palette::amberHot, 0.0f, b.getY(), palette::copper, 0.0f, b.getBottom(), false);
        metal.addColour (0.5, palette::amber);
        g.setGradientFill (metal);
        g.fillPath (mark);

        g.setColour (palette::dim);
        fillText (g, f.monoBold, "CHARACTER  PROCESSOR", 20.0f, 0.55f, ic.x, 378.0f, Align::centre);
        g.setColour (palette::copper.withAlpha (0.6f));
        // The rule lies between the wordmark's base at 314 and the top of the small text at 378 -
        // 20 = 358, ending 4 units above the latter.
        g.fillRect (Rectangle<float> (ic.x - 300.0f, 352.0f, 600.0f, 2.0f));
    }

    // Maker's mark at the left of the header.
    {
        g.setColour (palette::copper);
        fillText (g, f.monoHeavy, "HOLLOWOAK", 24.0f, 0.3f, 44.0f, 86.0f, Align::left);
        // Measures the word just drawn, so the second word follows it 14 units on whatever the
        // font's widths are. The arguments must stay the same as in the call above.
        const float w = textPath (f.monoHeavy, "HOLLOWOAK", 24.0f, 0.3f, 44.0f, 86.0f, Align::left).getBounds().getRight();
        g.setColour (palette::dim);
        fillText (g, f.monoLight, "AUDIO", 24.0f, 0.3f, w + 14.0f, 86.0f, Align::left);
    }

    // Reduced by 3 here and grown by 4 in buttonSeat(), each seat reaches 1 unit beyond its
    // button.
    for (auto r : { backButton, saveButton, loadButton, deleteButton })
        buttonSeat (g, r.reduced (3.0f), 16.0f);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.fillEllipse (bypassButton.expanded (6.0f));

    presetDisplay (g);

    g.setColour (palette::label);
    // The text ends 26 units left of the button. Half its cap height of 28 is added to the
    // button's centre to centre it vertically.
    fillText (g, f.monoHeavy, "BYPASS", 28.0f, 0.38f, bypassButton.getX() - 26.0f, bypassButton.getCentreY() + 14.0f, Align::right);

    return img;
}
}
