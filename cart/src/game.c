// STARFALL: steer the glider through the dusk, gather the falling star shards,
// shoot or dodge the embers that fly across. Title, play, pause, game over.
#include "hw.h"

// ---------------------------------------------------------------- small tools
static const int8_t sine[64] = {
    0,   6,   12,  19,  24,  30,  36,  41,  45,  49,  53,  56,  59,  61,  63,  64,  64,  64,  63,  61,  59,  56,
    53,  49,  45,  41,  36,  30,  24,  19,  12,  6,   0,   -6,  -12, -19, -24, -30, -36, -41, -45, -49, -53, -56,
    -59, -61, -63, -64, -64, -64, -63, -61, -59, -56, -53, -49, -45, -41, -36, -30, -24, -19, -12, -6,
};
// A quarter turn is 16 of the 64 steps. The macro wraps its index itself; code that reads sine
// directly has to apply & 63. The amplitude is 64, so a product with a radius is brought back by
// >> 6.
#define COSINE(a) sine[((a) + 16) & 63]

// colour component c (0..7) at fade level l (0..7)
static const uint8_t fade_scale[8][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 1, 1, 1, 1}, {0, 0, 1, 1, 1, 1, 2, 2}, {0, 0, 1, 1, 2, 2, 3, 3},
    {0, 1, 1, 2, 2, 3, 3, 4}, {0, 1, 1, 2, 3, 4, 4, 5}, {0, 1, 2, 3, 3, 4, 5, 6}, {0, 1, 2, 3, 4, 5, 6, 7},
};

// 16 x 16 -> 32 bits in one instruction (the compiler would call its 32-bit helper)
static inline uint32_t mul16(uint16_t a, uint16_t b)
{
    // The instruction multiplies the low words and replaces the whole register with the 32-bit
    // product. Both operands count as unsigned.
    uint32_t r = a;
    __asm__("mulu.w %1,%0" : "+d"(r) : "dmi"(b));
    return r;
}

// Two generators: one for the game, restarted with every game so that a game
// depends only on what the player does in it, and one for the scenery.
#define GAME_SEED 0xACE1
// Neither seed may be 0: xorshift turns 0 into 0 and would stay there. From a nonzero value it
// doesn't get to 0, because each of its steps can be reversed.
static uint16_t game_rng = GAME_SEED, scenery_rng = 0x5EED;
static uint16_t xorshift(uint16_t* state)
{
    uint16_t x = *state;
    x ^= x << 7;
    x ^= x >> 9;
    x ^= x << 8;
    return *state = x;
}
static uint16_t random16(void) { return xorshift(&game_rng); }
// 0 .. n-1 for n up to 256, without a divide
static uint16_t random_below(uint16_t n) { return (uint16_t)(mul16(random16() & 0xFF, n) >> 8); }
// Scales a random byte: with n = 240 the largest byte gives 255 * 240 >> 8 = 239, so n itself
// isn't reached. Using the scenery generator keeps sparks from shifting the game's own sequence.
static uint16_t scenery_below(uint16_t n) { return (uint16_t)(mul16(xorshift(&scenery_rng) & 0xFF, n) >> 8); }

// pad holds the buttons that are down, pad_edge those that went down in this frame; main sets both
// before any step runs.
static uint8_t pad, pad_edge;

// ---------------------------------------------------------------- objects
typedef struct {
    // 256 units are one pixel, so a speed of 384 is 1.5 pixels per frame.
    int32_t x, y, vx, vy; // 1/256 pixel
    // A frame counter that drives animation and sway; most objects start it at a random value so
    // that they don't move in step.
    int16_t t;
    // on marks the array entry as in use. flag matters for embers alone and means flying right.
    uint8_t on, flag;
} Obj;
#define PX(v) ((int32_t)(v) * 256)
// Whole pixels of a position. The value is pinned in a register first: left to
// itself the compiler would read the middle two bytes of the long in memory,
// a word access at an odd address, which the 68000 cannot make.
static inline int16_t to_px(int32_t v)
{
    __asm__("" : "+d"(v));
    // The shift rounds down on negative positions too, so -128, half a pixel left of the edge,
    // becomes -1 and movement stays even across 0.
    return (int16_t)(v >> 8);
}
#define TO_PX(v) to_px(v)

// Pool sizes; nothing is allocated, and when a pool is full the new object is simply left out.
enum { N_BOLTS = 4, N_SHARDS = 8, N_EMBERS = 6, N_PUFFS = 4, N_SPARKS = 12 };
// Fixed ranges in the sprite list: bolts 2 to 5, shards 6 to 13, embers 14 to 19, puffs 20 to 23,
// sparks 24 to 35. SPRITE_SLOTS has to cover them. Lower slots come earlier in the link chain and
// so are drawn in front.
enum {
    SLOT_SHIP = 0,
    SLOT_FLAME = 1,
    SLOT_BOLTS = 2,
    SLOT_SHARDS = SLOT_BOLTS + N_BOLTS,
    SLOT_EMBERS = SLOT_SHARDS + N_SHARDS,
    SLOT_PUFFS = SLOT_EMBERS + N_EMBERS,
    SLOT_SPARKS = SLOT_PUFFS + N_PUFFS,
};
// sprite tiles, in the order art_load puts them
enum {
    T_SHIP = TILE_SPRITES,
    // Each constant adds the tile count of the picture before it: the ship takes 3 x 2 = 6, the
    // shards two shapes of 4.
    T_FLAME = T_SHIP + 6,
    T_BOLT = T_FLAME + 2,
    T_SHARD = T_BOLT + 2,
    T_EMBER = T_SHARD + 8,
    T_PUFF = T_EMBER + 8,
    T_SPARK = T_PUFF + 8,
    T_LIFE = T_SPARK + 2,
};
// Width and height in cells, 1 to 4, each stored less one: SIZE(3, 2) is 9.
#define SIZE(w, h) ((((w) - 1) << 2) | ((h) - 1))
#define SPR_PRIO 0x8000
#define SPR_PAL(p) ((p) << 13)
#define SPR_VFLIP 0x1000
#define SPR_HFLIP 0x0800

static Obj ship, bolts[N_BOLTS], shards[N_SHARDS], embers[N_EMBERS], puffs[N_PUFFS], sparks[N_SPARKS];

enum { ST_TITLE, ST_PLAY, ST_OVER };
static uint8_t state, paused, lives, level, nova_ready;
static uint32_t score, hi_score, next_level;
// Apart from state_time, which counts up from the start of a state, these count frames down to 0.
static uint16_t state_time, invulnerable, shake, flash, bolt_cooldown, shard_timer, ember_timer;
// cam holds whole pixels and cam_frac the rest. cam may wrap at 65536: at a speed of s sixteenths
// that is a jump of 4096 * s pixels, a multiple of the plane's 512, so the picture doesn't change.
static uint16_t cam, cam_frac, cam_speed; // cam_speed in 1/256 pixel per frame
static uint8_t fade = 7, fade_target = 7;

// ---------------------------------------------------------------- sprites
// Every slot stays in the link chain; an unused one sits above the screen.
static void sprite(int slot, int16_t x, int16_t y, uint16_t size, uint16_t attr)
{
    Sprite* s = &sprite_buf[slot];
    // The limits fit the widest sprite, 32 pixels. A hidden sprite keeps its size_link, so the
    // chain stays whole. Screen position 0 is stored as 128, so y = 0 is far above the screen; x
    // is 1 because a sprite at 0 would mask others on its lines.
    if (x <= -32 || x >= 320 || y <= -32 || y >= 224) {
        s->y = 0;
        s->x = 1;
        return;
    }
    s->y = (uint16_t)(y + 128);
    s->attr = attr;
    s->x = (uint16_t)(x + 128);
    // Size in the upper byte, next slot in the lower one; link 0 in the last slot ends the list.
    s->size_link = (uint16_t)(size << 8) | (slot + 1 < SPRITE_SLOTS ? slot + 1 : 0);
}

static void sprites_init(void)
{
    // This pass takes the hidden path in sprite(), which writes no links, so the second loop has
    // to set them. Without it, a slot that hasn't been shown yet would break the chain.
    for (int i = 0; i < SPRITE_SLOTS; i++) sprite(i, -100, -100, 0, 0);
    for (int i = 0; i < SPRITE_SLOTS; i++) sprite_buf[i].size_link = (uint16_t)(i + 1 < SPRITE_SLOTS ? i + 1 : 0);
}

// ---------------------------------------------------------------- status bar
static void put_number(uint16_t* at, uint32_t v, int digits)
{
    static const uint32_t tens[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
    // Digits come from repeated subtraction instead of division, leading zeros included: 250 in
    // six digits is 000250. The value must be below 10 to the power of digits, or the first count
    // passes 9 and selects a tile after the digits.
    for (int d = digits - 1; d >= 0; d--) {
        uint16_t n = 0;
        while (v >= tens[d]) {
            v -= tens[d];
            n++;
        }
        *at++ = NT_PRIO | NT_PAL(1) | (TILE_FONT_BAR + 16 + n);
    }
}

static void put_label(uint16_t* at, const char* s)
{
    // The tile is the character code less 32, so labels are limited to codes 32 to 95.
    for (; *s; s++) *at++ = NT_PRIO | NT_PAL(1) | (TILE_FONT_BAR + *s - 32);
}

static void status_update(void)
{
    // The row is rebuilt completely each time, which is how lost lives and old text disappear.
    for (int i = 0; i < 40; i++) status_buf[i] = NT_PRIO | NT_PAL(1) | TILE_BAR;
    put_label(status_buf + 1, "SCORE");
    put_number(status_buf + 7, score, 6);
    put_label(status_buf + 15, "HI");
    put_number(status_buf + 18, hi_score, 6);
    put_label(status_buf + 26, "LV");
    put_number(status_buf + 29, level + 1, 1);
    // Icons grow from column 38 to the left, five at most.
    for (int i = 0; i < lives && i < 5; i++) status_buf[38 - i] = NT_PRIO | NT_PAL(2) | T_LIFE;
    if (state == ST_PLAY && nova_ready) status_buf[32] = NT_PRIO | NT_PAL(1) | (TILE_FONT_BAR + '*' - 32);
    status_dirty = 1;
}

static void status_frame(void)
{
    // row 1 of the window: the bar's lower edge
    ints_off();
    // The address is set once and the data writes depend on it. An interrupt using the video chip
    // in between would redirect them, hence ints_off around the pair; the text functions do the
    // same.
    VDP_CTRL32 = VRAM_WRITE(VRAM_WINDOW + PLANE_ROW);
    for (int i = 0; i < 40; i++) VDP_DATA = NT_PRIO | NT_PAL(1) | TILE_BAR_EDGE;
    ints_on();
}

// ---------------------------------------------------------------- text on plane A
static void text(int x, int y, const char* s)
{
    ints_off();
    vdp_text(VRAM_PLANE_A, x, y, s, NT_PRIO | NT_PAL(1), TILE_FONT);
    ints_on();
}

static void big_text(int x, int y, const char* s)
{
    ints_off();
    vdp_big_text(x, y, s);
    ints_on();
}

static void clear_text(void)
{
    ints_off();
    vdp_clear_rows(VRAM_PLANE_A, 3, 16);
    ints_on();
}

// ---------------------------------------------------------------- palette
static void palette_apply(void)
{
    // The row for the current fade level maps each colour component 0 to 7 to its dimmed value: at
    // level 3 a component of 6 becomes 3. Level 7 changes nothing and level 0 is black.
    const uint8_t* f = fade_scale[fade];
    for (int i = 0; i < 64; i++) {
        uint16_t c = palette_rom[i];
        // A colour word keeps red from bit 1, green from bit 5 and blue from bit 9, three bits
        // each.
        palette_ram[i] = RGB(f[(c >> 1) & 7], f[(c >> 5) & 7], f[(c >> 9) & 7]);
    }
    for (int i = 0; i < 29; i++) {
        uint16_t c = sky_gradient[i];
        // A flash replaces only the sky gradient; the 64 palette colours stay as they are.
        gradient_ram[i] = flash ? RGB(7, 7, 6) : RGB(f[(c >> 1) & 7], f[(c >> 5) & 7], f[(c >> 9) & 7]);
    }
    palette_dirty = 1;
}

static void palette_step(void)
{
    static uint8_t tick;
    if (flash) {
        // Decrementing before applying matters: the last call sees flash at 0 and restores the
        // normal gradient. A fade waits until the flash is over.
        flash--;
        palette_apply();
        return;
    }
    if (fade == fade_target) return;
    // One fade level every fourth call, so the way from 0 to 7 takes 28 frames.
    if (++tick & 3) return;
    fade = fade < fade_target ? fade + 1 : fade - 1;
    palette_apply();
}

// ---------------------------------------------------------------- scrolling
// Plane B moves in bands: stars and clouds slowest, then mountains, hills.
// Plane A's ground runs faster the lower the line, as if seen in perspective.
// Speeds in sixteenths of the ground's own speed.
static const uint8_t band_speed[28] = {0, 0, 2, 2, 3, 3, 3, 4, 4, 4, 6, 6, 6, 6,
                                       6, 6, 6, 6, 6, 8, 8, 8, 16, 16, 16, 16, 16, 16};

static void scroll_build(void)
{
    uint16_t* p = hscroll_buf;
    for (int band = 0; band < 28; band++) {
        // Negative, since a camera moving right pushes the plane left. At cam = 160 a band of
        // speed 3 gives 160 * 3 >> 4 = 30, stored as -30.
        uint16_t vb = (uint16_t)-(uint16_t)(mul16(cam, band_speed[band]) >> 4);
        for (int i = 0; i < 8; i++, p += 2) {
            p[1] = vb;
        }
    }
    p = hscroll_buf + 168 * 2;
    for (int line = 168; line < 224; line++, p += 2) {
        uint16_t speed = line < 184 ? 16 : (uint16_t)(16 + ((line - 183) * 11 >> 4));
        p[0] = (uint16_t)-(uint16_t)(mul16(cam, speed) >> 4);
    }
    // The far plane drifts up and down by at most 3 pixels, one sine step every 8 frames.
    vscroll_b = (uint16_t)((sine[(frame_count >> 3) & 63] * 3) >> 6);
    // While shake runs, plane A alternates between 2 and -2 pixels, changing every second frame.
    vscroll_a = shake ? ((shake & 2) ? 2 : (uint16_t)-2) : 0;
}

static void camera_step(void)
{
    // Carries the fraction on: at the title's 160 the camera moves 5 pixels in 8 frames.
    uint32_t f = (uint32_t)cam_frac + cam_speed;
    cam += (uint16_t)(f >> 8);
    cam_frac = (uint16_t)(f & 0xFF);
}

// ---------------------------------------------------------------- ambient sparks
static void sparks_init(void)
{
    for (int i = 0; i < N_SPARKS; i++) {
        sparks[i].x = PX(scenery_below(240) + (i & 1) * 60);
        sparks[i].y = PX(24 + scenery_below(136));
        sparks[i].t = (int16_t)scenery_below(64);
        sparks[i].on = 1;
    }
}

static void sparks_step(void)
{
    for (int i = 0; i < N_SPARKS; i++) {
        Obj* s = &sparks[i];
        s->t++;
        // Four speeds, from 96 to 192 units, by slot number; the sparks nearer in speed to the
        // ground look closer.
        s->x -= 96 + (i & 3) * 32;
        s->y += sine[(s->t >> 1) & 63] >> 1;
        // A spark that has left on the left returns beyond the right edge at a new height, so the
        // pool stays full.
        if (s->x < PX(-8)) {
            s->x = PX(320 + scenery_below(32));
            s->y = PX(24 + scenery_below(136));
        }
        // twinkle by flipping: vertically on one beat, horizontally on another
        uint16_t attr = SPR_PAL(3) | (T_SPARK + ((s->t >> 3) & 1));
        if (s->t & 16) attr |= SPR_VFLIP;
        if (s->t & 32) attr |= SPR_HFLIP;
        sprite(SLOT_SPARKS + i, TO_PX(s->x), TO_PX(s->y), SIZE(1, 1), attr);
    }
}

// ---------------------------------------------------------------- puffs
static void puff_at(int32_t x, int32_t y)
{
    // Takes the first free entry. With all four busy the request is dropped, which costs only the
    // effect.
    for (int i = 0; i < N_PUFFS; i++) {
        if (!puffs[i].on) {
            puffs[i].on = 1;
            puffs[i].x = x;
            puffs[i].y = y;
            puffs[i].t = 0;
            return;
        }
    }
}

static void puffs_step(void)
{
    for (int i = 0; i < N_PUFFS; i++) {
        Obj* p = &puffs[i];
        // A puff is shown for 28 frames and switched off on the 29th.
        if (p->on && ++p->t > 28) p->on = 0;
        if (!p->on) {
            sprite(SLOT_PUFFS + i, -100, -100, 0, 0);
            continue;
        }
        uint16_t attr = SPR_PRIO | SPR_PAL(3) | (T_PUFF + (p->t >= 12 ? 4 : 0));
        if (p->t & 4) attr |= SPR_HFLIP | SPR_VFLIP;
        sprite(SLOT_PUFFS + i, TO_PX(p->x), TO_PX(p->y), SIZE(2, 2), attr);
    }
}

// ---------------------------------------------------------------- boxes
static int overlap(int32_t ax, int32_t ay, int aw, int ah, int32_t bx, int32_t by, int bw, int bh)
{
    int16_t x1 = TO_PX(ax), y1 = TO_PX(ay), x2 = TO_PX(bx), y2 = TO_PX(by);
    // The comparisons are strict, so boxes that merely touch don't overlap: one at 10 with width
    // 16 and another starting at 26 don't meet.
    return x1 < x2 + bw && x2 < x1 + aw && y1 < y2 + bh && y2 < y1 + ah;
}

// ---------------------------------------------------------------- the ship
static void ship_draw(void)
{
    int16_t x = TO_PX(ship.x), y = TO_PX(ship.y);
    // While invulnerable the ship blinks, 4 frames hidden and 4 shown. The last counts, 3 to 0,
    // are shown, so it ends visible.
    int hidden = !ship.on || (invulnerable && (invulnerable & 4));
    if (hidden) {
        sprite(SLOT_SHIP, -100, -100, 0, 0);
        sprite(SLOT_FLAME, -100, -100, 0, 0);
        return;
    }
    sprite(SLOT_SHIP, x, y, SIZE(3, 2), SPR_PRIO | SPR_PAL(2) | T_SHIP);
    // the engine's flame flickers between two shapes and a vertical flip
    uint16_t f = SPR_PRIO | SPR_PAL(2) | (T_FLAME + ((frame_count >> 2) & 1));
    if (frame_count & 2) f |= SPR_VFLIP;
    sprite(SLOT_FLAME, x - 7, y + 4, SIZE(1, 1), f);
}

// ---------------------------------------------------------------- play
static void hide_objects(void)
{
    for (int i = 0; i < N_BOLTS; i++) bolts[i].on = 0;
    for (int i = 0; i < N_SHARDS; i++) shards[i].on = 0;
    for (int i = 0; i < N_EMBERS; i++) embers[i].on = 0;
    for (int i = 0; i < N_PUFFS; i++) puffs[i].on = 0;
    // The switched-off objects aren't drawn by the title, so their sprites are moved away here.
    // Ship, flame and sparks are left out because their own code sets them every running frame.
    for (int i = SLOT_BOLTS; i < SLOT_SPARKS; i++) sprite(i, -100, -100, 0, 0);
}

static void play_begin(void)
{
    clear_text();
    hide_objects();
    state = ST_PLAY;
    state_time = 0;
    paused = 0;
    game_rng = GAME_SEED;
    score = 0;
    lives = 3;
    level = 0;
    next_level = 200;
    nova_ready = 1;
    invulnerable = 90;
    shard_timer = 30;
    ember_timer = 120;
    ship.on = 1;
    ship.x = PX(40);
    ship.y = PX(90);
    cam_speed = 256;
    sound_music(SONG_GAME);
    sound_effect(SFX_SHARD);
    // Comes last because it reads the score, lives, level, state and nova set above.
    status_update();
}

static void add_score(uint16_t points)
{
    score += points;
    // Keeps the value within the six digits that put_number is asked for.
    if (score > 999999) score = 999999;
    if (score > hi_score) hi_score = score;
    // One level per call is enough, as points are at most 25 and levels are 200 apart. At the top
    // level of 8 the bar shows 9, still one digit, and the camera runs at 256 + 8 * 48 = 640, or
    // 2.5 pixels per frame.
    if (score >= next_level && level < 8) {
        level++;
        next_level += 200;
        cam_speed += 48;
    }
    status_update();
}

static void spawn(void)
{
    if (shard_timer) {
        shard_timer--;
    } else {
        // The pause shrinks with the level: 44 to 67 frames at level 0, 20 to 43 at level 8. The
        // timer restarts even when no entry is free, so a full pool skips that shard.
        shard_timer = (uint16_t)(44 - level * 3 + random_below(24));
        for (int i = 0; i < N_SHARDS; i++) {
            Obj* s = &shards[i];
            if (s->on) continue;
            s->on = 1;
            // x lies between 16 and 286, so the 16-pixel shard starts fully on the screen; two
            // random terms make the middle likelier than the edges.
            s->x = PX(16 + random_below(200) + random_below(72));
            s->y = PX(-4);
            s->vy = 160 + level * 16 + random_below(64);
            s->vx = (int32_t)random_below(96) - 48;
            s->t = (int16_t)random_below(64);
            break;
        }
    }
    if (ember_timer) {
        ember_timer--;
    } else {
        // 100 to 139 frames at level 0, 28 to 67 at level 8.
        ember_timer = (uint16_t)(100 - level * 9 + random_below(40));
        for (int i = 0; i < N_EMBERS; i++) {
            Obj* e = &embers[i];
            if (e->on) continue;
            e->on = 1;
            e->flag = (random16() & 3) == 0; // one in four comes from the left
            e->y = PX(24 + random_below(136));
            int32_t speed = 384 + level * 64 + random_below(128);
            // Starts just outside the screen on the side it comes from; the ember is 32 pixels
            // wide.
            e->x = e->flag ? PX(-32) : PX(320);
            e->vx = e->flag ? speed : -speed;
            e->t = (int16_t)random_below(64);
            break;
        }
    }
}

static void lose_ship(void)
{
    puff_at(ship.x + PX(4), ship.y);
    sound_effect(SFX_LOST);
    shake = 24;
    if (lives) lives--;
    if (lives == 0) {
        // Switching the ship off stops further hits in the ember loop that called this. With lives
        // left, the invulnerability set below does that job.
        ship.on = 0;
        state = ST_OVER;
        state_time = 0;
        sound_music(SONG_OVER);
        big_text(11, 7, "GAME OVER");
        text(13, 11, "FINAL SCORE");
        status_update();
        return;
    }
    invulnerable = 120;
    nova_ready = 1;
    status_update();
}

static void play_step(void)
{
    state_time++;
    // movement: the d-pad; C held is a burst of speed
    int32_t speed = (pad & PAD_C) ? PX(3) : PX(2);
    if (pad & PAD_LEFT) ship.x -= speed;
    if (pad & PAD_RIGHT) ship.x += speed;
    if (pad & PAD_UP) ship.y -= speed;
    if (pad & PAD_DOWN) ship.y += speed;
    // The ship is 24 pixels wide, so 296 is the last x that keeps it on the 320-pixel screen.
    if (ship.x < 0) ship.x = 0;
    if (ship.x > PX(296)) ship.x = PX(296);
    if (ship.y < PX(18)) ship.y = PX(18);
    if (ship.y > PX(156)) ship.y = PX(156);
    if (invulnerable) invulnerable--;
    if (shake) shake--;

    // B fires a bolt (held: repeats)
    if (bolt_cooldown) bolt_cooldown--;
    // The wait is 6 frames after a fresh press and 12 while B is held, so tapping fires faster. If
    // no bolt is free the wait stays 0 and the next frame tries again.
    if ((pad & PAD_B) && !bolt_cooldown) {
        for (int i = 0; i < N_BOLTS; i++) {
            if (bolts[i].on) continue;
            bolts[i].on = 1;
            bolts[i].x = ship.x + PX(18);
            bolts[i].y = ship.y + PX(4);
            bolt_cooldown = (pad_edge & PAD_B) ? 6 : 12;
            sound_effect(SFX_BOLT);
            break;
        }
    }
    // A: the nova, once per ship, clears the sky of embers
    if ((pad_edge & PAD_A) && nova_ready) {
        nova_ready = 0;
        flash = 10;
        sound_effect(SFX_NOVA);
        for (int i = 0; i < N_EMBERS; i++) {
            if (!embers[i].on) continue;
            embers[i].on = 0;
            puff_at(embers[i].x + PX(4), embers[i].y - PX(4));
            add_score(25);
        }
        status_update();
    }

    // Before the loops below, so that a new object moves and is drawn in the same frame.
    spawn();

    for (int i = 0; i < N_BOLTS; i++) {
        Obj* b = &bolts[i];
        if (b->on) {
            b->x += PX(6);
            if (b->x > PX(320)) b->on = 0;
            // Checking b->on in the loop condition ends the search at the first hit; one bolt
            // destroys one ember.
            for (int k = 0; b->on && k < N_EMBERS; k++) {
                Obj* e = &embers[k];
                // The ember's target is the 16-pixel half with its head, which is the right half
                // when it flies right.
                if (e->on && overlap(b->x, b->y + PX(1), 16, 5, e->x + PX(e->flag ? 16 : 0), e->y, 16, 8)) {
                    e->on = 0;
                    b->on = 0;
                    puff_at(e->x + PX(e->flag ? 16 : 0), e->y - PX(4));
                    sound_effect(SFX_HIT);
                    add_score(25);
                }
            }
        }
        if (b->on)
            sprite(SLOT_BOLTS + i, TO_PX(b->x), TO_PX(b->y), SIZE(2, 1), SPR_PRIO | SPR_PAL(2) | T_BOLT);
        else
            sprite(SLOT_BOLTS + i, -100, -100, 0, 0);
    }

    for (int i = 0; i < N_SHARDS; i++) {
        Obj* s = &shards[i];
        if (s->on) {
            s->t++;
            s->y += s->vy;
            s->x += s->vx + (sine[s->t & 63] >> 1);
            // 176 is the top of the grass row. The test below doesn't ask for s->on again: a shard
            // this low can't reach the ship's box, which ends at 156 + 3 + 10 = 169. Check this
            // when changing either limit.
            if (s->y > PX(176)) s->on = 0;
            if (ship.on && overlap(ship.x + PX(2), ship.y + PX(3), 20, 10, s->x + PX(2), s->y + PX(2), 12, 12)) {
                s->on = 0;
                puff_at(s->x, s->y);
                sound_effect(SFX_SHARD);
                add_score(10);
            }
        }
        if (s->on) {
            // the shard turns: two shapes, mirrored every other half turn
            uint16_t attr = SPR_PAL(3) | (T_SHARD + ((s->t >> 3) & 1) * 4);
            if (s->t & 16) attr |= SPR_HFLIP;
            sprite(SLOT_SHARDS + i, TO_PX(s->x), TO_PX(s->y), SIZE(2, 2), attr);
        } else {
            sprite(SLOT_SHARDS + i, -100, -100, 0, 0);
        }
    }

    for (int i = 0; i < N_EMBERS; i++) {
        Obj* e = &embers[i];
        if (e->on) {
            e->t++;
            e->x += e->vx;
            e->y += sine[(e->t << 1) & 63] >> 2;
            if (e->x < PX(-40) || e->x > PX(330)) e->on = 0;
            int32_t head = e->x + PX(e->flag ? 18 : 2);
            // This box, 18 x 8, is smaller than the 20 x 10 one for gathering shards, so the ship
            // catches more easily than it is hit.
            if (ship.on && !invulnerable && overlap(ship.x + PX(3), ship.y + PX(4), 18, 8, head, e->y + PX(1), 12, 6)) {
                e->on = 0;
                lose_ship();
            }
        }
        if (e->on) {
            uint16_t attr = SPR_PRIO | SPR_PAL(3) | (T_EMBER + ((e->t >> 2) & 1) * 4);
            if (e->flag) attr |= SPR_HFLIP; // flying right: the head leads on the right
            sprite(SLOT_EMBERS + i, TO_PX(e->x), TO_PX(e->y), SIZE(4, 1), attr);
        } else {
            sprite(SLOT_EMBERS + i, -100, -100, 0, 0);
        }
    }
    // Last, so that a hit in this frame already affects the blinking or hides the ship.
    ship_draw();
}

// ---------------------------------------------------------------- title
static void title_begin(void)
{
    clear_text();
    hide_objects();
    state = ST_TITLE;
    state_time = 0;
    ship.on = 1;
    ship.y = PX(136);
    ship.x = PX(-24);
    cam_speed = 160;
    invulnerable = 0;
    // Zero lives leaves the icons off the status bar.
    lives = 0;
    big_text(12, 5, "STARFALL");
    text(8, 9, "GATHER THE FALLING SHARDS");
    text(10, 10, "SHOOT OR DODGE EMBERS");
    text(7, 16, "B FIRE  C BOOST  A NOVA");
    text(6, 17, "TOUCH THE TOP HALF TO PAUSE");
    sound_music(SONG_TITLE);
    status_update();
}

static void title_step(void)
{
    state_time++;
    // Every 32 frames the prompt is written or erased, and the 15 spaces cover its 15 characters
    // exactly. It first appears at frame 64.
    if ((state_time & 31) == 0) text(12, 13, (state_time & 32) ? "               " : "PRESS A, B OR C");
    // shards circle the title
    for (int i = 0; i < N_SHARDS; i++) {
        // Eight shards, 8 steps apart, spread evenly over the 64 steps of a circle; one turn takes
        // 128 frames.
        int a = (state_time >> 1) + i * 8;
        int16_t x = (int16_t)(152 + ((COSINE(a) * 120) >> 6));
        int16_t y = (int16_t)(52 + ((sine[a & 63] * 20) >> 6));
        uint16_t attr = SPR_PAL(3) | (T_SHARD + ((state_time >> 3) & 1) * 4);
        if ((a & 63) < 32) attr |= SPR_PRIO; // in front on the near half of the circle
        if (state_time & 16) attr |= SPR_HFLIP;
        sprite(SLOT_SHARDS + i, x, y, SIZE(2, 2), attr);
    }
    ship.x += PX(1);
    if (ship.x > PX(330)) ship.x = PX(-24);
    ship.y = PX(136) + (sine[(state_time >> 1) & 63] << 2);
    ship_draw();
    // Presses in the first 30 frames are ignored, so the one that left the game over screen can't
    // start a game at once.
    if (state_time > 30 && (pad_edge & (PAD_A | PAD_B | PAD_C))) play_begin();
}

// ---------------------------------------------------------------- game over
static void over_step(void)
{
    state_time++;
    // The final score is written once, on the first frame after lose_ship changed the state.
    if (state_time == 1) {
        ints_off();
        VDP_CTRL32 = VRAM_WRITE(VRAM_PLANE_A + 12 * PLANE_ROW + 16 * 2);
        uint16_t digits[6];
        put_number(digits, score, 6);
        // put_number makes entries for the bar font. The low 11 bits are the tile number, which is
        // moved from that font to the same digit in the plain one.
        for (int i = 0; i < 6; i++) VDP_DATA = NT_PRIO | NT_PAL(1) | (TILE_FONT + (digits[i] & 0x7FF) - TILE_FONT_BAR);
        ints_on();
    }
    if (state_time == 120) text(12, 15, "PRESS A, B OR C");
    for (int i = 0; i < N_EMBERS; i++) {
        // Embers fly on without being switched off; sprite() hides them once they are outside the
        // screen.
        if (embers[i].on) embers[i].x += embers[i].vx;
        sprite(SLOT_EMBERS + i, embers[i].on ? TO_PX(embers[i].x) : -100, TO_PX(embers[i].y), SIZE(4, 1),
               SPR_PRIO | SPR_PAL(3) | T_EMBER | (embers[i].flag ? SPR_HFLIP : 0));
    }
    for (int i = 0; i < N_SHARDS; i++) {
        if (shards[i].on) shards[i].y += shards[i].vy;
        if (shards[i].y > PX(176)) shards[i].on = 0;
        sprite(SLOT_SHARDS + i, shards[i].on ? TO_PX(shards[i].x) : -100, TO_PX(shards[i].y), SIZE(2, 2),
               SPR_PAL(3) | T_SHARD);
    }
    ship_draw();
    // play_step no longer runs, so the rest of the shake has to be counted down here.
    if (shake) shake--;
    if (state_time > 120 && (pad_edge & (PAD_A | PAD_B | PAD_C))) title_begin();
}

// ---------------------------------------------------------------- pause
static void pause_toggle(void)
{
    paused = !paused;
    sound_music(paused ? MUSIC_PAUSE : MUSIC_RESUME);
    sound_effect(SFX_PAUSE);
    // The six spaces cover the six letters of the word.
    text(17, 11, paused ? "PAUSED" : "      ");
}

// ---------------------------------------------------------------- main
int main(void)
{
    vdp_init();
    art_load();
    draw_backgrounds();
    status_frame();
    sprites_init();
    sound_init();
    fade = 0;
    fade_target = 7;
    // Fills palette_ram and gradient_ram at fade level 0, all black, before hint_colour is pointed
    // at the gradient; palette_step then raises the picture from black.
    palette_apply();
    hint_colour = gradient_ram;
    sparks_init();
    title_begin();
    scroll_build();
    upload_ready = 1;
    vdp_display(1);
    ints_on();

    uint8_t last = 0;
    for (;;) {
        wait_frame();
        uint8_t now = pad_read();
        // Buttons down now that weren't down in the last frame.
        pad_edge = now & (uint8_t)~last;
        last = pad = now;

        if (state == ST_PLAY && (pad_edge & PAD_START)) pause_toggle();
        // A pause skips everything that moves, while the palette and the sound below go on. The
        // pad is read before this test, so Start can end the pause.
        if (!paused) {
            camera_step();
            sparks_step();
            puffs_step();
            if (state == ST_TITLE)
                title_step();
            else if (state == ST_PLAY)
                play_step();
            else
                over_step();
            scroll_build();
            // Raised only after the sprites and scroll values of this frame are complete.
            upload_ready = 1;
        }
        palette_step();
        sound_service();
    }
}
