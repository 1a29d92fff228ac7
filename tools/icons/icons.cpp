// Cuts the program's icons out of a picture of the built-in game: a square
// around a point, blown up by a whole factor so that the game's pixels stay
// square and sharp at every size.
//   vorne-icons PICTURE X Y OUT_DIR SIZE...   writes OUT_DIR/SIZE.png for each SIZE
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "host/picture.h"

// Every icon shows at least this many of the game's pixels across; the factor
// is the largest that divides the size and still leaves that many.
constexpr int least_side = 32;

static bool parse_int(const char* text, int low, int high, int* out)
{
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < low || value > high) return false;
    *out = int(value);
    return true;
}

static int factor_for(int size)
{
    for (int f = size / least_side; f > 1; f--)
        if (size % f == 0) return f;
    return 1;
}

int main(int argc, char** argv)
{
    if (argc < 6) {
        std::fputs("usage: vorne-icons PICTURE X Y OUT_DIR SIZE...\n", stderr);
        return 2;
    }
    std::vector<uint8_t> picture;
    int32_t width = 0, height = 0;
    if (!picture_read_rgb(argv[1], &picture, &width, &height)) {
        std::fprintf(stderr, "vorne-icons: cannot read the picture %s\n", argv[1]);
        return 1;
    }
    int cx = 0, cy = 0;
    if (!parse_int(argv[2], 0, width - 1, &cx) || !parse_int(argv[3], 0, height - 1, &cy)) {
        std::fprintf(stderr, "vorne-icons: the point %s, %s is not inside the %dx%d picture\n", argv[2], argv[3],
                     int(width), int(height));
        return 2;
    }
    for (int a = 5; a < argc; a++) {
        int size = 0;
        if (!parse_int(argv[a], 16, 1024, &size)) {
            std::fprintf(stderr, "vorne-icons: an icon size is from 16 to 1024, not '%s'\n", argv[a]);
            return 2;
        }
        int factor = factor_for(size);
        int side = size / factor;
        int left = cx - side / 2, top = cy - side / 2;
        if (left < 0 || top < 0 || left + side > width || top + side > height) {
            std::fprintf(stderr, "vorne-icons: a %d-pixel square around %d, %d leaves the picture\n", side, cx, cy);
            return 1;
        }
        std::vector<uint8_t> icon(size_t(size) * size_t(size) * 3);
        for (int y = 0; y < size; y++)
            for (int x = 0; x < size; x++)
                for (int c = 0; c < 3; c++)
                    icon[(size_t(y) * size + x) * 3 + c] =
                        picture[(size_t(top + y / factor) * width + left + x / factor) * 3 + c];
        std::string out = std::string(argv[4]) + "/" + std::to_string(size) + ".png";
        if (!picture_write_rgb(out.c_str(), icon.data(), size, size)) {
            std::fprintf(stderr, "vorne-icons: cannot write %s\n", out.c_str());
            return 1;
        }
    }
    return 0;
}
