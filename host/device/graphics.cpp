// Drawing contexts and 16-bit bitmap sections: just enough of the platform's
// graphics for the screen image and its copy into the window.
#include <cstring>
#include "host/device/device.h"

// Pixels live in a second heap block owned by this record, so both go together in
// dev_delete_bitmap. Height is kept positive; the header's sign survives only in top_down.
struct DevBitmap {
    int width, height;
    int row_bytes;           // rows are rounded up to four bytes
    bool top_down;
    uint8_t* pixels;
};

struct DevContext {
    DevWindow window;        // a window's context, or 0 for a memory context
    // Borrowed, not owned: deleting the context leaves the bitmap allocated, and deleting the
    // bitmap does not clear this pointer.
    DevBitmap* selected;
};

// One-shot switches: the creation call that fails because of one also clears it, so the call after
// that works again.
static bool fail_next_context = false;
static bool fail_next_section = false;

void dev_graphics_fail_next(bool context, bool section)
{
    fail_next_context = context;
    fail_next_section = section;
}

// A window's drawing context belongs to the window; one record per window is
// kept here and handed out again on every request.
static DevContext window_contexts[8];

DevContext* dev_window_context(DevWindow window)
{
    if (!dev_window_alive(window)) return nullptr;
    DevContext* free_slot = nullptr;
    for (DevContext& c : window_contexts) {
        if (c.window == window) return &c;
        // A slot whose window is gone counts as free, so no one has to release records. The search
        // still runs on past it, since a later slot may already belong to this window.
        if (!free_slot && !dev_window_alive(c.window)) free_slot = &c;
    }
    if (!free_slot) return nullptr;
    *free_slot = DevContext{window, nullptr};
    return free_slot;
}

DevContext* dev_create_memory_context(DevContext* like)
{
    if (!like || fail_next_context) {
        fail_next_context = false;
        return nullptr;
    }
    auto* context = static_cast<DevContext*>(dev_heap_alloc(sizeof(DevContext)));
    if (!context) return nullptr;
    context->window = 0;
    context->selected = nullptr;
    return context;
}

void dev_delete_context(DevContext* context)
{
    if (!context || context->window) return;   // a window's context goes with its window
    dev_heap_free(context);
}

DevBitmap* dev_create_bitmap_section(DevContext* context, const DevBitmapHeader* header, void** pixels)
{
    if (pixels) *pixels = nullptr;
    if (fail_next_section) {
        fail_next_section = false;
        return nullptr;
    }
    // Only 16-bit pixels with 5-6-5 masks pass, because dev_bit_blt copies raw values to the
    // screen without converting them.
    if (!context || !header || header->size != 40 || header->planes != 1 || header->bit_count != 16 ||
        header->compression != dev_bitfields || header->masks[0] != 0xF800 || header->masks[1] != 0x07E0 ||
        header->masks[2] != 0x001F || header->width <= 0 || header->height == 0) {
        return nullptr;
    }
    // A negative height asks for rows stored top first: -240 gives 240 rows with top_down set.
    int height = header->height < 0 ? -header->height : header->height;
    // Rounds up to whole 32-bit units: 3 pixels are 48 bits, which become 64 bits or 8 bytes.
    int row_bytes = ((header->width * 16 + 31) & ~31) / 8;
    auto* bitmap = static_cast<DevBitmap*>(dev_heap_alloc(sizeof(DevBitmap)));
    if (!bitmap) return nullptr;
    bitmap->pixels = static_cast<uint8_t*>(dev_heap_alloc(size_t(row_bytes) * size_t(height)));
    if (!bitmap->pixels) {
        dev_heap_free(bitmap);
        return nullptr;
    }
    // Heap blocks come with arbitrary contents, or a test fill byte, so the image is zeroed here.
    std::memset(bitmap->pixels, 0, size_t(row_bytes) * size_t(height));
    bitmap->width = header->width;
    bitmap->height = height;
    bitmap->row_bytes = row_bytes;
    bitmap->top_down = header->height < 0;
    if (pixels) *pixels = bitmap->pixels;
    return bitmap;
}

void dev_delete_bitmap(DevBitmap* bitmap)
{
    if (!bitmap) return;
    dev_heap_free(bitmap->pixels);
    dev_heap_free(bitmap);
}

DevBitmap* dev_select_bitmap(DevContext* context, DevBitmap* bitmap)
{
    if (!context) return nullptr;
    // The old selection is handed back so that the caller can restore or delete it.
    DevBitmap* previous = context->selected;
    context->selected = bitmap;
    return previous;
}

static const uint16_t* bitmap_row(const DevBitmap* bitmap, int y)
{
    // Callers count rows from the top of the picture; in a bottom-up bitmap of 240 rows, y 0 is
    // stored row 239.
    int row = bitmap->top_down ? y : bitmap->height - 1 - y;
    return reinterpret_cast<const uint16_t*>(bitmap->pixels + size_t(row) * size_t(bitmap->row_bytes));
}

bool dev_bit_blt(DevContext* target, int x, int y, int width, int height,
                 DevContext* source, int source_x, int source_y, uint32_t operation)
{
    if (!target || !target->window || !source || !source->selected || operation != dev_source_copy) return false;
    const DevBitmap* bitmap = source->selected;
    int window_x, window_y, window_w, window_h;
    if (!dev_window_rect(target->window, &window_x, &window_y, &window_w, &window_h)) return false;
    // Clip against the source bitmap, the window's client area and the screen.
    auto clip = [&](int* a, int* sa, int* length, int limit_source, int window_size) {
        // Cutting the near edge moves both origins together: x -5 with width 20 and source 0
        // becomes x 0, width 15, source 5. The far edges come after, since they depend on the
        // corrected origins. The length may end up negative, which is tested only once all
        // clipping is done.
        if (*a < 0) { *sa -= *a; *length += *a; *a = 0; }
        if (*sa < 0) { *a -= *sa; *length += *sa; *sa = 0; }
        if (*sa + *length > limit_source) *length = limit_source - *sa;
        if (*a + *length > window_size) *length = window_size - *a;
    };
    clip(&x, &source_x, &width, bitmap->width, window_w);
    clip(&y, &source_y, &height, bitmap->height, window_h);
    int screen_w = dev_screen_metric(0), screen_h = dev_screen_metric(1);
    int left = window_x + x, top = window_y + y;
    // The window itself may hang off the screen, so the same cut is repeated in screen
    // coordinates.
    if (left < 0) { source_x -= left; width += left; left = 0; }
    if (top < 0) { source_y -= top; height += top; top = 0; }
    if (left + width > screen_w) width = screen_w - left;
    if (top + height > screen_h) height = screen_h - top;
    // Nothing visible is still a success, but the screen is neither touched nor reported as
    // changed.
    if (width <= 0 || height <= 0) return true;
    uint16_t* screen = dev_screen_pixels();
    for (int row = 0; row < height; row++) {
        // Copied row by row because the strides differ: screen rows are packed at screen_w pixels,
        // while bitmap rows may be padded or stored in reverse.
        std::memcpy(screen + size_t(top + row) * size_t(screen_w) + size_t(left),
                    bitmap_row(bitmap, source_y + row) + source_x, size_t(width) * 2);
    }
    dev_screen_changed(left, top, width, height);
    return true;
}
