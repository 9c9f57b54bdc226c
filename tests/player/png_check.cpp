// png_check FILE WIDTH HEIGHT MIN_VARIANCE: fails unless the PNG has that size and its luma
// variance is above the threshold (a blank or single-colour frame is near 0).
#include <stb_image.h>

#include <cstdio>
#include <cstdlib>

#include "player/screenshot.hpp"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: png_check FILE WIDTH HEIGHT MIN_VARIANCE\n");
        return 2;
    }
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load(argv[1], &w, &h, &n, 4);
    if (!px) {
        std::fprintf(stderr, "%s: cannot read the PNG\n", argv[1]);
        return 1;
    }
    const double v = player::LumaVariance(px, w, h);
    stbi_image_free(px);
    std::printf("%s: %dx%d, luma variance %.1f\n", argv[1], w, h, v);
    if (w != std::atoi(argv[2]) || h != std::atoi(argv[3])) {
        std::fprintf(stderr, "%s: expected %sx%s\n", argv[1], argv[2], argv[3]);
        return 1;
    }
    if (v < std::atof(argv[4])) {
        std::fprintf(stderr, "%s: looks blank (variance below %s)\n", argv[1], argv[4]);
        return 1;
    }
    return 0;
}
