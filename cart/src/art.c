// Every picture of the game, drawn here as data: background tiles as rows of
// hexadecimal pixels (one digit per pixel, the digit is the colour), sprites,
// clouds and the font as little pictures in strings. The tiles that are
// ready-made go to video memory by DMA straight from the cartridge; the string
// pictures are turned into tiles in work RAM first and go by DMA from there.
#include "hw.h"

// Palette 0: sky and far landscape. 1: ground, text and status bar.
// 2: the ship and its bolts. 3: shards, embers, sparks.
const uint16_t palette_rom[64] = {
    RGB(0, 0, 2), RGB(7, 7, 7), RGB(5, 6, 7), RGB(4, 5, 6), RGB(2, 2, 4), RGB(3, 3, 5), RGB(4, 4, 6), RGB(7, 7, 7),
    RGB(1, 3, 2), RGB(2, 4, 2), RGB(3, 5, 3), RGB(6, 6, 4), RGB(0, 0, 0), RGB(0, 0, 0), RGB(0, 0, 0), RGB(0, 0, 0),

    RGB(0, 0, 0), RGB(7, 7, 7), RGB(1, 1, 2), RGB(3, 7, 2), RGB(2, 5, 1), RGB(1, 3, 1), RGB(5, 3, 1), RGB(4, 2, 1),
    RGB(2, 1, 0), RGB(4, 4, 4), RGB(2, 2, 2), RGB(7, 5, 0), RGB(7, 2, 2), RGB(7, 6, 2), RGB(3, 3, 5), RGB(1, 1, 3),

    RGB(0, 0, 0), RGB(7, 7, 7), RGB(4, 6, 7), RGB(2, 4, 6), RGB(1, 2, 4), RGB(6, 5, 0), RGB(5, 3, 0), RGB(7, 7, 2),
    RGB(7, 4, 0), RGB(6, 1, 0), RGB(3, 7, 7), RGB(7, 7, 7), RGB(0, 0, 1), RGB(0, 0, 0), RGB(0, 0, 0), RGB(1, 1, 3),

    RGB(0, 0, 0), RGB(5, 7, 7), RGB(2, 6, 7), RGB(1, 3, 6), RGB(7, 7, 7), RGB(7, 7, 5), RGB(7, 6, 1), RGB(7, 3, 0),
    RGB(5, 1, 0), RGB(3, 1, 1), RGB(6, 7, 3), RGB(7, 5, 2), RGB(7, 3, 5), RGB(0, 0, 0), RGB(0, 0, 0), RGB(0, 0, 0),
};

// The backdrop colour of each band of eight lines, from night blue at the top
// to a warm glow at the horizon; the horizontal interrupt steps through it.
const uint16_t sky_gradient[29] = {
    RGB(0, 0, 1), RGB(0, 0, 1), RGB(0, 0, 2), RGB(0, 0, 2), RGB(1, 0, 2), RGB(1, 0, 3), RGB(1, 1, 3),
    RGB(1, 1, 3), RGB(2, 1, 3), RGB(2, 1, 4), RGB(2, 1, 4), RGB(3, 1, 4), RGB(3, 2, 4), RGB(4, 2, 4),
    RGB(4, 2, 4), RGB(5, 2, 4), RGB(5, 3, 4), RGB(6, 3, 4), RGB(6, 3, 3), RGB(7, 4, 3), RGB(7, 4, 3),
    RGB(7, 5, 3), RGB(7, 5, 2), RGB(7, 6, 2), RGB(2, 1, 0), RGB(2, 1, 0), RGB(2, 1, 0), RGB(2, 1, 0),
    RGB(2, 1, 0),
};

// ---------------------------------------------------------------- tiles in ROM
// Status bar (palette 1).
static const uint32_t tiles_bar[2][8] = {
    {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
    {0xFFFFFFFF, 0xFFFFFFFF, 0xEEEEEEEE, 0x22222222, 0x00000000, 0x00000000, 0x00000000, 0x00000000},
};

// Ground (palette 1): grass tops, tufts and a flower that stand in front of
// the low-priority sprites, and four kinds of earth.
enum { G_TOP1, G_TOP2, G_TUFT, G_FLOWER, G_DIRT1, G_DIRT2, G_DEEP1, G_DEEP2, G_COUNT };
// The rows follow the enum above, because draw_backgrounds adds an enum value to TILE_GROUND to
// name a tile; insert or reorder in both places together. Only the tuft and flower tiles contain
// digit 0, which is transparent, so what lies behind shows between the blades. The tops and the
// earth are opaque.
static const uint32_t tiles_ground[G_COUNT][8] = {
    {0x33433343, 0x44344434, 0x45444544, 0x55455455, 0x65556556, 0x76567665, 0x77677776, 0x87777877},
    {0x43334333, 0x34443444, 0x44544454, 0x54555455, 0x56655565, 0x66776656, 0x77767776, 0x78777787},
    {0x00000000, 0x00000300, 0x03000300, 0x03003430, 0x34303430, 0x34434443, 0x44444444, 0x44444444},
    {0x00000000, 0x000C0000, 0x00CBC000, 0x000C0000, 0x00040300, 0x00434300, 0x04434430, 0x44444444},
    {0x77787777, 0x78777767, 0x77777677, 0x87778777, 0x77677778, 0x77777787, 0x78777777, 0x77767777},
    {0x77777777, 0x77999777, 0x79999A77, 0x79999A87, 0x7AAAA877, 0x77888777, 0x77777767, 0x76777777},
    {0x88787888, 0x87888878, 0x88878888, 0x78888788, 0x88888887, 0x88788888, 0x87888878, 0x88888888},
    {0x88888888, 0x88899888, 0x889AA988, 0x88AAAA88, 0x888AA888, 0x88888888, 0x88878888, 0x88888888},
};

// Far landscape (palette 0): mountain slopes, snowy slopes, rock, hills (on the
// mountains' own rock, since they replace the mountains' lowest cells), stars.
enum { S_FILL, S_UP, S_DOWN, S_UP_SNOW, S_DOWN_SNOW, S_HILL, S_HILL_UP, S_HILL_DOWN, S_HILL_TOP, S_STAR, S_DOT, S_COUNT };
// Same rule as for the ground: row order is enum order. The digits 0 in the slopes, stars and dots
// let the backdrop, and with it the sky gradient, show through. The hill tiles contain no 0: above
// their outline of colour A they repeat the rock colour 5, since a hill cell replaces a mountain
// cell instead of lying over it.
static const uint32_t tiles_sky[S_COUNT][8] = {
    {0x55555455, 0x55545555, 0x55555555, 0x45555554, 0x55555555, 0x55455555, 0x55555545, 0x55555555},
    {0x00000006, 0x00000065, 0x00000655, 0x00006555, 0x00065555, 0x00655555, 0x06555545, 0x65555555},
    {0x40000000, 0x54000000, 0x55400000, 0x55540000, 0x55554000, 0x55555400, 0x55555540, 0x55555554},
    {0x00000007, 0x00000077, 0x00000777, 0x00007765, 0x00077655, 0x00765555, 0x06555545, 0x65555555},
    {0x70000000, 0x77000000, 0x77700000, 0x57740000, 0x55774000, 0x55557400, 0x55555540, 0x55555554},
    {0x99989999, 0x98999989, 0x99999999, 0x89998999, 0x99999998, 0x99899999, 0x99999899, 0x98999999},
    {0x55555555, 0x55545555, 0x55555AAA, 0x555AA999, 0x45A99999, 0x5A999999, 0xA9999989, 0x99999999},
    {0x55555455, 0x55555555, 0xAA555555, 0x99AA5545, 0x9999A555, 0x99999A55, 0x899999A5, 0x99999999},
    {0x55545555, 0x55555545, 0xAAAAAAAA, 0x99999999, 0x99989999, 0x99999999, 0x98999989, 0x99999999},
    {0x00000000, 0x00000000, 0x000B0000, 0x00B1B000, 0x000B0000, 0x00000000, 0x00000000, 0x00000000},
    {0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x0000B000, 0x00000000, 0x00000000, 0x00000000},
};

// ---------------------------------------------------------------- string pictures
// One character per pixel: '.' is transparent, '1'..'9' and 'A'..'F' colours.
static const char* const art_cloud[16] = {
    "................................",
    "...........1111.................",
    ".........11111111......111......",
    "....111.1111111111...1111111....",
    "..11111111111111111111111111....",
    ".1111111111111111111111111111...",
    "11111111111111111111111111111...",
    "1111111111111111111111111111111.",
    "2111111111111111111111111111112.",
    "22211111111111111111111111112222",
    ".2222211111112222111111122222222",
    "..222222222222222222222222222...",
    "....3333222222233322222233333...",
    "......33333333333333333333......",
    "................................",
    "................................",
};

// Three cells wide and two high. picture_tiles reads exactly 8 characters per cell from each
// string and doesn't look for its end, so every row needs its full 24 characters and there must be
// 16 rows. The same holds for the other pictures with their own sizes.
static const char* const art_ship[16] = {
    "........................",
    "...CCC..................",
    "...C43C.................",
    "...C433CC...............",
    "...C4332CCCC............",
    "..CC433222222CCC........",
    ".C44433222222222CC55C...",
    "C4443322111111222C5665C.",
    "C444332211111111122CCCCC",
    "C44433222111111222222CC.",
    ".C4443332222222223333C..",
    "..CCC44433333333344CC...",
    ".....CC444444444CCC.....",
    ".......CCCCCCCCC........",
    "........................",
    "........................",
};

// Two frames of one tile each; ship_draw adds 0 or 1 to the tile number to choose between them, so
// they must stay next to each other in video memory.
static const char* const art_flame[2][8] = {
    {"........", "........", "....9988", "..998877", "...99887", "....9988", "........", "........"},
    {"........", "........", "......98", "....9887", "......98", "........", "........", "........"},
};

// Only rows 1 to 5 hold pixels. The hit box in play_step matches this: it starts one pixel down
// and is 5 high. Moving the drawing within its rows means moving that box too.
static const char* const art_bolt[8] = {
    "................",
    "..........AAA...",
    ".AAAAAAAAABBBA..",
    "AAABBBBBBBBBBBA.",
    ".AAAAAAAAABBBA..",
    "..........AAA...",
    "................",
    "................",
};

// Each shape is 2 x 2 cells, so the second one begins 4 tiles after the first; the drawing code in
// game.c selects it with "* 4". Colour 4 outlines the upper edges and colour 3 the lower ones.
static const char* const art_shard[2][16] = {
    {
        "................",
        ".......44.......",
        "......4114......",
        ".....412214.....",
        "....41222214....",
        "...4122222214...",
        "..412222222214..",
        ".41222233222214.",
        ".32222233222223.",
        "..322222222223..",
        "...3222222223...",
        "....32222223....",
        ".....322223.....",
        "......3223......",
        ".......33.......",
        "................",
    },
    {
        "................",
        ".......44.......",
        ".......41.......",
        "......4121......",
        "......4121......",
        ".....412221.....",
        ".....412221.....",
        "....41223321....",
        "....32223322....",
        ".....322223.....",
        ".....322223.....",
        "......3223......",
        "......3223......",
        ".......33.......",
        ".......3........",
        "................",
    },
};

// The head is drawn on the left, for an ember flying left; one flying right is shown with a
// horizontal flip. The hit boxes depend on this layout: a head box of 12 pixels starting at x = 2
// of 32 lands at 32 - 2 - 12 = 18 once mirrored.
static const char* const art_ember[2][8] = {
    {
        "................................",
        "...6677788.....9.......9........",
        ".6555667778889...99.........9...",
        "655555667777888889999.99...9....",
        "655555667777888889999..999......",
        ".6555667778889...99......9......",
        "...6677788.....9......9.........",
        "................................",
    },
    {
        "................................",
        "...667778889.......9............",
        ".65556677788899.9.......9.......",
        "6555556677778888899999.....9....",
        "655555667777888899..999.9.......",
        ".6555667778889999.......9.......",
        "...6677788........9.............",
        "................................",
    },
};

// The first frame is the solid burst, the second the hollow ring that is left of it; puffs_step
// changes over at its twelfth frame by adding 4 tiles.
static const char* const art_puff[2][16] = {
    {
        "................",
        "......6..6......",
        "...6..B66B..6...",
        "....6BB55BB6....",
        "..66B555555B66..",
        "...B55555555B...",
        "..6B55555555B6..",
        ".6B5555555555B6.",
        ".6B5555555555B6.",
        "..6B55555555B6..",
        "...B55555555B...",
        "..66B555555B66..",
        "....6BB55BB6....",
        "...6..B66B..6...",
        "......6..6......",
        "................",
    },
    {
        "................",
        ".....9....9.....",
        "..9...9..9...9..",
        "....99BBBB99....",
        "...9B......B9...",
        "..9B........B9..",
        "...B........B...",
        ".9B..........B9.",
        ".9B..........B9.",
        "...B........B...",
        "..9B........B9..",
        "...9B......B9...",
        "....99BBBB99....",
        "..9...9..9...9..",
        ".....9....9.....",
        "................",
    },
};

// The two frames alternate every 8 steps of a spark's counter, and sparks_step flips them as well,
// so two tiles give more than two appearances.
static const char* const art_spark[2][8] = {
    {"........", "...A....", "...A....", ".AA4AA..", "...A....", "...A....", "........", "........"},
    {"........", "........", "....A...", "..A4A...", "...A4...", "....A...", "........", "........"},
};

// A small ship for the lives on the status bar (palette 2, bar colour behind).
static const char* const art_life[8] = {
    "FFFFFFFF", "FCCFFFFF", "FC3CCCFF", "C43222CF", "C432115C", "FCC333CF", "FFFCCCFF", "FFFFFFFF",
};

// The font, 5 x 7 pixels per character, for ASCII 32 to 95.
typedef struct {
    // The character's ASCII code, which decides where the glyph's tile goes: code - 32 in the
    // small fonts, code - 'A' for the title letters.
    char c;
    // Seven strings of five characters; '#' is a set pixel and anything else is empty.
    const char* rows[7];
} Glyph;

// The order of the entries doesn't matter, because art_load places each glyph by its code. A code
// between 32 and 95 without an entry, such as the space, keeps the blank tile that art_load fills
// in beforehand. Codes outside that range would fall outside the 64 tiles set aside for a font.
static const Glyph font[] = {
    {'0', {".###.", "#..##", "#.#.#", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "..##.", ".#...", "#....", "#####"}},
    {'3', {"####.", "....#", "....#", ".###.", "....#", "....#", "####."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
    {'A', {"..#..", ".#.#.", "#...#", "#...#", "#####", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"###..", "#..#.", "#...#", "#...#", "#...#", "#..#.", "###.."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'J', {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", ".#.#.", ".#.#.", "..#.."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#"}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
    {'!', {"..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.."}},
    {'-', {".....", ".....", ".....", "#####", ".....", ".....", "....."}},
    {':', {".....", "..#..", "..#..", ".....", "..#..", "..#..", "....."}},
    {'.', {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."}},
    {',', {".....", ".....", ".....", ".....", ".##..", "..#..", ".#..."}},
    {'(', {"...#.", "..#..", ".#...", ".#...", ".#...", "..#..", "...#."}},
    {')', {".#...", "..#..", "...#.", "...#.", "...#.", "..#..", ".#..."}},
};

// ---------------------------------------------------------------- conversion
static uint8_t pixel(char c)
{
    // Digits give 1 to 9 and letters 10 to 15, so 'C' becomes 12. Every other character, the '.'
    // included, falls through to 0, the transparent colour.
    if (c >= '1' && c <= '9') return (uint8_t)(c - '0');
    if (c >= 'A' && c <= 'F') return (uint8_t)(c - 'A' + 10);
    return 0;
}

// Packs eight characters into one tile row, leftmost pixel in the top four bits: "..CCC..."
// becomes 0x00CCC000. It reads all eight whatever they are, so the string must have that many
// left.
static uint32_t pack_row(const char* s)
{
    uint32_t row = 0;
    for (int i = 0; i < 8; i++) row = row << 4 | pixel(s[i]);
    return row;
}

// A picture of w x h cells into tiles. Sprites take their cells column by
// column; plane pictures row by row.
static uint32_t* picture_tiles(const char* const* rows, int w, int h, int by_columns, uint32_t* out)
{
    // The outer loop runs over columns for sprites and over rows for planes, because the sprite
    // hardware numbers the cells of a sprite downwards first. For the 3 x 2 ship the order of
    // (column, row) is (0,0), (0,1), (1,0), (1,1), (2,0), (2,1).
    for (int a = 0; a < (by_columns ? w : h); a++) {
        for (int b = 0; b < (by_columns ? h : w); b++) {
            int cx = by_columns ? a : b, cy = by_columns ? b : a;
            // cy * 8 + y selects the string and cx * 8 the place in it; eight packed rows make one
            // tile of 32 bytes.
            for (int y = 0; y < 8; y++) *out++ = pack_row(rows[cy * 8 + y] + cx * 8);
        }
    }
    // The position after the last tile written. Callers pass it on as the next picture's start and
    // subtract the buffer's start from it to get the length to upload.
    return out;
}

// Index bit n becomes hexadecimal digit n, worth 0 or 1: index 10, binary 1010, gives 0x1010.
static const uint16_t nibbles[16] = {
    0x0000, 0x0001, 0x0010, 0x0011, 0x0100, 0x0101, 0x0110, 0x0111,
    0x1000, 0x1001, 0x1010, 0x1011, 0x1100, 0x1101, 0x1110, 0x1111,
};

// Turns a mask of 8 pixels into a tile row of colour 1, through two lookups of four pixels each:
// 0xA5 gives 0x10100101. Adding this to itself c times gives the same pixels in colour c, with no
// carry between digits as long as c is at most 15.
static uint32_t spread(uint8_t mask) { return (uint32_t)nibbles[mask >> 4] << 16 | nibbles[mask & 15]; }

// One row of 8 pixels from masks: body colour, shadow colour, background colour.
static uint32_t colour_row(uint8_t body, uint8_t shadow, uint8_t bg, uint32_t body_c, uint32_t shadow_c,
                           uint32_t bg_c)
{
    // The three masks are made disjoint here: shadow gives way to body, and the background takes
    // only what is left. That is why the sums below can share one row. Passing the inverted value
    // as a uint8_t cuts it back to 8 pixels.
    uint32_t b = spread(body), s = spread(shadow & ~body), g = spread(~(body | shadow));
    uint32_t row = 0;
    // Adding repeatedly multiplies by the colour number. With body 0x40 in colour 1 and shadow
    // 0x20 in colour 2 the sums are 0x01000000 and 0x00200000, together 0x01200000.
    for (uint32_t c = 0; c < body_c; c++) row += b;
    for (uint32_t c = 0; c < shadow_c; c++) row += s;
    // bg is a switch, not a mask. When it is 0 the remaining pixels stay 0 and are transparent;
    // when set with colour 15, the example above becomes 0xF12FFFFF.
    if (bg) {
        for (uint32_t c = 0; c < bg_c; c++) row += g;
    }
    return row;
}

// Converts a glyph to one mask byte per tile row. The five columns go to bits 6 down to 2, so
// "#...#" gives 0x44. This leaves one empty pixel on the left and two on the right, and row 7
// stays empty; the shadow needs that room to the right and below.
static void glyph_masks(const Glyph* g, uint8_t* m)
{
    for (int y = 0; y < 8; y++) {
        m[y] = 0;
        if (y < 7) {
            for (int x = 0; x < 5; x++) {
                if (g->rows[y][x] == '#') m[y] |= (uint8_t)(0x40 >> x);
            }
        }
    }
}

// One buffer serves each upload in turn, so a transfer must have finished reading it before the
// next picture is written. It holds 1024 longs; the largest user is the title alphabet with 26 x
// 32 = 832, followed by a font with 512.
static uint32_t work[64 * 8 * 2];

// Fills the palette and the tile areas; main calls it once, after vdp_init. Addresses are tile
// numbers times 32, the bytes in a tile, while the lengths given to vdp_dma count 16-bit words.
void art_load(void)
{
    vdp_dma(CRAM_WRITE(0), palette_rom, 64);
    // Half the size in bytes is the size in words: two tiles are 64 bytes, so 32 words.
    vdp_dma(VRAM_WRITE(TILE_BAR * 32), tiles_bar, sizeof tiles_bar / 2);
    vdp_dma(VRAM_WRITE(TILE_GROUND * 32), tiles_ground, sizeof tiles_ground / 2);
    vdp_dma(VRAM_WRITE(TILE_SKY * 32), tiles_sky, sizeof tiles_sky / 2);

    // By rows, because draw_backgrounds finds a cloud cell as cy * 4 + cx.
    uint32_t* end = picture_tiles(art_cloud, 4, 2, 0, work);
    // end - work counts longs, hence the doubling: 8 tiles are 64 longs or 128 words.
    vdp_dma(VRAM_WRITE(TILE_CLOUD * 32), work, (uint16_t)((end - work) * 2));

    // Fonts: plain (transparent behind) and on the status bar's colour 15.
    for (int variant = 0; variant < 2; variant++) {
        // Presets all 64 tiles so that characters without a glyph come out blank: transparent in
        // the plain font, solid colour 15 in the bar font. It also removes what the previous
        // upload left in the buffer.
        for (int i = 0; i < 64 * 8; i++) work[i] = variant ? 0xFFFFFFFF : 0;
        for (unsigned k = 0; k < sizeof font / sizeof font[0]; k++) {
            uint8_t m[8];
            glyph_masks(&font[k], m);
            // '0' has code 48 and so lands on tile 16; put_number in game.c counts on that, and on
            // the ten digits following one another.
            uint32_t* t = work + (font[k].c - 32) * 8;
            for (int y = 0; y < 8; y++) {
                // The shadow is the row above moved one pixel right, so it falls down and to the
                // right of the letter. Row 0 has nothing above it. Row 7 has no body but still
                // receives the shadow of row 6.
                uint8_t shadow = y ? (uint8_t)(m[y - 1] >> 1) : 0;
                t[y] = colour_row(m[y], shadow, (uint8_t)variant, 1, 2, 15);
            }
        }
        // 64 tiles of 16 words each, blank ones included, so tile numbers can be computed from
        // character codes without a table.
        vdp_dma(VRAM_WRITE((variant ? TILE_FONT_BAR : TILE_FONT) * 32), work, 64 * 16);
    }

    // Title letters: every pixel doubled, two colours top to bottom, a deep shadow.
    uint32_t* t = work;
    // No clearing is needed this time: the font has all 26 letters, and each one writes all 32
    // longs of its four tiles. Taking a letter out of the font would leave old data in its place.
    for (unsigned k = 0; k < sizeof font / sizeof font[0]; k++) {
        if (font[k].c < 'A' || font[k].c > 'Z') continue;
        // Four tiles of 8 longs per letter, in the order top left, top right, bottom left, bottom
        // right.
        t = work + (font[k].c - 'A') * 32;
        uint8_t m[8];
        glyph_masks(&font[k], m);
        uint16_t rows[16];
        for (int y = 0; y < 16; y++) {
            uint16_t wide = 0;
            for (int x = 0; x < 8; x++) {
                // One mask bit becomes two neighbouring bits: 0x40, at x = 1, gives 0x3000.
                // Together with y >> 1, which uses each mask row twice, an 8 x 8 glyph grows to 16
                // x 16.
                if (m[y >> 1] & (0x80 >> x)) wide |= (uint16_t)(0xC000 >> (2 * x));
            }
            rows[y] = wide;
        }
        for (int y = 0; y < 16; y++) {
            // Two rows up and two pixels right is one pixel of the original glyph, so the shadow
            // keeps its proportion to the enlarged letter. The first two rows have none.
            uint16_t body = rows[y], shadow = y >= 2 ? (uint16_t)(rows[y - 2] >> 2) : 0;
            // The upper eight rows use colour 13 and the lower eight colour 11 of the text
            // palette; the shadow is colour 8 in both halves.
            uint32_t colour = y < 8 ? 13 : 11;
            uint32_t left = colour_row((uint8_t)(body >> 8), (uint8_t)(shadow >> 8), 0, colour, 8, 0);
            uint32_t right = colour_row((uint8_t)body, (uint8_t)shadow, 0, colour, 8, 0);
            // y >> 3 is 0 for the upper half and 1 for the lower, so the left-hand tile is 0 or 2
            // and the right-hand one follows it.
            int cell = (y >> 3) * 2;
            t[cell * 8 + (y & 7)] = left;
            t[(cell + 1) * 8 + (y & 7)] = right;
        }
    }
    vdp_dma(VRAM_WRITE(TILE_BIG * 32), work, 26 * 4 * 16);

    // Sprites, column by column.
    end = picture_tiles(art_ship, 3, 2, 1, work);
    end = picture_tiles(art_flame[0], 1, 1, 1, end);
    end = picture_tiles(art_flame[1], 1, 1, 1, end);
    end = picture_tiles(art_bolt, 2, 1, 1, end);
    end = picture_tiles(art_shard[0], 2, 2, 1, end);
    end = picture_tiles(art_shard[1], 2, 2, 1, end);
    end = picture_tiles(art_ember[0], 4, 1, 1, end);
    end = picture_tiles(art_ember[1], 4, 1, 1, end);
    end = picture_tiles(art_puff[0], 2, 2, 1, end);
    end = picture_tiles(art_puff[1], 2, 2, 1, end);
    end = picture_tiles(art_spark[0], 1, 1, 1, end);
    end = picture_tiles(art_spark[1], 1, 1, 1, end);
    end = picture_tiles(art_life, 1, 1, 1, end);
    // 37 tiles, that is 296 longs or 592 words.
    vdp_dma(VRAM_WRITE(TILE_SPRITES * 32), work, (uint16_t)((end - work) * 2));
}

// ---------------------------------------------------------------- the planes
// The mountain profile over 32 columns: +1 climbs a cell, -1 descends; it
// returns to its start so the half-plane repeats seamlessly.
static const int8_t ridge[32] = {1, 1, 1, -1, -1, 1, 1, 1, 1, -1, -1, -1, -1, 1, -1, -1,
                                 -1, 1, 1, -1, 1, 1, 1, -1, -1, 1, -1, -1, -1, 1, 1, -1};
// The hills in front of them, 0 to 2 cells above their base row.
static const int8_t hills[32] = {0, 1, 1, 2, 2, 2, 1, 0, 0, 0, 1, 2, 2, 1, 1, 1,
                                 2, 2, 2, 1, 0, 0, 1, 1, 2, 2, 2, 2, 1, 0, 0, 0};

// A plane cell is one 16-bit entry, hence x * 2. Entries without NT_ flags use palette 0 and low
// priority, which is what the far landscape wants.
static void put_b(int x, int y, uint16_t entry) { vdp_put(VRAM_PLANE_B + y * PLANE_ROW + x * 2, entry); }
static void put_a(int x, int y, uint16_t entry) { vdp_put(VRAM_PLANE_A + y * PLANE_ROW + x * 2, entry); }

// Draws both planes once; after that the landscape moves only by scrolling. The hills must come
// after the mountains, because they overwrite some of the cells these put down.
void draw_backgrounds(void)
{
    // Plane B, left half: stars, clouds, mountains, hills.
    static const uint8_t stars[][2] = {{3, 3}, {9, 2}, {14, 5}, {20, 3}, {27, 4}, {6, 7}, {17, 8}, {30, 9}, {24, 1}};
    // Even entries become the larger star, odd ones the single dot.
    for (unsigned i = 0; i < sizeof stars / sizeof stars[0]; i++)
        put_b(stars[i][0], stars[i][1], TILE_SKY + ((i & 1) ? S_DOT : S_STAR));
    static const uint8_t clouds[][2] = {{1, 4}, {12, 7}, {22, 5}};
    for (unsigned i = 0; i < sizeof clouds / sizeof clouds[0]; i++) {
        for (int cy = 0; cy < 2; cy++)
            for (int cx = 0; cx < 4; cx++)
                put_b(clouds[i][0] + cx, clouds[i][1] + cy, TILE_CLOUD + cy * 4 + cx);
    }
    const int base = 20; // mountains stand on row 20
    // The height of the ridge at the left edge of the current column, carried from one column to
    // the next.
    int h = 2;
    for (int x = 0; x < 32; x++) {
        // A slope cell reaches up to the higher of its two edges. Column 0 climbs from 2 to 3, so
        // its slope is at row 20 - 3 = 17 with rock in rows 18 to 20. Column 3 descends from 5 to
        // 4, so its slope is at row 15.
        int next = h + ridge[x];
        int top = ridge[x] > 0 ? next : h; // the slope cell's height
        // Slope cells at height 5 or more get the snowy tiles; the highest, in column 8, is at 7.
        int snowy = top >= 5;
        uint16_t slope = ridge[x] > 0 ? (snowy ? S_UP_SNOW : S_UP) : (snowy ? S_DOWN_SNOW : S_DOWN);
        put_b(x, base - top, TILE_SKY + slope);
        for (int y = base - top + 1; y <= base; y++) put_b(x, y, TILE_SKY + S_FILL);
        h = next;
    }
    for (int x = 0; x < 32; x++) {
        // The neighbours wrap around at 32, so the hill outline also joins where the second half
        // of the plane begins.
        int hh = hills[x], prev = hills[(x + 31) & 31], next = hills[(x + 1) & 31];
        // Rising wins over falling: a column higher than both neighbours gets the rising tile.
        // Column 5, at height 2 with 2 before it and 1 after it, gets the falling one.
        uint16_t top = prev < hh ? S_HILL_UP : next < hh ? S_HILL_DOWN : S_HILL_TOP;
        put_b(x, 21 - hh, TILE_SKY + top);
        // down to row 22 only: below it the ground covers plane B, and empty
        // cells cost the renderer nothing
        for (int y = 22 - hh; y <= 22; y++) put_b(x, y, TILE_SKY + S_HILL);
    }
    // The right half is the left half again: a VRAM copy per row.
    for (int y = 0; y < 32; y++) vdp_copy(VRAM_PLANE_B + y * PLANE_ROW + 64, VRAM_PLANE_B + y * PLANE_ROW, 64);

    // Plane A: the ground, rows 21 to 31, repeating every 8 columns. Tufts and
    // flowers are high priority so that shards fall behind them.
    static const uint8_t tufts[8] = {G_TUFT, 0, 0, G_FLOWER, 0, G_TUFT, G_TUFT, 0};
    for (int x = 0; x < 8; x++) {
        // Here 0 means no plant. That works because tile 0 of the ground is a grass top, which
        // isn't used in this row. A cell without a plant isn't written and keeps what it had.
        if (tufts[x]) put_a(x, 21, NT_PRIO | NT_PAL(1) | (TILE_GROUND + tufts[x]));
        put_a(x, 22, NT_PAL(1) | (TILE_GROUND + ((x & 2) ? G_TOP2 : G_TOP1)));
        put_a(x, 23, NT_PAL(1) | (TILE_GROUND + ((x == 2 || x == 6) ? G_DIRT2 : G_DIRT1)));
        put_a(x, 24, NT_PAL(1) | NT_HFLIP | (TILE_GROUND + ((x == 4) ? G_DIRT2 : G_DIRT1)));
        put_a(x, 25, NT_PAL(1) | (TILE_GROUND + ((x == 1) ? G_DEEP2 : G_DEEP1)));
        // The flips and the occasional stone depend on x + y, which makes diagonal patterns. Since
        // only 8 columns are computed and then copied, the pattern repeats every 64 pixels.
        for (int y = 26; y < 32; y++)
            put_a(x, y, NT_PAL(1) | ((x + y) & 1 ? NT_VFLIP : 0) | (TILE_GROUND + ((x + y) % 5 == 0 ? G_DEEP2 : G_DEEP1)));
    }
    // ... and copied along each row: 8 columns at a time, seven times.
    for (int y = 21; y < 32; y++) {
        uint16_t row = VRAM_PLANE_A + y * PLANE_ROW;
        // k starts at 1 because block 0 is the source. 16 bytes are 8 cells, and eight blocks fill
        // the row of 64.
        for (int k = 1; k < 8; k++) vdp_copy(row + k * 16, row, 16);
    }
}
