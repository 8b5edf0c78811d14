// SPDX-License-Identifier: GPL-3.0-or-later
// torka-frames: cuts each film strip of resources/ into its frames at build time and
// writes them, each frame its own PNG, as a C++ source file the plug-in embeds. The
// editor then decodes only the frames it shows instead of whole strips.
//
//   torka-frames OUTPUT.cpp FRAMES STRIP.png... [FRAMES STRIP.png...] [--icons ICON.png...]
//
// A count applies to the strips after it; a picture of one frame passes through whole
// (the background already averaged down to the window's sizes). The icons (the buttons'
// and the meters' small pictures) are written as their pixels, so that the editor makes
// them without decoding anything on the host's UI thread while its window opens.
//
// Pixels pass through unchanged: each strip is read as JUCE reads a PNG (8 bits per
// channel, expanded to RGBA) and each frame is written back losslessly, so a frame
// decodes to exactly the pixels of its slice of the strip.

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace
{
struct Rgba
{
    unsigned width = 0, height = 0;
    bool alpha = false; // as JUCE decides: an alpha channel or a transparent colour
    std::vector<unsigned char> pixels; // RGBA rows, top to bottom
};

[[noreturn]] void fail (const std::string& message)
{
    std::fprintf (stderr, "torka-frames: %s\n", message.c_str());
    std::exit (1);
}

// The transforms JUCE's PNG reader asks of libpng.
Rgba readPng (const std::string& path)
{
    FILE* file = std::fopen (path.c_str(), "rb");
    if (file == nullptr)
        fail ("cannot open " + path);

    auto* png = png_create_read_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    auto* info = png_create_info_struct (png);
    if (png == nullptr || info == nullptr || setjmp (png_jmpbuf (png)))
        fail ("cannot decode " + path);

    png_init_io (png, file);
    png_read_info (png, info);

    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colourType = 0, interlace = 0;
    png_get_IHDR (png, info, &width, &height, &bitDepth, &colourType, &interlace, nullptr, nullptr);

    if (bitDepth == 16)
        png_set_strip_16 (png);
    if (colourType == PNG_COLOR_TYPE_PALETTE || bitDepth < 8)
        png_set_expand (png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb (png);
    png_bytep transAlpha = nullptr;
    png_color_16p transColour = nullptr;
    int numTrans = 0;
    png_get_tRNS (png, info, &transAlpha, &numTrans, &transColour);
    if (png_get_valid (png, info, PNG_INFO_tRNS))
        png_set_expand (png);
    png_set_add_alpha (png, 0xff, PNG_FILLER_AFTER);

    Rgba image;
    image.width = width;
    image.height = height;
    image.alpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || numTrans != 0;
    image.pixels.resize ((size_t) width * height * 4);
    std::vector<png_bytep> rows (height);
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = image.pixels.data() + (size_t) y * width * 4;

    png_read_image (png, rows.data());
    png_read_end (png, info);
    png_destroy_read_struct (&png, &info, nullptr);
    std::fclose (file);
    return image;
}

// Written for the editor's decoder to read fast: a picture with no transparent pixel
// as RGB (a quarter less to inflate, nothing to premultiply), every row through the
// "sub" filter, which unfilters in one cheap pass (the adaptive choice picks Paeth on
// many rows, the slowest to undo), at the best compression. The background at scale 1
// decodes in about half the time it took as adaptive RGBA and at scale 2 in a quarter,
// for 5 % more bytes of frames in all.
std::vector<unsigned char> writePng (const unsigned char* rgba, unsigned width, unsigned height)
{
    bool opaque = true;
    for (size_t i = 3; i < (size_t) width * height * 4 && opaque; i += 4)
        opaque = rgba[i] == 0xff;

    std::vector<unsigned char> bytes;
    auto* png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    auto* info = png_create_info_struct (png);
    if (png == nullptr || info == nullptr || setjmp (png_jmpbuf (png)))
        fail ("cannot encode a frame");

    png_set_write_fn (
        png, &bytes,
        [] (png_structp p, png_bytep data, png_size_t n)
        {
            auto& out = *static_cast<std::vector<unsigned char>*> (png_get_io_ptr (p));
            out.insert (out.end(), data, data + n);
        },
        nullptr);
    png_set_IHDR (png, info, width, height, 8, opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                  PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter (png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_compression_level (png, 9);
    png_write_info (png, info);
    if (opaque)
        png_set_filler (png, 0, PNG_FILLER_AFTER); // the rows stay RGBA; libpng drops the alpha

    for (unsigned y = 0; y < height; ++y)
        png_write_row (png, const_cast<png_bytep> (rgba + (size_t) y * width * 4));
    png_write_end (png, info);
    png_destroy_write_struct (&png, &info);
    return bytes;
}

void put32 (std::vector<unsigned char>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back ((unsigned char) (v >> (8 * i)));
}

// "TKFR", frame count, frame width, frame height, then frame count + 1 offsets from the
// start (little-endian 32 bits each) that bound the frames' PNGs, which follow.
std::vector<unsigned char> cutStrip (const std::string& path, unsigned frames)
{
    const auto strip = readPng (path);
    if (frames == 0 || strip.height % frames != 0)
        fail (path + ": the height is not a whole number of frames");

    const auto frameHeight = strip.height / frames;
    std::vector<std::vector<unsigned char>> pngs;
    for (unsigned k = 0; k < frames; ++k)
        pngs.push_back (writePng (strip.pixels.data() + (size_t) k * frameHeight * strip.width * 4, strip.width, frameHeight));

    std::vector<unsigned char> out { 'T', 'K', 'F', 'R' };
    put32 (out, frames);
    put32 (out, strip.width);
    put32 (out, frameHeight);

    auto offset = (uint32_t) (out.size() + 4 * (frames + 1));
    for (const auto& p : pngs)
    {
        put32 (out, offset);
        offset += (uint32_t) p.size();
    }
    put32 (out, offset);
    for (const auto& p : pngs)
        out.insert (out.end(), p.begin(), p.end());
    return out;
}

std::string baseName (const std::string& path)
{
    const auto slash = path.find_last_of ('/');
    return slash == std::string::npos ? path : path.substr (slash + 1);
}

void appendArray (std::string& text, const std::string& name, const std::vector<unsigned char>& data)
{
    text += "static const unsigned char " + name + "[] = {";
    for (size_t b = 0; b < data.size(); ++b)
    {
        if (b % 32 == 0)
            text += "\n";
        text += std::to_string (data[b]);
        text += ',';
    }
    text += "\n};\n\n";
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 4)
        fail ("usage: torka-frames OUTPUT.cpp FRAMES STRIP.png... [FRAMES STRIP.png...] [--icons ICON.png...]");

    const std::string output = argv[1];
    unsigned frames = 0;
    int numStrips = 0, numIcons = 0;
    bool icons = false;

    std::string text = "// Generated by torka-frames from the pictures in resources/; do not edit.\n"
                       "#include \"widgets/FrameData.h\"\n\nnamespace kestrel::frames\n{\n";
    std::string table, iconTable;
    size_t total = 0;

    for (int i = 2; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--icons")
        {
            icons = true;
            continue;
        }
        if (icons)
        {
            const auto icon = readPng (arg);
            const auto name = "icon" + std::to_string (numIcons++);
            appendArray (text, name, icon.pixels);
            iconTable += "    { \"" + baseName (arg) + "\", " + std::to_string (icon.width) + ", " + std::to_string (icon.height) + ", "
                         + (icon.alpha ? "true" : "false") + ", " + name + " },\n";
            continue;
        }
        if (arg.find_first_not_of ("0123456789") == std::string::npos)
        {
            frames = (unsigned) std::strtoul (argv[i], nullptr, 10);
            continue;
        }
        const auto data = cutStrip (arg, frames);
        total += data.size();
        const auto name = "strip" + std::to_string (numStrips++);
        appendArray (text, name, data);
        table += "    { \"" + baseName (arg) + "\", " + name + ", (int) sizeof (" + name + ") },\n";
    }
    if (numIcons == 0)
        fail ("no icons given (--icons ICON.png...)");

    text += "const FrameFile files[] = {\n" + table + "};\n\nconst int numFiles = " + std::to_string (numStrips) + ";\n\n";
    text += "const Icon icons[] = {\n" + iconTable + "};\n\nconst int numIcons = " + std::to_string (numIcons) + ";\n} // namespace kestrel::frames\n";

    // Written beside the target and moved into place, so an interrupted build leaves no half file.
    const auto temporary = output + ".part";
    {
        std::ofstream out (temporary, std::ios::binary);
        out << text;
        if (! out)
            fail ("cannot write " + temporary);
    }
    if (std::rename (temporary.c_str(), output.c_str()) != 0)
        fail ("cannot write " + output);

    std::printf ("torka-frames: %d strips, %zu bytes of frames, %d icons\n", numStrips, total, numIcons);
    return 0;
}
