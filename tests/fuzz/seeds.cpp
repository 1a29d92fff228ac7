// Writes a small seed corpus for one fuzz target: vorne-fuzz-seeds TARGET FOLDER.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

static void write_seed(const std::string& folder, const std::string& name, const Bytes& bytes)
{
    std::ofstream(folder + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

static void put24(Bytes& b, uint32_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v >> 16));
}

// Presence mask, six 24-bit lengths, then content.
static std::vector<Bytes> resource_seeds()
{
    struct Seed {
        uint8_t present;
        uint32_t lengths[6];
    };
    const Seed seeds[] = {
        {0x7F, {16, 16, 16, 16, 16, 16384}},   // the program's own block wins
        {0x41, {70000, 0, 0, 0, 0, 0}},        // over the 64000 limit
        {0x46, {0, 0, 20, 0, 0, 0}},           // the SD card sibling
        {0x48, {0, 0, 0, 64000, 0, 0}},
        {0x30, {0, 0, 0, 0, 100, 65536}},      // no platform record: files only
    };
    std::vector<Bytes> out;
    for (const Seed& s : seeds) {
        Bytes b{s.present};
        for (uint32_t l : s.lengths) put24(b, l);
        for (int i = 0; i < 32; i++) b.push_back(uint8_t(i * 37));
        out.push_back(b);
    }
    return out;
}

// ---- whole machine -------------------------------------------------------------
// Image bytes, then n pad bytes, then the surface choice, then n. The program
// (tests/fuzz/seed_program.s, assembled) starts at 0x200 with its interrupt
// handlers at 0x400 and 0x410.
static const uint8_t seed_program[] = {
    0x41, 0xF9, 0x00, 0xC0, 0x00, 0x04, 0x43, 0xF9, 0x00, 0xC0, 0x00, 0x00, 0x30, 0xBC, 0x81, 0x74,
    0x30, 0xBC, 0x8C, 0x81, 0x30, 0xBC, 0x82, 0x30, 0x30, 0xBC, 0x84, 0x07, 0x30, 0xBC, 0x85, 0x7C,
    0x30, 0xBC, 0x8D, 0x3F, 0x30, 0xBC, 0x8A, 0x10, 0x30, 0xBC, 0x80, 0x14, 0x30, 0xBC, 0x8F, 0x02,
    0x30, 0xBC, 0x90, 0x11, 0x30, 0xBC, 0x92, 0x85, 0x20, 0xBC, 0xC0, 0x00, 0x00, 0x00, 0x72, 0x3F,
    0x30, 0x01, 0xC0, 0xFC, 0x01, 0x23, 0x32, 0x80, 0x51, 0xC9, 0xFF, 0xF6, 0x20, 0xBC, 0x40, 0x00,
    0x00, 0x00, 0x32, 0x3C, 0x3F, 0xFF, 0x70, 0x00, 0x32, 0x80, 0x06, 0x40, 0x11, 0x11, 0x51, 0xC9,
    0xFF, 0xF8, 0x30, 0xBC, 0x93, 0x80, 0x30, 0xBC, 0x94, 0x00, 0x30, 0xBC, 0x95, 0x00, 0x30, 0xBC,
    0x96, 0x00, 0x30, 0xBC, 0x97, 0x00, 0x20, 0xBC, 0x40, 0x00, 0x00, 0x83, 0x30, 0xBC, 0x93, 0x00,
    0x30, 0xBC, 0x94, 0x04, 0x30, 0xBC, 0x97, 0x80, 0x20, 0xBC, 0x40, 0x00, 0x00, 0x82, 0x32, 0xBC,
    0x5A, 0x00, 0x33, 0xFC, 0x01, 0x00, 0x00, 0xA1, 0x11, 0x00, 0x33, 0xFC, 0x00, 0x00, 0x00, 0xA1,
    0x12, 0x00, 0x45, 0xFA, 0x01, 0x7A, 0x47, 0xF9, 0x00, 0xA0, 0x00, 0x00, 0x32, 0x3C, 0x00, 0x2B,
    0x16, 0xDA, 0x51, 0xC9, 0xFF, 0xFC, 0x33, 0xFC, 0x01, 0x00, 0x00, 0xA1, 0x12, 0x00, 0x33, 0xFC,
    0x00, 0x00, 0x00, 0xA1, 0x11, 0x00, 0x13, 0xFC, 0x00, 0x9F, 0x00, 0xC0, 0x00, 0x11, 0x13, 0xFC,
    0x00, 0x8E, 0x00, 0xC0, 0x00, 0x11, 0x13, 0xFC, 0x00, 0x0F, 0x00, 0xC0, 0x00, 0x11, 0x13, 0xFC,
    0x00, 0x90, 0x00, 0xC0, 0x00, 0x11, 0x49, 0xF9, 0x00, 0xA0, 0x40, 0x00, 0x18, 0xBC, 0x00, 0x22,
    0x19, 0x7C, 0x00, 0x0F, 0x00, 0x01, 0x18, 0xBC, 0x00, 0x27, 0x19, 0x7C, 0x00, 0x3F, 0x00, 0x01,
    0x18, 0xBC, 0x00, 0x24, 0x19, 0x7C, 0x00, 0xF0, 0x00, 0x01, 0x13, 0xFC, 0x00, 0x40, 0x00, 0xA1,
    0x00, 0x09, 0x46, 0xFC, 0x20, 0x00, 0x13, 0xFC, 0x00, 0x40, 0x00, 0xA1, 0x00, 0x03, 0x16, 0x39,
    0x00, 0xA1, 0x00, 0x03, 0x13, 0xFC, 0x00, 0x00, 0x00, 0xA1, 0x00, 0x03, 0x18, 0x39, 0x00, 0xA1,
    0x00, 0x03, 0x52, 0x82, 0x30, 0x02, 0x02, 0x40, 0x0F, 0xFF, 0x20, 0xBC, 0x7C, 0x00, 0x00, 0x03,
    0x32, 0x80, 0x20, 0xBC, 0x40, 0x00, 0x00, 0x10, 0x32, 0x83, 0x3A, 0x10, 0x4B, 0xF9, 0x00, 0xFF,
    0x00, 0x00, 0x3A, 0xC3, 0x2A, 0xC2, 0xDC, 0x43, 0x60, 0x00, 0xFF, 0xBC, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x52, 0x79, 0x00, 0xFF, 0x01, 0x00, 0x4E, 0x73, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x52, 0x79, 0x00, 0xFF, 0x01, 0x02, 0x3E, 0x39, 0x00, 0xC0, 0x00, 0x04, 0x4E, 0x73, 0xF3, 0x31,
    0x00, 0x20, 0xED, 0x56, 0x3E, 0x9F, 0x32, 0x11, 0x7F, 0xFB, 0x3E, 0x28, 0x32, 0x00, 0x40, 0x3A,
    0x00, 0x40, 0x3E, 0xF0, 0x32, 0x01, 0x40, 0x3E, 0x01, 0x32, 0x00, 0x60, 0x3A, 0x00, 0x80, 0x04,
    0x78, 0xE6, 0x0F, 0xF6, 0x80, 0x32, 0x11, 0x7F, 0x18, 0xE0,
};

static void put32be(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++) b[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

static Bytes seed_image(size_t size)
{
    Bytes image(size, 0);
    put32be(image, 0x000, 0x00FFFE00);   // stack
    put32be(image, 0x004, 0x00000200);   // reset
    put32be(image, 0x070, 0x00000400);   // level 4: horizontal
    put32be(image, 0x078, 0x00000410);   // level 6: vertical
    image[0x1F0] = 'U';
    std::memcpy(image.data() + 0x200, seed_program, sizeof(seed_program));
    return image;
}

static std::vector<Bytes> machine_seeds()
{
    struct Seed {
        size_t image_size;
        uint8_t surface;
        uint8_t ticks;
    };
    const Seed seeds[] = {
        {0x800, 0, 4},      // 320 x 240
        {0x800, 1, 4},      // 240 x 320
        {0x4000, 4, 3},     // too narrow and too low for the picture
        {0x4001, 5, 2},     // a last block of one byte, a tiny surface
        {0x8000, 2, 1},     // two whole blocks
    };
    std::vector<Bytes> out;
    for (const Seed& s : seeds) {
        Bytes b = seed_image(s.image_size);
        for (int t = 0; t < s.ticks; t++) b.push_back(uint8_t(0x80 >> (t % 8) | (t & 1 ? 0x10 : 0)));
        b.push_back(s.surface);
        b.push_back(s.ticks);
        out.push_back(b);
    }
    // Random words run as a program.
    Bytes noise = seed_image(0x1000);
    for (size_t i = 0x200; i < noise.size(); i++) noise[i] = uint8_t((i * 2654435761u) >> 13);
    noise.push_back(0);
    noise.push_back(0);
    out.push_back(noise);
    return out;
}

// ---- VDP ports -----------------------------------------------------------------
// Surface choice, then operations: kind (0 control, 1 data, 2 status read,
// 3 data read, 4 acknowledge, 5 draw a line) and, for 0, 1 and 5, a big-endian word.
static void op(Bytes& b, uint8_t kind, uint16_t word)
{
    b.push_back(kind);
    if (kind == 0 || kind == 1 || kind == 5) {
        b.push_back(uint8_t(word >> 8));
        b.push_back(uint8_t(word));
    }
}

static void control_long(Bytes& b, uint32_t command)
{
    op(b, 0, uint16_t(command >> 16));
    op(b, 0, uint16_t(command));
}

static Bytes vdp_setup(uint8_t surface, bool wide)
{
    Bytes b{surface};
    const uint16_t registers[] = {0x8014, 0x8174, 0x8230, 0x832C, 0x8407, 0x857C, 0x8600, 0x8700,
                                  0x8A10, 0x8B00, uint16_t(wide ? 0x8C81 : 0x8C00), 0x8D3F,
                                  0x8E00, 0x8F02, 0x9011, 0x9100, 0x9285};
    for (uint16_t r : registers) op(b, 0, r);
    control_long(b, 0xC0000000);   // CRAM 0
    for (int i = 0; i < 64; i++) op(b, 1, uint16_t(i * 0x0123 & 0x0EEE));
    control_long(b, 0x40000000);   // VRAM 0: patterns
    for (int i = 0; i < 512; i++) op(b, 1, uint16_t(i * 0x1111 + 0x0123));
    control_long(b, 0x40000003);   // VRAM 0xC000: plane A
    for (int i = 0; i < 256; i++) op(b, 1, uint16_t(i | (i & 8 ? 0x8000 : 0) | (i & 0x30) << 9));
    control_long(b, 0x78000003);   // VRAM 0xF800: sprites
    for (int i = 0; i < 8; i++) {
        op(b, 1, uint16_t(0x80 + i * 24));
        op(b, 1, uint16_t(0x0F00 | (i + 1)));
        op(b, 1, uint16_t(i * 9 | (i & 1 ? 0x8000 : 0) | (i & 2 ? 0x0800 : 0)));
        op(b, 1, uint16_t(0x80 + i * 30));
    }
    control_long(b, 0x40000010);   // VSRAM 0
    op(b, 1, 0x0010);
    op(b, 1, 0x0020);
    return b;
}

static std::vector<Bytes> vdp_seeds()
{
    std::vector<Bytes> out;
    out.push_back(vdp_setup(0, true));
    out.push_back(vdp_setup(1, false));   // 240 x 320
    Bytes dma = vdp_setup(4, true);
    // A transfer from work RAM, a fill and a copy, with reads in between.
    for (uint16_t r : {0x9380, 0x9400, 0x9500, 0x9680, 0x977F}) op(dma, 0, r);
    control_long(dma, 0x40000080);
    op(dma, 2, 0);
    for (uint16_t r : {0x9300, 0x9402, 0x9780}) op(dma, 0, r);
    control_long(dma, 0x60000082);
    op(dma, 1, 0xAB00);
    for (uint16_t r : {0x9300, 0x9401, 0x9500, 0x9600, 0x97C0}) op(dma, 0, r);
    control_long(dma, 0x000000C3);
    control_long(dma, 0x00000000);   // VRAM read
    op(dma, 3, 0);
    op(dma, 3, 0);
    op(dma, 5, 100);
    op(dma, 4, 0);
    out.push_back(dma);
    Bytes small = vdp_setup(5, false);
    op(small, 0, 0x8C81);
    out.push_back(small);
    return out;
}

// ---- sound chips ---------------------------------------------------------------
// Operations of three bytes: kind (0 FM port, 1 PSG port, 2 to a line, 3 end
// of frame, 4 fill, 5 timers and status), then two argument bytes.
static void sound_op(Bytes& b, uint8_t kind, uint8_t a, uint8_t v)
{
    b.push_back(kind);
    b.push_back(a);
    b.push_back(v);
}

static void fm_register(Bytes& b, int part, uint8_t reg, uint8_t value)
{
    sound_op(b, 0, uint8_t(part * 2), reg);
    sound_op(b, 0, uint8_t(part * 2 + 1), value);
}

static std::vector<Bytes> sound_seeds()
{
    std::vector<Bytes> out;
    Bytes voice;
    // One FM voice on every channel, keyed on and off, with the PSG playing.
    for (int part = 0; part < 2; part++) {
        for (int ch = 0; ch < 3; ch++) {
            for (int op4 = 0; op4 < 4; op4++) {
                uint8_t slot = uint8_t(ch + op4 * 4);
                fm_register(voice, part, uint8_t(0x30 + slot), 0x71);
                fm_register(voice, part, uint8_t(0x40 + slot), uint8_t(op4 == 3 ? 0x00 : 0x23));
                fm_register(voice, part, uint8_t(0x50 + slot), 0x1F);
                fm_register(voice, part, uint8_t(0x60 + slot), 0x05);
                fm_register(voice, part, uint8_t(0x70 + slot), 0x02);
                fm_register(voice, part, uint8_t(0x80 + slot), 0x11);
            }
            fm_register(voice, part, uint8_t(0xA4 + ch), 0x22);
            fm_register(voice, part, uint8_t(0xA0 + ch), 0x69);
            fm_register(voice, part, uint8_t(0xB0 + ch), 0x32);
            fm_register(voice, part, uint8_t(0xB4 + ch), 0xC0);
        }
    }
    fm_register(voice, 0, 0x22, 0x0B);   // LFO
    fm_register(voice, 0, 0x24, 0xF0);   // timer A
    fm_register(voice, 0, 0x26, 0xC0);   // timer B
    fm_register(voice, 0, 0x27, 0x3F);
    for (int ch = 0; ch < 6; ch++) fm_register(voice, 0, 0x28, uint8_t(0xF0 | (ch < 3 ? ch : ch + 1)));
    for (uint8_t v : {0x8E, 0x0F, 0x90, 0xA7, 0x05, 0xB3, 0xC1, 0x02, 0xD0, 0xE4, 0xF2}) sound_op(voice, 1, 0, v);
    for (int frame = 0; frame < 4; frame++) {
        for (int line = 20; line < 262; line += 60) {
            sound_op(voice, 2, uint8_t(line), 0);
            sound_op(voice, 5, 0, 0);
            fm_register(voice, 0, 0x2A, uint8_t(line));   // DAC
        }
        sound_op(voice, 3, 0, 0);
    }
    Bytes drained = voice;
    for (uint16_t frames : {2048, 612, 0, 1, 4097, 20000}) sound_op(drained, 4, uint8_t(frames >> 8), uint8_t(frames));
    fm_register(drained, 0, 0x2B, 0x80);   // DAC on
    out.push_back(voice);
    out.push_back(drained);
    return out;
}

// ---- preferences store ---------------------------------------------------------
// Mode (bit 0: raw value file), then a four-byte type and the value's bytes.
static std::vector<Bytes> prefs_seeds()
{
    struct Seed {
        uint8_t mode;
        uint32_t type;
        size_t length;
    };
    const Seed seeds[] = {
        {0, 3, 8},    // the block as saved
        {0, 3, 7},    // one byte short
        {0, 1, 8},    // text
        {0, 3, 0},
        {0, 3, 300},
        {1, 3, 8},    // the same file written directly
    };
    std::vector<Bytes> out;
    for (const Seed& s : seeds) {
        Bytes b{s.mode};
        for (int i = 0; i < 4; i++) b.push_back(uint8_t(s.type >> (8 * i)));
        for (size_t i = 0; i < s.length; i++) b.push_back(uint8_t(i == 4 ? 1 : i * 17));
        out.push_back(b);
    }
    out.push_back(Bytes{1, 3, 0});   // a value file shorter than its type
    return out;
}

// ---- state reader ----------------------------------------------------------------
// An odd first byte, then changes to the real payload: offset (24 bits), value,
// count. Offsets 0.. are the Z80 and 68000 records, 156.. the work RAM.
static std::vector<Bytes> state_seeds()
{
    struct Change {
        uint32_t offset;
        uint8_t value, count;
    };
    const std::vector<std::vector<Change>> lists = {
        {},                                    // the real state as it is
        {{100, 0x10, 2}},                      // the 68000's pc elsewhere
        {{156, 0x4E, 0}, {157, 0x71, 0}},      // a NOP in work RAM
        {{0x22100, 0xFF, 40}},                 // into the sound records
        {{0x22600, 0x00, 200}},
        // One byte in each stretch of registers, the records after the memories too.
        {{2, 0x12, 0}, {40, 0x01, 0}, {60, 0x34, 3}, {118, 0x80, 0}, {0x220A0, 0x00, 0}, {0x22180, 0x03, 0},
         {0x22400, 0x10, 1}, {0x22800, 0x07, 0}, {0x22A00, 0x20, 0}, {0x22C00, 0x01, 0}, {0x22D00, 0x00, 3},
         {0x22E00, 0x3F, 0}, {0x22F00, 0x02, 0}},
    };
    std::vector<Bytes> out;
    for (const auto& list : lists) {
        Bytes b{1};
        for (const Change& c : list) {
            put24(b, c.offset);
            b.push_back(c.value);
            b.push_back(c.count);
        }
        out.push_back(b);
    }
    out.push_back(Bytes{0, 'V', 'O', 'R', 'N', 'E', 'S', 'A', 'V', 1, 0, 0, 0});   // a header cut short
    return out;
}

struct Target {
    const char* name;
    std::vector<Bytes> (*seeds)();
};

static const Target targets[] = {
    {"resources", resource_seeds},
    {"machine", machine_seeds},
    {"vdp", vdp_seeds},
    {"sound", sound_seeds},
    {"prefs", prefs_seeds},
    {"state", state_seeds},
};

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: vorne-fuzz-seeds TARGET FOLDER\n");
        return 2;
    }
    for (const Target& t : targets) {
        if (std::strcmp(argv[1], t.name) != 0) continue;
        std::vector<Bytes> seeds = t.seeds();
        for (size_t i = 0; i < seeds.size(); i++) write_seed(argv[2], "seed" + std::to_string(i), seeds[i]);
        return 0;
    }
    std::fprintf(stderr, "vorne-fuzz-seeds: no target %s\n", argv[1]);
    return 2;
}
