// Text over the picture, in a small font of our own: capitals, digits and the
// few signs that messages use.
#include "host/overlay.h"
#include <cstring>
#include <vector>
#include "host/app.h"
#include "host/device/device.h"
#include "host/display.h"

namespace {

// Five columns by seven rows, a row per byte with the leftmost column in bit 4.
struct Glyph {
    char c;
    uint8_t rows[7];
};
constexpr Glyph font[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}}, {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}}, {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {' ', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}}, {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}}, {',', {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}}, {'\'', {0x0C, 0x04, 0x08, 0x00, 0x00, 0x00, 0x00}},
    {'/', {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00}}, {'(', {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}},
    {')', {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08}}, {'!', {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04}},
    {'?', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04}}, {'_', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F}},
};

// Searches the table in order after folding a to z into capitals, so 's' draws as 'S'. A character
// with no glyph is drawn as '?', so every character still fills one cell and the box width
// computed from the text length holds.
const Glyph& glyph_of(char c)
{
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    for (const Glyph& g : font)
        if (g.c == c) return g;
    for (const Glyph& g : font)
        if (g.c == '?') return g;
    return font[0];
}

// Surface pixels are RRRGGGBB.
constexpr uint8_t ink = 0xFF;     // white
constexpr uint8_t paper = 0x00;   // black
// Five columns and a gap of one, seven rows and a gap of two.
constexpr int cell_w = 6, cell_h = 9;   // a glyph and the gap after it
constexpr int margin = 3;               // the box around the text, in font pixels

// Lines of at most width characters, broken at spaces where a line would be
// too long (a word longer than a line is cut).
std::vector<std::string> wrap(const std::string& text, size_t width)
{
    std::vector<std::string> lines;
    std::string line;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(at, end - at);
        // Steps over the space; after the last word this lands past the end and stops the loop.
        at = end + 1;
        // Leading, doubled and trailing spaces give empty words, so they leave no trace in the
        // lines.
        if (word.empty()) continue;
        while (word.size() > width) {
            // The pending line goes out first to keep the words in order; the cut pieces then
            // start on a line of their own.
            if (!line.empty()) lines.push_back(line);
            line.clear();
            lines.push_back(word.substr(0, width));
            word.erase(0, width);
        }
        // The 1 is the space that would join the word to the line.
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.push_back(line);
            line.clear();
        }
        if (!word.empty()) line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

struct Message {
    std::string text;
    uint32_t until_ms = 0;
    bool showing = false;
};
// The one message: a new one replaces it, and overlay_refresh ends it when its time is up.
Message message;

Bitmap* game_surface()
{
    return app ? app->gfx.back_buffer : nullptr;
}

// The surface with the message on it goes to the screen; the surface itself is
// given back the game's pixels, so a picture the game does not redraw in full
// never keeps a message, and what is saved or compared is the game's alone.
void show_over_picture()
{
    Bitmap* surface = game_surface();
    if (!surface || !surface->pixels) return;
    // One byte a pixel and no padding between rows, the same layout overlay_draw writes to.
    size_t bytes = size_t(surface->width) * size_t(surface->height);
    std::vector<uint8_t> kept(surface->pixels, surface->pixels + bytes);
    overlay_draw(surface, message.text, OverlayPlace::bottom);
    GfxPresentScreen();
    std::memcpy(surface->pixels, kept.data(), bytes);
}

}

void overlay_draw(Bitmap* surface, const std::string& text, OverlayPlace place)
{
    if (!surface || !surface->pixels || surface->width <= 0 || surface->height <= 0) return;
    // Both sizes wrap alike: 320 wide at scale 1 and 640 at scale 2 each give (320 - 6) / 6 = 52
    // columns.
    int scale = surface->width >= 640 ? 2 : 1;
    int columns = (surface->width / scale - 2 * margin) / cell_w;
    // Too narrow for a single character; this also keeps a width of 0 away from wrap.
    if (columns < 1) return;
    std::vector<std::string> lines = wrap(text, size_t(columns));
    if (lines.empty()) return;
    size_t longest = 0;
    for (const std::string& line : lines) longest = line.size() > longest ? line.size() : longest;
    // The gap after the last column, and below the last row, is left out so the margins come out
    // even. "SAVED" at scale 1 makes a box 5 * 6 - 1 + 6 = 35 wide and 9 - 2 + 6 = 13 high; on
    // 320x240 at the bottom its corner is at 142, 211.
    int box_w = (int(longest) * cell_w - 1 + 2 * margin) * scale;
    int box_h = (int(lines.size()) * cell_h - 2 + 2 * margin) * scale;
    int left = (surface->width - box_w) / 2;
    int top = place == OverlayPlace::middle ? (surface->height - box_h) / 2 : surface->height - box_h - 16 * scale;
    // A text too tall for its place starts at the top edge, and the row loop cuts off whatever
    // runs below the surface.
    if (top < 0) top = 0;
    for (int y = 0; y < box_h; y++) {
        int sy = top + y;
        if (sy >= surface->height) break;
        int row = y / scale - margin;
        int line = row >= 0 ? row / cell_h : -1;
        int glyph_row = row >= 0 ? row % cell_h : -1;
        for (int x = 0; x < box_w; x++) {
            int sx = left + x;
            if (sx < 0 || sx >= surface->width) continue;
            int col = x / scale - margin;
            bool on = false;
            // Gaps and margins fail one of these tests and stay paper; the glyph_row test also
            // keeps the read inside the seven rows.
            if (line >= 0 && line < int(lines.size()) && glyph_row < 7 && col >= 0 && col % cell_w < 5) {
                size_t index = size_t(col / cell_w);
                const std::string& l = lines[size_t(line)];
                // Lines shorter than the longest are left-aligned, the rest of their row being
                // paper. Column 0 reads bit 4 and column 4 reads bit 0.
                if (index < l.size()) on = (glyph_of(l[index]).rows[glyph_row] >> (4 - col % cell_w)) & 1;
            }
            surface->pixels[sy * surface->width + sx] = on ? ink : paper;
        }
    }
}

// Restarts the full time even if another message was showing, and presents at once, so the text
// appears without waiting for the next tick.
void overlay_message(const std::string& text)
{
    message.text = text;
    message.until_ms = dev_clock_now() + overlay_message_ms;
    message.showing = true;
    show_over_picture();
}

void overlay_refresh()
{
    if (!message.showing) return;
    // Unsigned difference: the device clock may wrap.
    if (int32_t(message.until_ms - dev_clock_now()) <= 0) {
        // Nothing is presented here: the surface already holds the game's own pixels, so the next
        // picture shown has no text. Across a wrap, an end of 0x100 seen at 0xFFFFFF00 still
        // leaves 0x200, or 512 ms.
        message.showing = false;
        return;
    }
    show_over_picture();
}

// Time is checked only in overlay_refresh, so an expired message is still reported until that
// runs.
std::string overlay_current()
{
    return message.showing ? message.text : std::string();
}

// Forgets the message without presenting, so text already on the screen stays until the next
// picture.
void overlay_clear()
{
    message = Message{};
}
