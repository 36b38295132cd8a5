// Draws SETUP.EXE's icon and writes it as an .ico file: the look of the end
// screen, a navy tile with a yellow K over a white bar. The icon in the
// repository (setup/app/setup.ico) is this program's output; a test makes
// it again and compares, so the two never drift apart.
//
//   korvelt-setup-icon OUT.ico
//
// Every size is drawn from the same shapes (not scaled from another size),
// 8 x 8 samples a pixel, in 32-bit colour with alpha (Windows XP on), so the
// rounded corners are clear on any background.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

struct Rgb {
    std::uint8_t r, g, b;
};
// The colours of the end screen and the window model's navy.
constexpr Rgb navy{0, 0, 128};
constexpr Rgb yellow{255, 255, 0};
constexpr Rgb white{255, 255, 255};

// Shapes in a unit square, y downwards.
bool in_rounded_square(double x, double y) {
    constexpr double lo = 0.02, hi = 0.98, r = 0.16;
    if (x < lo || x > hi || y < lo || y > hi) return false;
    const double cx = std::clamp(x, lo + r, hi - r), cy = std::clamp(y, lo + r, hi - r);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

// Within `half` of the segment a-b.
bool near_segment(double x, double y, double ax, double ay, double bx, double by, double half) {
    const double dx = bx - ax, dy = by - ay;
    const double t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    const double px = ax + t * dx - x, py = ay + t * dy - y;
    return px * px + py * py <= half * half;
}

bool in_k(double x, double y) {
    if (x >= 0.24 && x <= 0.40 && y >= 0.14 && y <= 0.70) return true;  // the stem
    if (y < 0.14 || y > 0.70) return false;
    return near_segment(x, y, 0.36, 0.46, 0.72, 0.14, 0.08) ||  // upper arm
           near_segment(x, y, 0.44, 0.40, 0.76, 0.70, 0.085);   // leg
}

bool in_bar(double x, double y) { return x >= 0.24 && x <= 0.76 && y >= 0.78 && y <= 0.86; }

// One image, rows top to bottom, BGRA.
std::vector<std::uint8_t> draw(int size) {
    constexpr int n = 8;
    std::vector<std::uint8_t> px(static_cast<std::size_t>(size) * size * 4);
    for (int py = 0; py < size; ++py) {
        for (int pxi = 0; pxi < size; ++pxi) {
            double r = 0, g = 0, b = 0;
            int covered = 0;
            for (int sy = 0; sy < n; ++sy) {
                for (int sx = 0; sx < n; ++sx) {
                    const double x = (pxi + (sx + 0.5) / n) / size, y = (py + (sy + 0.5) / n) / size;
                    if (!in_rounded_square(x, y)) continue;
                    const Rgb c = in_k(x, y) ? yellow : in_bar(x, y) ? white : navy;
                    r += c.r;
                    g += c.g;
                    b += c.b;
                    ++covered;
                }
            }
            std::uint8_t* p = &px[(static_cast<std::size_t>(py) * size + pxi) * 4];
            if (covered == 0) continue;  // transparent black
            // Colours are averaged over the covered samples (straight alpha).
            p[0] = static_cast<std::uint8_t>(std::lround(b / covered));
            p[1] = static_cast<std::uint8_t>(std::lround(g / covered));
            p[2] = static_cast<std::uint8_t>(std::lround(r / covered));
            p[3] = static_cast<std::uint8_t>(std::lround(255.0 * covered / (n * n)));
        }
    }
    return px;
}

void put16(std::vector<std::uint8_t>& out, unsigned v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// The DIB of an icon image: header (height doubled for the mask), colour
// rows bottom up, then the 1-bit mask rows (set where fully transparent).
std::vector<std::uint8_t> dib(int size) {
    const std::vector<std::uint8_t> px = draw(size);
    const int mask_stride = ((size + 31) / 32) * 4;
    std::vector<std::uint8_t> out;
    put32(out, 40);
    put32(out, static_cast<std::uint32_t>(size));
    put32(out, static_cast<std::uint32_t>(size * 2));
    put16(out, 1);   // planes
    put16(out, 32);  // bits a pixel
    put32(out, 0);   // BI_RGB
    put32(out, static_cast<std::uint32_t>(size * size * 4 + mask_stride * size));
    for (int i = 0; i < 4; ++i) put32(out, 0);
    for (int y = size - 1; y >= 0; --y)
        out.insert(out.end(), px.begin() + static_cast<std::ptrdiff_t>(y) * size * 4,
                   px.begin() + static_cast<std::ptrdiff_t>(y + 1) * size * 4);
    for (int y = size - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(static_cast<std::size_t>(mask_stride), 0);
        for (int x = 0; x < size; ++x)
            if (px[(static_cast<std::size_t>(y) * size + x) * 4 + 3] == 0) row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("Aufruf: korvelt-setup-icon AUSGABE.ico\n", stderr);
        return 2;
    }
    const int sizes[] = {16, 24, 32, 48, 64};
    std::vector<std::vector<std::uint8_t>> images;
    for (int s : sizes) images.push_back(dib(s));

    std::vector<std::uint8_t> ico;
    put16(ico, 0);
    put16(ico, 1);  // an icon
    put16(ico, static_cast<unsigned>(images.size()));
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        ico.push_back(static_cast<std::uint8_t>(sizes[i]));
        ico.push_back(static_cast<std::uint8_t>(sizes[i]));
        ico.push_back(0);  // no palette
        ico.push_back(0);
        put16(ico, 1);
        put16(ico, 32);
        put32(ico, static_cast<std::uint32_t>(images[i].size()));
        put32(ico, offset);
        offset += static_cast<std::uint32_t>(images[i].size());
    }
    for (const auto& img : images) ico.insert(ico.end(), img.begin(), img.end());

    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f || std::fwrite(ico.data(), 1, ico.size(), f) != ico.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "korvelt-setup-icon: '%s' lässt sich nicht schreiben\n", argv[1]);
        return 1;
    }
    return 0;
}
