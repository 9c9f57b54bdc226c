// png_check FILE WIDTH HEIGHT MIN_VARIANCE [REGION...]: fails unless the PNG has that size and
// its luma variance is above the threshold (a blank or single-colour frame is near 0).
// Each REGION is "x0,y0,x1,y1,min_variance" in fractions of the image, top-left origin: the
// luma variance inside it must be above its threshold too, which shows that something (text,
// a panel's edge) is drawn there rather than a flat background.
#include <stb_image.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "player/screenshot.hpp"

namespace {

struct Region {
    double x0, y0, x1, y1, minVariance;
};

bool ParseRegion(const char* text, Region& r) {
    char tail = 0;
    return std::sscanf(text, "%lf,%lf,%lf,%lf,%lf%c", &r.x0, &r.y0, &r.x1, &r.y1, &r.minVariance, &tail) ==
               5 &&
           r.x0 >= 0 && r.y0 >= 0 && r.x1 <= 1 && r.y1 <= 1 && r.x0 < r.x1 && r.y0 < r.y1;
}

// Luma variance of a sub-rectangle of an RGBA image stored top row first.
double RegionVariance(const unsigned char* px, int w, int h, const Region& r) {
    const int x0 = static_cast<int>(r.x0 * w), x1 = static_cast<int>(r.x1 * w);
    const int y0 = static_cast<int>(r.y0 * h), y1 = static_cast<int>(r.y1 * h);
    double sum = 0, sq = 0, n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const unsigned char* p =
                px +
                (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 4;
            const double l = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
            sum += l;
            sq += l * l;
            n += 1;
        }
    if (n == 0) return 0;
    const double mean = sum / n;
    return sq / n - mean * mean;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr,
                     "usage: png_check FILE WIDTH HEIGHT MIN_VARIANCE [x0,y0,x1,y1,min_variance ...]\n");
        return 2;
    }
    std::vector<Region> regions;
    for (int i = 5; i < argc; ++i) {
        Region r{};
        if (!ParseRegion(argv[i], r)) {
            std::fprintf(stderr, "png_check: bad region '%s' (want x0,y0,x1,y1,min_variance in 0..1)\n",
                         argv[i]);
            return 2;
        }
        regions.push_back(r);
    }
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load(argv[1], &w, &h, &n, 4);
    if (!px) {
        std::fprintf(stderr, "%s: cannot read the PNG\n", argv[1]);
        return 1;
    }
    const double v = player::LumaVariance(px, w, h);
    std::printf("%s: %dx%d, luma variance %.1f\n", argv[1], w, h, v);
    int code = 0;
    if (w != std::atoi(argv[2]) || h != std::atoi(argv[3])) {
        std::fprintf(stderr, "%s: expected %sx%s\n", argv[1], argv[2], argv[3]);
        code = 1;
    } else if (v < std::atof(argv[4])) {
        std::fprintf(stderr, "%s: looks blank (variance below %s)\n", argv[1], argv[4]);
        code = 1;
    } else {
        for (const Region& r : regions) {
            const double rv = RegionVariance(px, w, h, r);
            std::printf("  region %.2f,%.2f-%.2f,%.2f: luma variance %.1f\n", r.x0, r.y0, r.x1, r.y1, rv);
            if (rv < r.minVariance) {
                std::fprintf(stderr,
                             "%s: nothing drawn in region %.2f,%.2f-%.2f,%.2f (variance %.1f below %.1f)\n",
                             argv[1], r.x0, r.y0, r.x1, r.y1, rv, r.minVariance);
                code = 1;
            }
        }
    }
    stbi_image_free(px);
    return code;
}
