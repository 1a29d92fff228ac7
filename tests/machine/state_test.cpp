// Saved states: a machine saved and loaded plays on exactly as the unbroken run
// would have, the file is what its description says, and a bad file of any kind
// is refused with its message without touching the machine.
#include <gtest/gtest.h>
#include <nettle/sha2.h>
#include <zlib.h>
#include <unistd.h>
#include <cstring>
#include <string>
#include <vector>
#include "cart/embedded.h"
#include "host/state_file.h"
#include "machine/state.h"
#include "tests/fuzz/machine_run.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes embedded_image()
{
    const uint8_t* data = nullptr;
    size_t size = 0;
    if (!embedded_cart_image(&data, &size)) return {};
    return Bytes(data, data + size);
}

// The pad through a game: C starts it at tick 20, then the glider is steered by
// a walk that changes every seven ticks, with bolts, bursts and a nova now and then.
uint8_t pad_at(long tick)
{
    if (tick < 20) return 0;
    if (tick < 22) return 0x40;
    uint32_t x = uint32_t(tick / 7) * 2654435761u;
    x ^= x >> 13;
    static constexpr uint8_t moves[8] = {0x01, 0x02, 0x04, 0x08, 0x05, 0x0A, 0x00, 0x06};
    uint8_t pad = moves[(x >> 3) & 7];
    if (x & 0x100) pad |= 0x20;
    if ((x & 0x7000) == 0x7000) pad |= 0x40;
    if (tick % 150 == 149) pad |= 0x10;
    return pad;
}

// What both sound chips produced, taken from the rings after every tick as the
// audio thread would, but whole and without the stretching of a late fill.
struct Sound {
    std::vector<int16_t> left, right, psg;
};

void take_sound(Sound* out)
{
    SoundState& s = globals->sound;
    for (uint16_t p = s.fm_read_pos; p != s.fm_write_pos; p = uint16_t((p + 1) & sound_ring_mask)) {
        out->left.push_back(s.fm_ring_left[p]);
        out->right.push_back(s.fm_ring_right[p]);
    }
    for (uint16_t p = s.psg_read_pos; p != s.psg_write_pos; p = uint16_t((p + 1) & sound_ring_mask))
        out->psg.push_back(s.psg_ring[p]);
    s.fm_read_pos = s.fm_write_pos;
    s.psg_read_pos = s.psg_write_pos;
}

class StateTest : public ::testing::Test {
protected:
    machine_run::Run run{};
    bool opened = false;

    void open(const Bytes& image)
    {
        if (opened) machine_run::close(&run);
        ASSERT_TRUE(machine_run::open(&run, image.data(), uint32_t(image.size()), machine_run::surface_sizes[0]));
        opened = true;
    }
    void TearDown() override
    {
        if (opened) machine_run::close(&run);
    }

    // Ticks first .. last - 1 of the pad script, with the sound they make.
    void play(long first, long last, Sound* sound = nullptr)
    {
        for (long t = first; t < last; t++) {
            const char* fault = machine_run::tick(&run, pad_at(t), 0);
            ASSERT_EQ(fault, nullptr) << "tick " << t;
            Sound ignored;
            take_sound(sound ? sound : &ignored);
        }
    }

    Bytes surface() const
    {
        return Bytes(globals->framebuffer, globals->framebuffer + run.surface_bytes);
    }

    static Bytes payload()
    {
        Bytes p;
        state_write(&p);
        return p;
    }
};

TEST_F(StateTest, ALoadedStatePlaysOnAsTheUnbrokenRunDid)
{
    Bytes image = embedded_image();
    ASSERT_FALSE(image.empty());

    open(image);
    Sound straight_early, straight;
    play(0, 300, &straight_early);
    play(300, 600, &straight);
    Bytes straight_picture = surface();
    Bytes straight_end = payload();

    open(image);
    play(0, 300);
    Bytes file;
    state_encode(&file);

    // A machine of its own, from power-on, as a new process would have it.
    open(image);
    play(0, 5);
    ASSERT_EQ(state_decode(file.data(), file.size()), StateLoad::loaded);
    Sound resumed;
    play(300, 600, &resumed);

    EXPECT_TRUE(surface() == straight_picture) << "the last picture differs";
    // 300 ticks of four frames of 367 samples from each chip.
    ASSERT_EQ(straight.left.size(), 300u * 4 * 367);
    EXPECT_TRUE(resumed.left == straight.left);
    EXPECT_TRUE(resumed.right == straight.right);
    EXPECT_TRUE(resumed.psg == straight.psg);
    EXPECT_TRUE(payload() == straight_end) << "the machines differ at the end";
    // The game made sound and changed the picture in the second half, so the
    // comparison above is not one of silences.
    bool sounding = false;
    for (int16_t v : straight.psg) sounding = sounding || v != 0;
    for (int16_t v : straight.left) sounding = sounding || v != 0;
    EXPECT_TRUE(sounding);
}

// The rewind history reads a state where it lies: the pieces in order are the
// payload, and the memories are the machine's own, not copies of them.
TEST_F(StateTest, ThePiecesAreThePayloadByteForByte)
{
    open(embedded_image());
    play(0, 120);
    Bytes fields, joined;
    std::vector<StatePiece> pieces;
    state_pieces(&fields, &pieces);
    bool memory_in_place = false;
    for (const StatePiece& piece : pieces) {
        joined.insert(joined.end(), piece.data, piece.data + piece.size);
        memory_in_place = memory_in_place || piece.data == reinterpret_cast<const uint8_t*>(globals->cpu.m68kRam);
    }
    EXPECT_TRUE(joined == payload());
    EXPECT_TRUE(memory_in_place);
    EXPECT_LT(fields.size(), joined.size() / 16) << "the memories were copied";
}

// ---- the file as docs/state-format.md describes it -------------------------------------

uint32_t get32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

// A file made from its parts by the layout, with a CRC that holds.
Bytes make_file(const Bytes& payload, uint32_t version, const uint8_t digest[32], uint32_t length)
{
    uLongf packed = compressBound(uLong(payload.size()));
    Bytes file(52 + packed);
    EXPECT_EQ(compress2(file.data() + 52, &packed, payload.data(), uLong(payload.size()), 1), Z_OK);
    file.resize(52 + packed);
    std::memcpy(file.data(), "VORNESAV", 8);
    put32(&file[8], version);
    std::memcpy(&file[12], digest, 32);
    put32(&file[44], length);
    uLong crc = crc32(crc32(0L, Z_NULL, 0), file.data(), 48);
    crc = crc32(crc, file.data() + 52, uInt(file.size() - 52));
    put32(&file[48], uint32_t(crc));
    return file;
}

void file_sha256(const Bytes& image, uint8_t digest[32])
{
    sha256_ctx c;
    sha256_init(&c);
    sha256_update(&c, image.size(), image.data());
    sha256_digest(&c, 32, digest);
}

TEST_F(StateTest, TheFileIsItsHeaderThenTheCompressedPayload)
{
    Bytes image = embedded_image();
    open(image);
    play(0, 40);
    Bytes file;
    state_encode(&file);
    Bytes p = payload();

    ASSERT_GT(file.size(), state_header_bytes);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 8), "VORNESAV");
    EXPECT_EQ(get32(&file[8]), state_format_version);
    uint8_t digest[32];
    file_sha256(image, digest);
    EXPECT_EQ(std::memcmp(&file[12], digest, 32), 0) << "the digest is the image file's SHA-256";
    EXPECT_EQ(get32(&file[44]), p.size());
    Bytes inflated(p.size());
    uLongf got = uLongf(p.size());
    ASSERT_EQ(uncompress(inflated.data(), &got, file.data() + 52, uLong(file.size() - 52)), Z_OK);
    EXPECT_TRUE(inflated == p);
    uLong crc = crc32(crc32(0L, Z_NULL, 0), file.data(), 48);
    crc = crc32(crc, file.data() + 52, uInt(file.size() - 52));
    EXPECT_EQ(get32(&file[48]), uint32_t(crc));
    // The work RAM follows the Z80 (40 bytes) and 68000 (116 bytes) records, each
    // console word little-endian.
    const uint16_t* ram = globals->cpu.m68kRam;
    bool ram_in_place = true;
    for (int i = 0; i < 0x8000; i++)
        ram_in_place = ram_in_place && p[156 + 2 * i] == uint8_t(ram[i]) && p[157 + 2 * i] == uint8_t(ram[i] >> 8);
    EXPECT_TRUE(ram_in_place);
}

// ---- bad files ---------------------------------------------------------------------------

// Everything a load could touch: the machine record, its blocks, the rings and the surface.
struct Snapshot {
    Bytes record, ram, vram, z80_ram, rings, surface;
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const machine_run::Run& run)
{
    const Globals* g = globals;
    auto bytes = [](const void* p, size_t n) {
        auto* b = static_cast<const uint8_t*>(p);
        return Bytes(b, b + n);
    };
    Snapshot s;
    s.record = bytes(g, sizeof(Globals));
    s.ram = bytes(g->cpu.m68kRam, 0x10000);
    s.vram = bytes(g->Vram, 0x10000);
    s.z80_ram = bytes(g->z80Ram, 0x2000);
    for (const int16_t* ring : {g->sound.fm_ring_left, g->sound.fm_ring_right, g->sound.psg_ring}) {
        Bytes r = bytes(ring, sound_ring_bytes);
        s.rings.insert(s.rings.end(), r.begin(), r.end());
    }
    s.surface = bytes(g->framebuffer, size_t(run.surface_bytes));
    return s;
}

TEST_F(StateTest, BadFilesAreRefusedWithTheirMessageAndLeaveTheMachineAsItWas)
{
    Bytes image = embedded_image();
    // A state of another image: the same game with one byte of its last block changed.
    Bytes other_image = image;
    other_image.back() ^= 0x01;
    open(other_image);
    play(0, 30);
    Bytes other_file;
    state_encode(&other_file);

    open(image);
    play(0, 120);
    Bytes good;
    state_encode(&good);
    Bytes good_payload = payload();
    uint8_t digest[32];
    std::memcpy(digest, &good[12], 32);
    // The machine moves on, so that a load that went through would show.
    play(120, 150);
    const Snapshot before = snapshot(run);

    struct Case {
        std::string what;
        Bytes file;
        StateLoad expected;
    };
    std::vector<Case> cases;
    for (size_t n = 0; n < good.size(); n++)
        cases.push_back({"cut at " + std::to_string(n), Bytes(good.begin(), good.begin() + long(n)), StateLoad::damaged});
    Bytes magic = good;
    magic[3] ^= 0x20;
    cases.push_back({"wrong magic", magic, StateLoad::damaged});
    cases.push_back({"newer version", make_file(good_payload, state_format_version + 1, digest, uint32_t(good_payload.size())),
                     StateLoad::newer_version});
    cases.push_back({"version 0", make_file(good_payload, 0, digest, uint32_t(good_payload.size())), StateLoad::damaged});
    cases.push_back({"another image", other_file, StateLoad::other_cartridge});
    for (long delta : {-1L, 1L}) {
        cases.push_back({"length " + std::to_string(delta),
                         make_file(good_payload, state_format_version, digest, uint32_t(long(good_payload.size()) + delta)),
                         StateLoad::damaged});
    }
    Bytes longer = good_payload;
    longer.push_back(0);
    cases.push_back({"a byte too many", make_file(longer, state_format_version, digest, uint32_t(longer.size())),
                     StateLoad::damaged});
    for (size_t i = 0; i < good.size(); i++) {
        Bytes flipped = good;
        flipped[i] ^= uint8_t(1 << (i % 8));
        cases.push_back({"bit " + std::to_string(i % 8) + " of byte " + std::to_string(i), flipped, StateLoad::damaged});
    }
    std::vector<StateCheckedField> fields = state_checked_fields();
    ASSERT_GT(fields.size(), 100u);
    for (const StateCheckedField& f : fields) {
        ASSERT_LE(f.offset + f.bytes, good_payload.size()) << f.name;
        Bytes bad = good_payload;
        for (uint32_t i = 0; i < f.bytes; i++) bad[f.offset + i] = uint8_t(f.bad_value >> (8 * i));
        cases.push_back({std::string(f.name) + " = " + std::to_string(f.bad_value) + " at " + std::to_string(f.offset),
                         make_file(bad, state_format_version, digest, uint32_t(bad.size())), StateLoad::damaged});
    }

    for (const Case& c : cases) {
        ASSERT_EQ(state_decode(c.file.data(), c.file.size()), c.expected) << c.what;
        ASSERT_TRUE(snapshot(run) == before) << c.what << " changed the machine";
    }
    EXPECT_STREQ(state_load_message(StateLoad::damaged), "the state file is damaged");
    EXPECT_STREQ(state_load_message(StateLoad::other_cartridge), "this state belongs to another cartridge");
    EXPECT_STREQ(state_load_message(StateLoad::newer_version), "this state was made by a newer version of Vorne");

    // The file all of them were made from loads, and brings back the machine of tick 120.
    ASSERT_EQ(state_decode(good.data(), good.size()), StateLoad::loaded);
    EXPECT_FALSE(snapshot(run) == before);
    EXPECT_TRUE(payload() == good_payload);
}

// The survey covers the fields whose range keeps the machine's indexing inside
// its tables, and one value just outside is refused on its own.
TEST_F(StateTest, EachCheckedFieldRefusesAValueOutsideItsRange)
{
    open(embedded_image());
    play(0, 60);
    Bytes good = payload();
    std::vector<StateCheckedField> fields = state_checked_fields();
    for (const char* name : {"m68k.pc", "z80.bank", "fm.env_counter", "fm.key_code", "fm.ar_row", "psg.half_period",
                             "vdp.reg7", "vdp.cram", "sound.sample_rate", "fm.lfo_step", "psg.amplitude"}) {
        bool found = false;
        for (const StateCheckedField& f : fields) found = found || std::string(f.name) == name;
        EXPECT_TRUE(found) << name;
    }
    for (const StateCheckedField& f : fields) {
        Bytes bad = good;
        for (uint32_t i = 0; i < f.bytes; i++) bad[f.offset + i] = uint8_t(f.bad_value >> (8 * i));
        EXPECT_FALSE(state_read(bad.data(), bad.size())) << f.name << " at " << f.offset;
    }
    EXPECT_TRUE(state_read(good.data(), good.size()));
}

// The 68000 may be running from work RAM when the state is taken, also in the
// last stretch of it, where its rounds run from a copy of the program words.
TEST_F(StateTest, The68000GoesOnFromWorkRamWhereverItWas)
{
    open(embedded_image());
    play(0, 30);
    for (uint32_t address : {0xFF8000u, 0xFFFFF0u}) {
        SCOPED_TRACE(address);
        uint16_t* ram = globals->cpu.m68kRam;
        ram[(address & 0xFFFF) / 2] = 0x5280;       // ADDQ.L #1,D0
        ram[(address & 0xFFFF) / 2 + 1] = 0x60FC;   // BRA.S back to it
        globals->cpu.int_mask = 0x700;              // nothing takes it away from the loop
        jump_to_address(globals, address);
        play(30, 31);
        Bytes at = payload();
        play(31, 41);
        Bytes straight = payload();
        uint32_t pc = pc_address(globals, globals->cpu.pc);
        EXPECT_TRUE(pc == address || pc == address + 2) << std::hex << pc;
        // Elsewhere before the load: a loop that counts down instead.
        ram[0x9000 / 2] = 0x5380;   // SUBQ.L #1,D0
        ram[0x9000 / 2 + 1] = 0x60FC;
        jump_to_address(globals, 0xFF9000);
        play(41, 42);
        ASSERT_TRUE(state_read(at.data(), at.size()));
        play(31, 41);
        EXPECT_TRUE(payload() == straight);
    }
}

// The table bases, masks and picture width are not stored: they follow from the
// registers of the loaded state, whatever the machine had before.
TEST_F(StateTest, TheVdpsTableBasesFollowTheLoadedRegisters)
{
    open(embedded_image());
    play(0, 30);
    struct Setting {
        int reg;
        uint8_t value;
    };
    const Setting settings[] = {{12, 0x00}, {2, 0x38}, {3, 0x3E}, {4, 0x07}, {5, 0x7F}, {13, 0x3F}, {16, 0x11}};
    for (const Setting& s : settings) vdp_register_write(s.reg, s.value);
    const VdpState narrow = globals->vdp;
    const int32_t narrow_width = globals->active_width;
    Bytes at = payload();
    for (const Setting& s : {Setting{12, 0x81}, Setting{2, 0x08}, Setting{3, 0x02}, Setting{4, 0x01}, Setting{5, 0x01},
                             Setting{13, 0x01}, Setting{16, 0x02}})
        vdp_register_write(s.reg, s.value);
    ASSERT_NE(globals->active_width, narrow_width);
    ASSERT_TRUE(state_read(at.data(), at.size()));
    EXPECT_EQ(globals->active_width, 256);
    const VdpState& v = globals->vdp;
    EXPECT_EQ(v.plane_a_base, narrow.plane_a_base);
    EXPECT_EQ(v.plane_b_base, narrow.plane_b_base);
    EXPECT_EQ(v.window_base, narrow.window_base);
    EXPECT_EQ(v.sprite_base, narrow.sprite_base);
    EXPECT_EQ(v.sprite_base_mask, narrow.sprite_base_mask);
    EXPECT_EQ(v.hscroll_base, narrow.hscroll_base);
    EXPECT_EQ(v.plane_row_shift, narrow.plane_row_shift);
    EXPECT_EQ(v.plane_row_mask, narrow.plane_row_mask);
    EXPECT_EQ(v.plane_v_mask, narrow.plane_v_mask);
}

TEST_F(StateTest, FilesAreWrittenWholeAndReadBack)
{
    open(embedded_image());
    play(0, 50);
    Bytes at50 = payload();
    std::string path = ::testing::TempDir() + "vorne_state_" + std::to_string(getpid()) + ".state";
    std::string error;
    ASSERT_TRUE(state_save_file(path, &error)) << error;
    play(50, 60);
    ASSERT_EQ(state_load_file(path, &error), StateLoad::loaded);
    EXPECT_TRUE(payload() == at50);

    // A cut file names itself and its fault; a missing one says why it cannot be read.
    FILE* f = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(ftruncate(fileno(f), 100), 0);
    std::fclose(f);
    EXPECT_EQ(state_load_file(path, &error), StateLoad::damaged);
    EXPECT_EQ(error, path + ": the state file is damaged");
    std::remove(path.c_str());
    EXPECT_EQ(state_load_file(path, &error), StateLoad::unreadable);
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
    EXPECT_EQ(state_load_file(::testing::TempDir(), &error), StateLoad::unreadable);
    EXPECT_NE(error.find("Is a directory"), std::string::npos) << error;
    EXPECT_FALSE(state_save_file(::testing::TempDir() + "no/such/folder/x.state", &error));
    EXPECT_NE(error.find("cannot write the state"), std::string::npos) << error;
}

}
