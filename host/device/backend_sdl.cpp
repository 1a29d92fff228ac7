// The interactive backend: the device screen in an SDL window scaled by a whole
// factor, the keyboard as the handheld's keys, the mouse as its stylus, and the
// wave-out device on the sound card. One copy runs at a time: a lock file and a
// local socket in the user's runtime folder find the running one.
#include <SDL.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <algorithm>
#include "host/device/controllers.h"
#include "host/device/device.h"

struct SdlState {
    DevSdlConfig config;
    bool audio_ok;
    SDL_Window* window;
    SDL_Renderer* renderer;
    SDL_Texture* texture;
    bool through_renderer;       // display memory: a streaming texture; otherwise a blit into the window
    int screen_w, screen_h;
    Uint64 started;                  // performance counter at the start
    Uint64 counts_per_second;
    bool fullscreen;
    bool mouse_down;
    std::vector<SDL_Keycode> held_keys;   // bound keys down now
    bool bound_down[dev_key_count];       // device keys the keyboard holds through them
    SDL_AudioDeviceID audio;
    uint8_t audio_silence;
    // single instance
    bool instance_checked, other_running;
    int lock_fd, listen_fd;
    std::string lock_path, socket_path;
};

static SdlState sdl;

// ---- Single instance ------------------------------------------------------------

static bool socket_address(sockaddr_un* address)
{
    std::memset(address, 0, sizeof(*address));
    address->sun_family = AF_UNIX;
    if (sdl.socket_path.size() >= sizeof(address->sun_path)) return false;
    std::memcpy(address->sun_path, sdl.socket_path.c_str(), sdl.socket_path.size());
    return true;
}

static void listen_for_raise()
{
    sockaddr_un address;
    if (!socket_address(&address)) return;
    unlink(sdl.socket_path.c_str());   // left by a copy that crashed; we hold the lock now
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(fd, 4) != 0) {
        close(fd);
        return;
    }
    sdl.listen_fd = fd;
}

// The folder for the lock and the socket: the user's runtime folder, or
// without one a folder of our own in the shared temporary folder.
static std::string runtime_folder(bool* shared_place)
{
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    *shared_place = !(dir && *dir == '/');
    if (!*shared_place) return dir;
    const char* temporary = std::getenv("TMPDIR");
    std::string base = temporary && *temporary == '/' ? temporary : "/tmp";
    return base + "/vorne-" + std::to_string(getuid());
}

// Anyone may make a folder of that name in the shared temporary folder before
// we do, or put a link there; whoever owns it could hold our lock (and every
// start would believe another copy runs) or stand a socket of theirs in its
// place. So it is opened without following a link and used only when it is a
// folder of this user's that nobody else may enter. Returns the open folder,
// or -1 with the reason in why.
static int open_private_folder(const std::string& folder, std::string* why)
{
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        *why = std::string("cannot make it: ") + std::strerror(errno);
        return -1;
    }
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        struct stat link;
        if (lstat(folder.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) *why = "a symbolic link";
        else if (errno == ENOTDIR) *why = "not a folder";
        else *why = std::string("cannot open it: ") + std::strerror(errno);
        return -1;
    }
    struct stat info;
    if (fstat(fd, &info) != 0) {
        *why = std::string("cannot read it: ") + std::strerror(errno);
    } else if (info.st_uid != geteuid()) {
        *why = "another user's";
    } else if ((info.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof(mode), "%04o", unsigned(info.st_mode & 07777));
        *why = std::string("mode ") + mode + ", open to others";
    } else {
        return fd;
    }
    close(fd);
    return -1;
}

static bool other_copy_exists()
{
    if (sdl.instance_checked) return sdl.other_running;
    sdl.instance_checked = true;
    bool shared_place = false;
    std::string folder = runtime_folder(&shared_place);
    int folder_fd = -1;
    if (shared_place) {
        std::string why;
        folder_fd = open_private_folder(folder, &why);
        if (folder_fd < 0) {
            std::fprintf(stderr, "vorne: %s is not a private folder (%s), so this copy runs without checking for another\n",
                         folder.c_str(), why.c_str());
            return false;
        }
    }
    sdl.lock_path = folder + "/vorne.lock";
    sdl.socket_path = folder + "/vorne.sock";
    // A link in the lock's place is refused too, never followed.
    int flags = O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW;
    sdl.lock_fd = folder_fd >= 0 ? openat(folder_fd, "vorne.lock", flags, 0600) : open(sdl.lock_path.c_str(), flags, 0600);
    if (folder_fd >= 0) close(folder_fd);
    if (sdl.lock_fd < 0) return false;
    if (flock(sdl.lock_fd, LOCK_EX | LOCK_NB) != 0) {
        sdl.other_running = errno == EWOULDBLOCK;
        close(sdl.lock_fd);
        sdl.lock_fd = -1;
        return sdl.other_running;
    }
    listen_for_raise();
    return false;
}

static void raise_other_copy()
{
    sockaddr_un address;
    if (!socket_address(&address)) return;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
        static const char request[] = "raise\n";
        (void)!write(fd, request, sizeof(request) - 1);
    }
    close(fd);
}

static const DevInstanceFinder sdl_finder = {other_copy_exists, raise_other_copy};

static void serve_raise_requests()
{
    if (sdl.listen_fd < 0) return;
    for (;;) {
        int fd = accept4(sdl.listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        char request[16] = {};
        // A short wait: the other copy writes its request right after connecting.
        timeval limit{0, 200000};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
        ssize_t got = read(fd, request, sizeof(request) - 1);
        close(fd);
        if (got > 0 && std::strncmp(request, "raise", 5) == 0 && sdl.window) {
            SDL_RestoreWindow(sdl.window);
            SDL_ShowWindow(sdl.window);
            SDL_RaiseWindow(sdl.window);
        }
    }
}

// ---- Picture --------------------------------------------------------------------------

// The screen scaled by the largest whole factor that fits, centred.
static SDL_Rect picture_rect(int width, int height)
{
    int factor = width / sdl.screen_w < height / sdl.screen_h ? width / sdl.screen_w : height / sdl.screen_h;
    if (factor < 1) factor = 1;
    SDL_Rect rect{(width - sdl.screen_w * factor) / 2, (height - sdl.screen_h * factor) / 2, sdl.screen_w * factor,
                  sdl.screen_h * factor};
    return rect;
}

static int fitting_scale()
{
    if (sdl.config.scale > 0) return sdl.config.scale;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 2;
    // Leave room for the window's frame.
    int factor = (usable.w - 16) / sdl.screen_w < (usable.h - 64) / sdl.screen_h ? (usable.w - 16) / sdl.screen_w
                                                                                   : (usable.h - 64) / sdl.screen_h;
    return factor < 1 ? 1 : factor;
}

static void show_screen(int, int, int, int);

static void ensure_window()
{
    if (sdl.window || !dev_first_window()) return;
    std::string title = dev_window_caption(dev_first_window());
    int scale = fitting_scale();
    sdl.window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, sdl.screen_w * scale,
                                  sdl.screen_h * scale, SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
    if (!sdl.window) {
        SDL_Log("vorne: cannot open a window: %s", SDL_GetError());
        return;
    }
    sdl.through_renderer = dev_display_library_present();
    if (sdl.through_renderer) {
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
        // Presenting every frame tears unless it waits for the display's refresh.
        Uint32 flags = sdl.config.smooth ? SDL_RENDERER_PRESENTVSYNC : 0;
        sdl.renderer = SDL_CreateRenderer(sdl.window, -1, flags);
        if (!sdl.renderer && flags) sdl.renderer = SDL_CreateRenderer(sdl.window, -1, 0);
        if (sdl.renderer) {
            sdl.texture = SDL_CreateTexture(sdl.renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING,
                                            sdl.screen_w, sdl.screen_h);
        }
        if (!sdl.texture) {
            // Without a texture the window copy still works.
            if (sdl.renderer) SDL_DestroyRenderer(sdl.renderer);
            sdl.renderer = nullptr;
            sdl.through_renderer = false;
        }
    }
    if (sdl.fullscreen) SDL_SetWindowFullscreen(sdl.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    show_screen(0, 0, sdl.screen_w, sdl.screen_h);
}

static void show_screen(int, int, int, int)
{
    ensure_window();
    if (!sdl.window) return;
    uint16_t* pixels = dev_screen_pixels();
    if (sdl.through_renderer) {
        int w, h;
        SDL_GetRendererOutputSize(sdl.renderer, &w, &h);
        SDL_Rect target = picture_rect(w, h);
        SDL_UpdateTexture(sdl.texture, nullptr, pixels, sdl.screen_w * 2);
        SDL_SetRenderDrawColor(sdl.renderer, 0, 0, 0, 255);
        SDL_RenderClear(sdl.renderer);
        SDL_RenderCopy(sdl.renderer, sdl.texture, nullptr, &target);
        SDL_RenderPresent(sdl.renderer);
        return;
    }
    SDL_Surface* surface = SDL_GetWindowSurface(sdl.window);
    if (!surface) return;
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(pixels, sdl.screen_w, sdl.screen_h, 16, sdl.screen_w * 2,
                                                             SDL_PIXELFORMAT_RGB565);
    if (!source) return;
    SDL_Rect target = picture_rect(surface->w, surface->h);
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    SDL_BlitScaled(source, nullptr, surface, &target);
    SDL_FreeSurface(source);
    SDL_UpdateWindowSurface(sdl.window);
}

// ---- Input ------------------------------------------------------------------------------

// The window's hot keys (the save slots, fast-forward, rewind) are not among
// these: they reach the program only through the bindings, so that a key the
// settings moved elsewhere does nothing of its own any more.
static int device_key(SDL_Keycode key)
{
    switch (key) {
    case SDLK_UP: return dev_key_up;
    case SDLK_DOWN: return dev_key_down;
    case SDLK_LEFT: return dev_key_left;
    case SDLK_RIGHT: return dev_key_right;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return dev_key_return;
    case SDLK_SPACE: return dev_key_space;
    case SDLK_LSHIFT: return dev_key_left_shift;
    case SDLK_LCTRL: return dev_key_left_control;
    default: break;
    }
    if (key >= SDLK_a && key <= SDLK_z) return int(key - SDLK_a) + 'A';
    if (key >= SDLK_0 && key <= SDLK_9) return int(key - SDLK_0) + '0';
    return 0;
}

// A bound key going down or up: the device keys it stands for follow the
// bound keys held, and a hot key's press posts its command.
static void bound_key(SDL_Keycode key, bool down, DevWindow window)
{
    std::erase(sdl.held_keys, key);
    if (down) sdl.held_keys.push_back(key);
    bool now[dev_key_count] = {};
    for (const DevBinding& b : sdl.config.keys) {
        bool held = std::find(sdl.held_keys.begin(), sdl.held_keys.end(), b.input) != sdl.held_keys.end();
        if (held && b.key_code > 0 && b.key_code < dev_key_count) now[b.key_code] = true;
        if (down && b.input == key && b.command >= 0 && window)
            dev_post_message(window, dev_msg_command, uintptr_t(b.command), 0);
    }
    for (int code = 0; code < dev_key_count; code++) {
        if (now[code] == sdl.bound_down[code]) continue;
        sdl.bound_down[code] = now[code];
        dev_key_set(code, now[code]);
    }
}

// The window position of the mouse in device-screen pixels.
static void device_point(int mx, int my, int* x, int* y)
{
    int w, h;
    if (sdl.renderer) SDL_GetRendererOutputSize(sdl.renderer, &w, &h);
    else SDL_GetWindowSize(sdl.window, &w, &h);
    SDL_Rect r = picture_rect(w, h);
    int factor = r.w / sdl.screen_w;
    *x = (mx - r.x) >= 0 ? (mx - r.x) / factor : -1;
    *y = (my - r.y) >= 0 ? (my - r.y) / factor : -1;
}

static intptr_t packed(int x, int y)
{
    return intptr_t(uint32_t(x & 0xFFFF) | uint32_t(y & 0xFFFF) << 16);
}

static void handle(const SDL_Event& e)
{
    if (controllers_handle(e)) return;
    DevWindow window = dev_first_window();
    switch (e.type) {
    case SDL_QUIT:
        if (window) dev_post_message(window, dev_msg_close, 0, 0);
        break;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE && window) dev_post_message(window, dev_msg_close, 0, 0);
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED && window) dev_set_focus(window);
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST && window) dev_set_focus(0);
        if ((e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) && window) {
            dev_invalidate(window);
            dev_post_message(window, dev_msg_paint, 0, 0);
        }
        break;
    case SDL_KEYDOWN:
        if (e.key.repeat) break;
        if (e.key.keysym.sym == SDLK_ESCAPE) {
            if (window) dev_post_message(window, dev_msg_close, 0, 0);
        } else if (e.key.keysym.sym == SDLK_F11 && sdl.window) {
            sdl.fullscreen = !sdl.fullscreen;
            SDL_SetWindowFullscreen(sdl.window, sdl.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        } else {
            // The pad follows the bindings; the key's own messages still go out
            // under its own code, so that left Control's release quits whatever
            // it is bound to, and a key bound to Start instead does not.
            bound_key(e.key.keysym.sym, true, window);
            if (int code = device_key(e.key.keysym.sym); code && window)
                dev_post_message(window, dev_msg_key_down, uintptr_t(code), 0);
        }
        break;
    case SDL_KEYUP:
        bound_key(e.key.keysym.sym, false, window);
        if (int code = device_key(e.key.keysym.sym); code && window)
            dev_post_message(window, dev_msg_key_up, uintptr_t(code), 0);
        break;
    case SDL_DROPFILE:
        if (e.drop.file) {
            if (window) dev_drop_file(window, e.drop.file);
            SDL_free(e.drop.file);
        }
        break;
    case SDL_MOUSEMOTION: {
        if (!sdl.window) break;
        int x, y;
        device_point(e.motion.x, e.motion.y, &x, &y);
        dev_pointer_set(x, y);
        if (sdl.mouse_down && window) dev_post_message(window, dev_msg_mouse_move, 1, packed(x, y));
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        if (e.button.button != SDL_BUTTON_LEFT || !sdl.window) break;
        int x, y;
        device_point(e.button.x, e.button.y, &x, &y);
        dev_pointer_set(x, y);
        sdl.mouse_down = e.type == SDL_MOUSEBUTTONDOWN;
        dev_key_set(dev_key_stylus, sdl.mouse_down);
        if (window) {
            dev_post_message(window, sdl.mouse_down ? dev_msg_left_down : dev_msg_left_up, sdl.mouse_down ? 1 : 0,
                             packed(x, y));
        }
        break;
    }
    default:
        break;
    }
}

// The device clock follows the high-resolution counter, so that a steady timer
// fires where its periods end and not at the next whole millisecond.
static uint64_t now_ns()
{
    Uint64 counts = SDL_GetPerformanceCounter() - sdl.started;
    return uint64_t((unsigned __int128)counts * 1000000000u / sdl.counts_per_second);
}

static bool sdl_pump(bool wait)
{
    ensure_window();
    serve_raise_requests();
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e);
    dev_clock_advance_ns(now_ns());
    if (!wait) return true;
    while (dev_message_count() == 0) {
        uint64_t now = now_ns();
        uint64_t due = 0;
        int64_t left_ns = 10000000;   // the raise requests are looked at this often
        if (dev_timer_next_due_ns(&due) && int64_t(due - now) < left_ns) left_ns = int64_t(due - now);
        if (left_ns > 2000000) {
            // Whole milliseconds of waiting for events, short of the due time:
            // an event wait can wake a millisecond late, the sleep below does not.
            if (SDL_WaitEventTimeout(&e, int(left_ns / 1000000) - 1)) {
                handle(e);
                while (SDL_PollEvent(&e)) handle(e);
            }
        } else if (left_ns > 0) {
            timespec rest{0, long(left_ns)};
            nanosleep(&rest, nullptr);
        }
        serve_raise_requests();
        ensure_window();
        dev_clock_advance_ns(now_ns());
    }
    return true;
}

// ---- Sound ---------------------------------------------------------------------------------

static void audio_callback(void*, Uint8* stream, int length)
{
    size_t got = dev_wave_out_pull(stream, size_t(length));
    if (got < size_t(length)) std::memset(stream + got, sdl.audio_silence, size_t(length) - got);
}

static int sdl_device_count()
{
    return sdl.audio_ok ? 1 : 0;
}

static bool sdl_open(const DevWaveFormat* format)
{
    SDL_AudioSpec want{}, have{};
    want.freq = int(format->samples_per_sec);
    want.format = format->bits_per_sample == 8 ? AUDIO_U8 : AUDIO_S16LSB;
    want.channels = uint8_t(format->channels);
    // A short buffer on the card in the smooth schedule: a frame's sound
    // leaves sooner. A whole number of milliseconds (10, or a part of a
    // sample over): a driver that sleeps a buffer's time in whole
    // milliseconds, as SDL's disk driver does, then pulls at the card's
    // pace; 256 samples (11.6 ms slept as 11) would pull 5% fast, beyond
    // what the rate control follows.
    want.samples = sdl.config.smooth ? uint16_t((format->samples_per_sec + 99) / 100) : 512;
    want.callback = audio_callback;
    sdl.audio_silence = format->bits_per_sample == 8 ? 128 : 0;
    // No changes allowed: SDL converts to what the card takes.
    sdl.audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!sdl.audio) return false;
    SDL_PauseAudioDevice(sdl.audio, 0);
    return true;
}

static void sdl_close()
{
    if (sdl.audio) SDL_CloseAudioDevice(sdl.audio);
    sdl.audio = 0;
}

static const DevWaveSink sdl_sink = {sdl_device_count, sdl_open, sdl_close, false};

static void show_caption(const char* caption)
{
    if (sdl.window) SDL_SetWindowTitle(sdl.window, caption);
}

static void show_message(const DevMessage& message)
{
    std::fprintf(stderr, "%s: %s\n", message.caption.c_str(), message.text.c_str());
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, message.caption.c_str(), message.text.c_str(), sdl.window);
}

bool dev_sdl_start(const DevSdlConfig& config, std::string* error)
{
    sdl = SdlState{};
    sdl.config = config;
    sdl.lock_fd = -1;
    sdl.listen_fd = -1;
    sdl.screen_w = dev_screen_metric(0);
    sdl.screen_h = dev_screen_metric(1);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        *error = std::string("cannot open the display (") + SDL_GetError() + "); --headless plays without one";
        return false;
    }
    // With no display to reach, SDL falls back on a video driver that draws
    // nowhere; a window nobody can see would play on forever. Such a driver is
    // used only when the user names it.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) && !(asked && *asked)) {
        SDL_Quit();
        *error = "cannot open the display (no display found); --headless plays without one";
        return false;
    }
    // A machine without a sound card plays silently, and one without
    // controllers with the keyboard alone.
    sdl.audio_ok = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    sdl.started = SDL_GetPerformanceCounter();
    sdl.counts_per_second = SDL_GetPerformanceFrequency();
    (void)controllers_start(config.buttons);
    sdl.fullscreen = config.fullscreen;
    dev_set_instance_finder(&sdl_finder);
    dev_set_screen_show(show_screen);
    dev_set_pump(sdl_pump);
    dev_set_wave_sink(&sdl_sink);
    dev_set_message_show(show_message);
    dev_set_caption_show(show_caption);
    return true;
}

void dev_sdl_finish()
{
    dev_set_pump(nullptr);
    dev_set_wave_sink(nullptr);
    dev_set_screen_show(nullptr);
    dev_set_instance_finder(nullptr);
    dev_set_message_show(nullptr);
    dev_set_caption_show(nullptr);
    sdl_close();
    controllers_finish();
    dev_keys_release_source(dev_key_source_keyboard);
    if (sdl.texture) SDL_DestroyTexture(sdl.texture);
    if (sdl.renderer) SDL_DestroyRenderer(sdl.renderer);
    if (sdl.window) SDL_DestroyWindow(sdl.window);
    if (sdl.listen_fd >= 0) {
        close(sdl.listen_fd);
        unlink(sdl.socket_path.c_str());
    }
    if (sdl.lock_fd >= 0) close(sdl.lock_fd);
    SDL_Quit();
    sdl = SdlState{};
}
