// Sprites: the link-chain walk with its per-line limits, then the drawing of the
// selected sprites of each priority back to front.
#include <cstring>
#include "vdp/tiles.h"

// The table's words from entry 0 on, n words, wrapping at the end of VRAM (only a
// table near the top in the 256-pixel mode reaches past it): how many of them lie
// before the end.
static uint32_t words_before_end(uint32_t first, uint32_t n)
{
    return n < 0x8000 - first ? n : 0x8000 - first;
}

static bool table_matches(const uint16_t* vram, uint32_t first, const uint16_t* copy, uint32_t n)
{
    uint32_t head = words_before_end(first, n);
    return std::memcmp(vram + first, copy, head * 2) == 0 && std::memcmp(vram, copy + head, (n - head) * 2) == 0;
}

static void copy_table(const uint16_t* vram, uint32_t first, uint16_t* copy, uint32_t n)
{
    uint32_t head = words_before_end(first, n);
    std::memcpy(copy, vram + first, head * 2);
    std::memcpy(copy + head, vram, (n - head) * 2);
}

// Follows the links from sprite 0 to link 0 or the 80th entry and keeps every
// entry, then files the chain positions under the lines 0 to 223 each entry
// crosses. The walk reads only the entries it visits, so those (and the ones
// between) are all the decoded chain depends on besides I2.
static void decode_chain(const uint16_t* vram, uint32_t first, int i2, SpriteChain* c)
{
    uint32_t link = 0, last = 0;
    int length = 0;
    for (;;) {
        // An entry's four words never straddle the end of VRAM: it is 8-byte aligned.
        const uint16_t* s = vram + ((first + link * 4) & 0x7FFF);
        uint32_t w1 = s[1];
        SpriteCacheEntry& e = c->entries[length++];
        e.y = static_cast<int16_t>(int((uint32_t(s[0]) >> i2) & 0x1FF) - 128);
        e.x = static_cast<int16_t>(int(s[3] & 0x1FF) - 120);
        e.pattern = s[2];
        e.height = static_cast<uint8_t>(((w1 >> 8) & 3) + 1);
        e.width = static_cast<uint8_t>(((w1 >> 10) & 3) + 1);
        if (link > last) last = link;
        link = w1 & 0x7F;
        if (link == 0 || length == 80) break;
    }
    c->length = length;
    c->compared = int32_t(last + 1);
    copy_table(vram, first, c->source, (last + 1) * 4);
    c->interlace = static_cast<uint8_t>(i2);
    c->valid = 1;

    // Counting sort by line: counts, then starts, then the members in chain order.
    uint16_t* start = c->line_start;
    std::memset(start, 0, sizeof c->line_start);
    auto lines_of = [](const SpriteCacheEntry& e, int* from, int* to) {
        *from = e.y < 0 ? 0 : e.y;
        *to = e.y + 8 * e.height > 224 ? 224 : e.y + 8 * e.height;
    };
    for (int i = 0; i < length; i++) {
        int from, to;
        lines_of(c->entries[i], &from, &to);
        for (int line = from; line < to; line++) start[line + 1]++;
    }
    for (int line = 0; line < 224; line++) start[line + 1] = static_cast<uint16_t>(start[line + 1] + start[line]);
    uint16_t fill[224];
    std::memcpy(fill, start, sizeof fill);
    for (int i = 0; i < length; i++) {
        int from, to;
        lines_of(c->entries[i], &from, &to);
        for (int line = from; line < to; line++) c->members[fill[line]++] = static_cast<uint8_t>(i);
    }
}

// The decoded chain, decoded again when the table words it came from or the
// interlace mode differ from what it was decoded from. A moved table is compared
// at its new place: same words, same chain. Comparing costs far less than walking,
// and catches every way VRAM changes.
static const SpriteChain& current_chain(Globals* g)
{
    const VdpState& v = g->vdp;
    SpriteChain& c = g->vdp_work.sprite_chain;
    uint32_t first = v.sprite_base >> 1;
    int i2 = interlace_shift(v);
    if (!c.valid || c.interlace != i2 ||
        !table_matches(g->Vram, first, c.source, uint32_t(c.compared) * 4))
        decode_chain(g->Vram, first, i2, &c);
    return c;
}

// The crossing sprites of the line in chain order, up to the stop, each given to
// take. The width total and the position-0 stop count sprites of either priority,
// so one walk serves both passes.
template <class Take>
static void walk_line(const SpriteChain& c, int line, Take take)
{
    int total = 0;
    auto next = [&](const SpriteCacheEntry& e) {
        total += 8 * e.width;
        if (e.x == -120 || total > 319) return false;   // horizontal position 0, or too wide
        take(e);
        return true;
    };
    if (line >= 0 && line < 224) {
        for (int i = c.line_start[line], end = c.line_start[line + 1]; i < end; i++) {
            if (!next(c.entries[c.members[i]])) return;
        }
    } else {
        for (int i = 0; i < c.length; i++) {
            const SpriteCacheEntry& e = c.entries[i];
            if (uint32_t(line - e.y) < uint32_t(8 * e.height) && !next(e)) return;
        }
    }
}

void select_line_sprites(int line)
{
    VdpWork& w = globals->vdp_work;
    int count = 0;
    walk_line(current_chain(globals), line, [&](const SpriteCacheEntry& e) { w.line_sprites[count++] = e; });
    w.line_sprite_count = count;
}

// The listed sprites' rows on the line, last listed first, so that sprites earlier
// in the chain end up in front.
template <bool Ordered>
static void draw_back_to_front(Globals* g, const SpriteCacheEntry* const* list, int count, int line,
                               uint8_t* layers)
{
    const VdpState& v = g->vdp;
    const uint16_t* vram = g->Vram;
    int i2 = interlace_shift(v);
    int tile_shift = 5 + i2;
    uint32_t odd_field = (i2 && (v.vdp_status & 0x10)) ? 4 : 0;
    for (int i = count - 1; i >= 0; i--) {
        // The entry's fields, read once: the layer buffer's stores could be to them
        // as far as the compiler can tell.
        const SpriteCacheEntry& e = *list[i];
        uint32_t pattern = e.pattern;
        int width = e.width;
        int row = line - e.y;
        if (pattern & 0x1000) row = 8 * e.height - row - 1;
        int tile = int(pattern & 0x7FF) + (row >> 3);
        int step = e.height;
        if (pattern & 0x0800) {
            tile += (width - 1) * e.height;
            step = -step;
        }
        uint32_t a = uint32_t(tile) << tile_shift;
        a += i2 ? (uint32_t(row & 7) << 3) | odd_field : uint32_t(row & 7) * 4;
        int d = e.x;
        for (int col = 0; col < width; col++, d += 8) {
            // A column starting outside the buffer's 328 entries is skipped whole.
            if (uint32_t(d) < 328) {
                uint32_t row = a & 0xFFFF;
                uint32_t bits = row_bits(vram, row);
                if (bits) put_row<Ordered>(layers + d, kept_row(g->vdp_work, row, bits), pattern);
            }
            a += uint32_t(step * (1 << tile_shift));
        }
    }
}

// Both priorities at once over the planes: each pass keeps the first 20 of its
// priority (its walk would stop there), and the priority test of the layer buffer
// puts the low ones under the high planes and under every high sprite.
void draw_line_sprites(int line, uint8_t* layers)
{
    Globals* g = globals;
    const SpriteCacheEntry* list[40];
    int count = 0, low = 0, high = 0;
    walk_line(current_chain(g), line, [&](const SpriteCacheEntry& e) {
        int& cached = (e.pattern & 0x8000) ? high : low;
        if (cached < 20) {
            cached++;
            list[count++] = &e;
        }
    });
    draw_back_to_front<true>(g, list, count, line, layers);
}

void render_sprites(int priority, uint8_t* buffer, int line)
{
    Globals* g = globals;
    VdpWork& w = g->vdp_work;

    // The pass's cache: the first 20 of its priority; the walk would stop there.
    uint16_t want = priority ? 0x8000 : 0;
    const SpriteCacheEntry* list[20];
    int cached = 0;
    for (int i = 0; i < w.line_sprite_count && cached < 20; i++) {
        if ((w.line_sprites[i].pattern & 0x8000) == want) {
            w.sprite_cache[cached] = w.line_sprites[i];
            list[cached] = &w.sprite_cache[cached];
            cached++;
        }
    }
    uint8_t* layers = begin_single_pass(g);
    draw_back_to_front<false>(g, list, cached, line, layers);
    end_single_pass(g, buffer);
}
