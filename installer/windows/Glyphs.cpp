/*
 * Draws the button pictures from character art, so no image resources are needed. A piece of art
 * becomes a normal and a disabled pixel array, each array becomes an enlarged 32-bit bitmap, and
 * the bitmaps are added to an image list with one entry per button state. The bitmaps live only
 * while the list is built; the finished list goes to the caller.
 */
#include "Glyphs.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace nomvex::installer {

namespace {

// Both sides of the art. Each picture needs 16 strings of 16 characters, because the loops index
// them without looking for a string's end.
constexpr int kArtSize = 16;

// One character per pixel; '.' is transparent.
constexpr const char* kCheckMarkArt[kArtSize] = {
    "................", "................", "..............k.", ".............kGk",
    "............kGGk", "...........kGGk.", "..k.......kGGk..", ".kGk.....kGGk...",
    ".kGGk...kGGk....", "..kGGk.kGGk.....", "...kGGkGGk......", "....kGGGk.......",
    ".....kGk........", "......k.........", "................", "................",
};

constexpr const char* kOpenDoorArt[kArtSize] = {
    "................", "..FFFFFFFFFF....", "..FOOOOOOOOF....", "..FOdDOOOOOF....",
    "..FOddDOOOOF....", "..FOdddDOOOF....", "..FOdddDOOOF....", "..FOdddDOOOF....",
    "..FOdYdDOOOF....", "..FOdddDOOOF....", "..FOdddDOOOF....", "..FOdddDOOOF....",
    "..FOddDOOOOF....", "..FOdDOOOOOF....", "..FFFFFFFFFF....", "................",
};

struct Rgb {
    std::uint8_t r, g, b;
};

// A letter without a case comes out black. The dot does not get here, since Normal skips it.
Rgb ColourOf(char c) {
    switch (c) {
    case 'k':
        return {0, 80, 0}; // check mark outline
    case 'G':
        return {0, 160, 0}; // check mark
    case 'F':
        return {64, 64, 64}; // door frame
    case 'O':
        return {24, 24, 48}; // the dark opening
    case 'D':
        return {96, 56, 16}; // door edge
    case 'd':
        return {176, 112, 48}; // door panel
    case 'Y':
        return {240, 200, 0}; // knob
    default:
        return {0, 0, 0};
    }
}

// Premultiplied-free BGRA: every pixel is either fully opaque or fully clear.
using Pixels = std::vector<std::uint32_t>;

std::uint32_t Opaque(Rgb c) {
    // The value is 0xAARRGGBB, which lies in memory as blue, green, red, alpha, the order of a
    // 32-bit DIB. The green {0, 160, 0} gives 0xFF00A000.
    return 0xFF000000u | (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
}

Pixels Normal(const char* const art[kArtSize]) {
    // Zero means fully clear, so pixels that are skipped stay transparent.
    Pixels out(kArtSize * kArtSize, 0);
    for (int y = 0; y < kArtSize; ++y)
        for (int x = 0; x < kArtSize; ++x)
            if (art[y][x] != '.') out[y * kArtSize + x] = Opaque(ColourOf(art[y][x]));
    return out;
}

// The usual disabled look: the shape in grey with a white relief below right.
Pixels Disabled(const char* const art[kArtSize]) {
    Pixels out(kArtSize * kArtSize, 0);
    // Positions outside the art count as empty, which lets the relief test below ask for x - 1 and
    // y - 1 at the top and left edges.
    const auto shape = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < kArtSize && y < kArtSize && art[y][x] != '.';
    };
    for (int y = 0; y < kArtSize; ++y)
        for (int x = 0; x < kArtSize; ++x) {
            // Grey wins over white, so the relief shows only beside the shape. The check mark's
            // lowest pixel at column 6, row 13 is grey and puts white at column 7, row 14.
            if (shape(x, y))
                out[y * kArtSize + x] = Opaque({128, 128, 128});
            else if (shape(x - 1, y - 1))
                out[y * kArtSize + x] = Opaque({255, 255, 255});
        }
    return out;
}

class Bitmap {
public:
    // Each art pixel becomes a square of scale by scale pixels, so scale must be at least 1. With
    // scale 2 the output pixel at x 5, y 3 is taken from art column 2, row 1.
    Bitmap(const Pixels& pixels, int scale) {
        const int side = kArtSize * scale;
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = side;
        info.bmiHeader.biHeight = -side; // top-down
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        handle_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (handle_ == nullptr) throw std::runtime_error("CreateDIBSection failed for a glyph");
        // This memory belongs to the bitmap and goes away with it in the destructor.
        auto* out = static_cast<std::uint32_t*>(bits);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                out[y * side + x] = pixels[(y / scale) * kArtSize + x / scale];
    }
    ~Bitmap() { DeleteObject(handle_); }
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;
    HBITMAP get() const { return handle_; }

private:
    HBITMAP handle_ = nullptr;
};

} // namespace

HIMAGELIST MakeButtonGlyphs(Glyph glyph, int scale) {
    const char* const* art = glyph == Glyph::CheckMark ? kCheckMarkArt : kOpenDoorArt;
    const int side = kArtSize * scale;
    // The 32-bit format keeps the alpha channel, on which the transparent pixels depend.
    HIMAGELIST list = ImageList_Create(side, side, ILC_COLOR32, 6, 0);
    if (list == nullptr) throw std::runtime_error("ImageList_Create failed for a glyph");
    const Bitmap normal(Normal(art), scale);
    const Bitmap disabled(Disabled(art), scale);
    // normal, hot, pressed, disabled, defaulted, stylus-hot
    for (const Bitmap* image : {&normal, &normal, &normal, &disabled, &normal, &normal}) {
        if (ImageList_Add(list, image->get(), nullptr) < 0) {
            // The caller never receives the list on this path, so it is destroyed here.
            ImageList_Destroy(list);
            throw std::runtime_error("ImageList_Add failed for a glyph");
        }
    }
    return list;
}

} // namespace nomvex::installer
