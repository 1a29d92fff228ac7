#include <cstring>
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VORNE_NIBBLE_CONVERT 1
#endif
#include "host/app.h"
#include "host/device/device.h"
#include "host/display.h"
#include "host/memory.h"

static GfxState& gfx() { return app->gfx; }

bool DisplayOpen()
{
    HostDisplay* hd = app->host_display;
    if (hd->GXOpenDisplay) (void)hd->GXOpenDisplay(hd->window, 1);

    DevBitmapHeader& h = hd->bitmap_header;
    std::memset(&h, 0, sizeof(h));
    h.size = 40;
    h.width = app->display_width;
    h.height = -int32_t(app->display_height);
    h.planes = 1;
    h.bit_count = 16;
    h.compression = dev_bitfields;
    h.size_image = uint32_t(app->display_height) * ((uint32_t(app->display_width) * 16 + 31) & ~31u) / 8;
    h.masks[0] = 0xF800;
    h.masks[1] = 0x07E0;
    h.masks[2] = 0x001F;

    hd->memory_context = dev_create_memory_context(hd->window_context);
    void* pixels = nullptr;
    if (hd->memory_context) hd->screen_image = dev_create_bitmap_section(hd->memory_context, &h, &pixels);
    hd->screen_pixels = static_cast<uint16_t*>(pixels);
    if (hd->screen_image) dev_select_bitmap(hd->memory_context, hd->screen_image);

    // A new screen image shows nothing of the back buffer yet.
    gfx().shown_valid = false;
    gfx().flushed_to = nullptr;
    if (hd->memory_context && hd->screen_image && hd->screen_pixels) {
        std::memset(hd->screen_pixels, 0xFF, size_t(app->display_width) * app->display_height * 2);
        return true;
    }
    note_start_up_failure("screen image");
    if (hd->screen_image) dev_delete_bitmap(hd->screen_image);
    if (hd->memory_context) dev_delete_context(hd->memory_context);
    hd->screen_image = nullptr;
    hd->memory_context = nullptr;
    hd->screen_pixels = nullptr;
    return false;
}

// Copes with a display that opened only in part, testing each object before releasing it.
void DisplayClose()
{
    HostDisplay* hd = app->host_display;
    if (!hd) return;
    if (hd->screen_image) {
        // The bitmap is taken out of the context before it is deleted.
        if (hd->memory_context) dev_select_bitmap(hd->memory_context, nullptr);
        dev_delete_bitmap(hd->screen_image);
    }
    if (hd->memory_context) dev_delete_context(hd->memory_context);
    hd->screen_image = nullptr;
    hd->memory_context = nullptr;
    // With this null, GfxConvert16 and DisplayFlush return early instead of touching freed pixels.
    hd->screen_pixels = nullptr;
    if (hd->GXCloseDisplay) (void)hd->GXCloseDisplay();
}

static void clear_gfx_members()
{
    GfxState& g = gfx();
    g.back_buffer = nullptr;
    g.draw_target = nullptr;
    g.clip_rect = GfxRect{0, 0, 0, 0};
    g.palette = nullptr;
    g.nearest_scratch = nullptr;
    g.colour_table = nullptr;
    g.pair_table = nullptr;
    g.present_converter = nullptr;
    g.shown = nullptr;
    g.shown_valid = false;
    g.rows_converted = nullptr;
    g.flushed_to = nullptr;
    g.by_nibbles = false;
}

static void release_gfx_members()
{
    GfxState& g = gfx();
    mem_free(g.shown);
    mem_free(g.pair_table);
    mem_free(g.colour_table);
    mem_free(g.nearest_scratch);
    mem_free(g.palette);
    GfxDestroyBitmap(g.back_buffer);
    clear_gfx_members();
}

bool GfxInitialize()
{
    GfxState& g = gfx();
    clear_gfx_members();
    g.back_buffer = GfxCreateBitmap(int16_t(app->display_width), int16_t(app->display_height));
    g.palette = static_cast<uint8_t*>(mem_alloc(768));
    g.nearest_scratch = static_cast<uint32_t*>(mem_alloc(256 * sizeof(uint32_t)));
    g.colour_table = static_cast<uint16_t*>(mem_alloc(256 * sizeof(uint16_t)));
    g.pair_table = static_cast<uint32_t*>(mem_alloc_large(65536 * sizeof(uint32_t)));
    // The rows' flags of the last present follow the copy of the back buffer.
    uint32_t screen_bytes = uint32_t(app->display_width) * uint32_t(app->display_height);
    g.shown = static_cast<uint8_t*>(mem_alloc_large(screen_bytes + app->display_height));
    if (g.shown) g.rows_converted = g.shown + screen_bytes;
    if (!g.back_buffer || !g.palette || !g.nearest_scratch || !g.colour_table || !g.pair_table || !g.shown) {
        note_start_up_failure(g.back_buffer ? "colour tables" : "back buffer");
        release_gfx_members();
        return false;
    }
    g.present_converter = GfxConvert16;
    // A grey ramp: it never reaches the screen, the game installs its own palette first.
    uint8_t initial[768];
    for (int i = 0; i < 256; i++) initial[i * 3] = initial[i * 3 + 1] = initial[i * 3 + 2] = uint8_t(i);
    GfxSetPalette(initial);
    GfxSetTarget(g.back_buffer);
    return true;
}

void GfxShutdown()
{
    release_gfx_members();
}

void GfxSetPalette(const uint8_t palette[768])
{
    GfxState& g = gfx();
    if (!g.palette || !g.colour_table || !g.pair_table) return;
    std::memcpy(g.palette, palette, 768);
    for (int i = 0; i < 256; i++) {
        unsigned r = palette[i * 3], gr = palette[i * 3 + 1], b = palette[i * 3 + 2];
        g.colour_table[i] = uint16_t(((r >> 3) << 11) | ((gr >> 2) << 5) | (b >> 3));
    }
    // Two pixels read as one 16-bit word and written as one 32-bit word keep
    // their order in memory whatever the host's byte order: the byte at the
    // lower address is the low half of both words on a little-endian host and
    // the high half of both on a big-endian one.
    for (int hi = 0; hi < 256; hi++) {
        uint32_t* row = g.pair_table + hi * 256;
        uint32_t hi_colour = g.colour_table[hi];
        for (int lo = 0; lo < 256; lo++) row[lo] = g.colour_table[lo] | hi_colour << 16;
    }
    // A table that splits into a colour per high four bits ORed with one per
    // low four, checked entry by entry, converts by the faster nibble lookups
    // where the processor has them; any other keeps to the pair table.
    bool splits = true;
    for (int i = 0; i < 256; i++)
        splits = splits && g.colour_table[i] == (g.colour_table[i & 0xF0] | g.colour_table[i & 0x0F]);
    for (int n = 0; n < 16; n++) {
        g.nibble_bytes[n] = uint8_t(g.colour_table[n << 4] >> 8);
        g.nibble_bytes[16 + n] = uint8_t(g.colour_table[n << 4]);
        g.nibble_bytes[32 + n] = uint8_t(g.colour_table[n] >> 8);
        g.nibble_bytes[48 + n] = uint8_t(g.colour_table[n]);
    }
#ifdef VORNE_NIBBLE_CONVERT
    g.by_nibbles = splits && __builtin_cpu_supports("avx2");
#else
    g.by_nibbles = false;
    (void)splits;
#endif
    // Every pixel may have another colour now.
    g.shown_valid = false;
}

uint8_t GfxNearestColor(uint8_t red, uint8_t green, uint8_t blue)
{
    // Black and white have fixed answers, 255 and 0, whatever the palette holds, and need no
    // search.
    if (red == 0 && green == 0 && blue == 0) return 255;
    if (red == 255 && green == 255 && blue == 255) return 0;
    GfxState& g = gfx();
    if (!g.palette || !g.nearest_scratch) return 0;
    for (int i = 0; i < 256; i++) {
        int dr = g.palette[i * 3] - red, dg = g.palette[i * 3 + 1] - green, db = g.palette[i * 3 + 2] - blue;
        // Squared distance over the three parts; the largest, 3 * 255 * 255 = 195075, fits easily.
        g.nearest_scratch[i] = uint32_t(dr * dr + dg * dg + db * db);
    }
    // From the top down, replaced only on a strictly smaller distance: a tie keeps the higher index.
    int best = 255;
    for (int i = 254; i >= 0; i--) {
        if (g.nearest_scratch[i] < g.nearest_scratch[best]) best = i;
    }
    return uint8_t(best);
}

// Clips to the target's own size, not to clip_rect. An index is written, not a colour, so a later
// palette change recolours the area.
void GfxFillRect(const GfxRect* rect, uint8_t index)
{
    Bitmap* target = gfx().draw_target;
    if (!target || !target->pixels || !rect) return;
    int x0 = rect->x > 0 ? rect->x : 0;
    int y0 = rect->y > 0 ? rect->y : 0;
    // The sums are made in int, so they cannot overflow 16 bits. A rectangle at x = -5 with width
    // 10 fills columns 0 to 4.
    int x1 = rect->x + rect->width < target->width ? rect->x + rect->width : target->width;
    int y1 = rect->y + rect->height < target->height ? rect->y + rect->height : target->height;
    if (x1 <= x0 || y1 <= y0) return;
    for (int y = y0; y < y1; y++) std::memset(target->pixels + y * target->width + x0, index, size_t(x1 - x0));
}

void GfxClearScreen()
{
    // White is always index 0 here, so this fills the current target with zeros; the screen itself
    // changes only at the next present.
    GfxFillRect(&gfx().clip_rect, GfxNearestColor(255, 255, 255));
}

// The caller keeps the pixels and must hold them for as long as the bitmap is used;
// GfxDestroyBitmap then frees the record alone.
Bitmap* GfxWrapBitmap(int16_t width, int16_t height, uint8_t* pixels)
{
    if (!pixels) return nullptr;
    auto* bitmap = static_cast<Bitmap*>(mem_alloc(sizeof(Bitmap)));
    if (!bitmap) return nullptr;
    bitmap->width = width;
    bitmap->height = height;
    bitmap->pixels = pixels;
    bitmap->owned = 0;
    return bitmap;
}

Bitmap* GfxCreateBitmap(int16_t width, int16_t height)
{
    // Worked out in 32 bits, as 240 * 320 = 76800 is already too large for 16. A zero width or
    // height gives no bitmap.
    int32_t size = int32_t(width) * int32_t(height);
    if (size <= 0) return nullptr;
    auto* pixels = static_cast<uint8_t*>(mem_alloc_large(uint32_t(size)));
    if (!pixels) return nullptr;
    Bitmap* bitmap = GfxWrapBitmap(width, height, pixels);
    if (!bitmap) {
        // Without a record nothing else would know of the pixels, so they are freed here.
        mem_free(pixels);
        return nullptr;
    }
    bitmap->owned = 1;
    return bitmap;
}

void GfxDestroyBitmap(Bitmap* bitmap)
{
    if (!bitmap) return;
    // The pixels go first, because their address and the owned mark are read from the record.
    if (bitmap->owned) mem_free(bitmap->pixels);
    mem_free(bitmap);
}

void GfxSetTarget(Bitmap* bitmap)
{
    // An unusable bitmap leaves the earlier target and its clip rectangle in force. The target is
    // only borrowed, so it must not be destroyed while it is still set.
    if (!bitmap || !bitmap->pixels) return;
    gfx().draw_target = bitmap;
    gfx().clip_rect = GfxRect{0, 0, bitmap->width, bitmap->height};
}

Bitmap* GfxGetTarget()
{
    return gfx().draw_target;
}

void GfxGetBitmapInfo(const Bitmap* bitmap, uint8_t** pixels, int16_t* width, int16_t* height)
{
    // A null bitmap leaves the outputs unwritten, so the caller has to give them values beforehand
    // if that can happen.
    if (!bitmap) return;
    if (pixels) *pixels = bitmap->pixels;
    if (width) *width = bitmap->width;
    if (height) *height = bitmap->height;
}

// Two neighbouring pixels: a 16-bit read and a 32-bit write.
static inline void convert_pair(const uint8_t* source, uint16_t* out, const uint32_t* pairs)
{
    uint16_t two;
    std::memcpy(&two, source, 2);
    uint32_t colours = pairs[two];
    std::memcpy(out, &colours, 4);
}

#ifdef VORNE_NIBBLE_CONVERT
// Thirty-two pixels per step, for a colour table that is the OR of a colour
// for a pixel's high four bits and one for its low four (the game's palette
// is: each bit of RGB565 copies one bit of RRRGGGBB). Each byte of the colour
// is then two 16-entry lookups, which a byte shuffle does for 32 pixels at
// once. Given shown (the pixels as the screen image shows them), a step
// whose pixels are all as shown is left alone and the others are remembered
// there, changed telling whether there were any: the comparison, the copy
// and the conversion in one pass. Returns how many pixels it went over:
// whole steps only.
__attribute__((target("avx2"))) static int convert_by_nibbles(const uint8_t* source, uint16_t* out, int count,
                                                              const uint8_t* nibbles, uint8_t* shown, bool* changed)
{
    const __m256i high_of_high = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(nibbles)));
    const __m256i low_of_high = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(nibbles + 16)));
    const __m256i high_of_low = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(nibbles + 32)));
    const __m256i low_of_low = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(nibbles + 48)));
    const __m256i four_bits = _mm256_set1_epi8(0x0F);
    int done = 0;
    for (; done + 32 <= count; done += 32) {
        __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + done));
        if (shown) {
            auto* was = reinterpret_cast<__m256i*>(shown + done);
            if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(p, _mm256_loadu_si256(was))) == -1) continue;
            _mm256_storeu_si256(was, p);
            *changed = true;
        }
        __m256i low = _mm256_and_si256(p, four_bits);
        __m256i high = _mm256_and_si256(_mm256_srli_epi16(p, 4), four_bits);
        __m256i colour_high = _mm256_or_si256(_mm256_shuffle_epi8(high_of_high, high), _mm256_shuffle_epi8(high_of_low, low));
        __m256i colour_low = _mm256_or_si256(_mm256_shuffle_epi8(low_of_high, high), _mm256_shuffle_epi8(low_of_low, low));
        // The interleaving works within each half: pixels 0-7 and 16-23, then 8-15 and 24-31.
        __m256i first = _mm256_unpacklo_epi8(colour_low, colour_high);
        __m256i second = _mm256_unpackhi_epi8(colour_low, colour_high);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + done), _mm256_permute2x128_si256(first, second, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + done + 16), _mm256_permute2x128_si256(first, second, 0x31));
    }
    return done;
}
#endif

// One row: through the nibble tables where they serve, then through the pair
// table, eight pixels per step, then the remaining pairs, and a last odd pixel
// through the colour table.
static void convert_row(const uint8_t* source, uint16_t* out, int count, const GfxState& g)
{
#ifdef VORNE_NIBBLE_CONVERT
    if (g.by_nibbles) {
        int done = convert_by_nibbles(source, out, count, g.nibble_bytes, nullptr, nullptr);
        source += done;
        out += done;
        count -= done;
    }
#endif
    const uint32_t* pairs = g.pair_table;
    for (; count >= 8; count -= 8, source += 8, out += 8) {
        convert_pair(source, out, pairs);
        convert_pair(source + 2, out + 2, pairs);
        convert_pair(source + 4, out + 4, pairs);
        convert_pair(source + 6, out + 6, pairs);
    }
    for (; count >= 2; count -= 2, source += 2, out += 2) convert_pair(source, out, pairs);
    if (count) *out = g.colour_table[*source];
}

void GfxConvert16(const Bitmap* bitmap, const GfxRect* rect, int dx, int dy)
{
    uint16_t* screen = app->host_display ? app->host_display->screen_pixels : nullptr;
    const uint16_t* table = gfx().colour_table;
    const uint32_t* pairs = gfx().pair_table;
    if (!bitmap || !bitmap->pixels || !rect || !screen || !table || !pairs) return;
    int sx0 = rect->x > 0 ? rect->x : 0;
    int sy0 = rect->y > 0 ? rect->y : 0;
    int sx1 = rect->x + rect->width < bitmap->width ? rect->x + rect->width : bitmap->width;
    int sy1 = rect->y + rect->height < bitmap->height ? rect->y + rect->height : bitmap->height;
    if (dx < 0) {
        sx0 -= dx;
        dx = 0;
    }
    if (dy < 0) {
        sy0 -= dy;
        dy = 0;
    }
    int width = app->display_width, height = app->display_height;
    if ((sx1 - sx0) + dx > width) sx1 = width - dx + sx0;
    if ((sy1 - sy0) + dy > height) sy1 = height - dy + sy0;
    if (sx1 <= sx0 || sy1 <= sy0) return;
    // Whatever this puts on the screen image, the next whole present redoes.
    gfx().shown_valid = false;
    for (int y = sy0; y < sy1; y++) {
        convert_row(bitmap->pixels + y * bitmap->width + sx0, screen + (dy + y - sy0) * width + dx, sx1 - sx0,
                    gfx());
    }
}

void GfxPresent(const Bitmap* bitmap, const GfxRect* rect, int dx, int dy)
{
    if (!bitmap) return;
    // Conversion has to come before the flush, which only copies what the screen image already
    // holds.
    if (gfx().present_converter) gfx().present_converter(bitmap, rect, dx, dy);
    DisplayFlush(rect);
}

// The rows of the back buffer that differ from what the screen image shows,
// converted and remembered. A game's picture changes in some rows only from
// frame to frame (the rest of the screen standing still, or scrolling only
// part of it), and comparing a row costs a fraction of converting it.
static void convert_changed_rows(const Bitmap* bitmap, uint16_t* screen)
{
    GfxState& g = gfx();
    int width = bitmap->width < app->display_width ? bitmap->width : app->display_width;
    int height = bitmap->height < app->display_height ? bitmap->height : app->display_height;
    std::memset(g.rows_converted, 1, app->display_height);
    for (int y = 0; y < height; y++) {
        const uint8_t* row = bitmap->pixels + y * bitmap->width;
        uint8_t* shown = g.shown + y * app->display_width;
#ifdef VORNE_NIBBLE_CONVERT
        if (g.by_nibbles && g.shown_valid) {
            uint16_t* out = screen + y * app->display_width;
            bool changed = false;
            int done = convert_by_nibbles(row, out, width, g.nibble_bytes, shown, &changed);
            if (done < width && std::memcmp(row + done, shown + done, size_t(width - done)) != 0) {
                convert_row(row + done, out + done, width - done, g);
                std::memcpy(shown + done, row + done, size_t(width - done));
                changed = true;
            }
            g.rows_converted[y] = changed ? 1 : 0;
            continue;
        }
#endif
        if (g.shown_valid && std::memcmp(row, shown, size_t(width)) == 0) {
            g.rows_converted[y] = 0;
            continue;
        }
        convert_row(row, screen + y * app->display_width, width, g);
        std::memcpy(shown, row, size_t(width));
    }
    g.shown_valid = true;
}

// Rows of the screen image into the display memory, those flagged or all.
static void copy_rows(uint16_t* memory, int x, int y, int width, int height, const uint8_t* flagged)
{
    const uint16_t* image = app->host_display->screen_pixels;
    int w = app->display_width;
    for (int row = y; row < y + height; row++) {
        if (flagged && !flagged[row]) continue;
        std::memcpy(memory + row * w + x, image + row * w + x, size_t(width) * 2);
    }
}

// The display memory needs only the rows just converted while it still holds
// what the last present put there: not after a present it missed (the display
// suspended), nor when it is handed out at another place.
static void flush_converted_rows()
{
    HostDisplay* hd = app->host_display;
    GfxState& g = gfx();
    GfxRect all{0, 0, int16_t(app->display_width), int16_t(app->display_height)};
    if (!hd->GXBeginDraw || !hd->GXEndDraw) {
        DisplayFlush(&all);
        return;
    }
    auto* memory = static_cast<uint16_t*>(hd->GXBeginDraw());
    uint16_t* before = g.flushed_to;
    g.flushed_to = memory;
    if (!memory) return;
    copy_rows(memory, 0, 0, app->display_width, app->display_height, memory == before ? g.rows_converted : nullptr);
    (void)hd->GXEndDraw();
}

void GfxPresentScreen()
{
    GfxState& g = gfx();
    if (!g.back_buffer) return;
    GfxRect all{0, 0, int16_t(app->display_width), int16_t(app->display_height)};
    uint16_t* screen = app->host_display ? app->host_display->screen_pixels : nullptr;
    if (g.present_converter == GfxConvert16 && g.back_buffer->pixels && screen && g.shown && g.pair_table) {
        convert_changed_rows(g.back_buffer, screen);
        flush_converted_rows();
        return;
    }
    GfxPresent(g.back_buffer, &all, 0, 0);
}

// Converts nothing, so neither new drawing nor a new palette shows up through this call.
void GfxRepaint()
{
    GfxRect all{0, 0, int16_t(app->display_width), int16_t(app->display_height)};
    DisplayFlush(&all);
}

void DisplayFlush(const GfxRect* area)
{
    HostDisplay* hd = app->host_display;
    if (!hd || !area || !hd->screen_pixels) return;
    int w = app->display_width, h = app->display_height;
    int x = area->x, y = area->y, width = area->width, height = area->height;
    if (x > w) x = w;
    if (y > h) y = h;
    // A rectangle reaching left of or above the screen keeps only its visible part.
    if (x < 0) {
        width += x;
        x = 0;
    }
    if (y < 0) {
        height += y;
        y = 0;
    }
    if (x + width > w) width = w - x;
    if (y + height > h) height = h - y;
    if (width <= 0 || height <= 0) return;

    if (hd->GXBeginDraw && hd->GXEndDraw) {
        auto* memory = static_cast<uint16_t*>(hd->GXBeginDraw());
        if (!memory) {
            gfx().flushed_to = nullptr;
            return;
        }
        copy_rows(memory, x, y, width, height, nullptr);
        (void)hd->GXEndDraw();
        return;
    }
    (void)dev_bit_blt(hd->window_context, x, y, width, height, hd->memory_context, x, y, dev_source_copy);
}
