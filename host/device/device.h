#pragma once
// The device layer: our small stand-in for the handheld's platform services.
// Everything the framework needs from the operating system comes through here;
// the backends (interactive, headless) fill in the parts that differ.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// ---- Heap -------------------------------------------------------------------
void* dev_heap_alloc(size_t size);
void dev_heap_free(void* block);
// Test hook: the nth heap allocation from now (1 = the next) fails; 0 turns it off.
void dev_heap_fail_at(int nth);
// Test hooks: the size asked for by the latest allocation, and a byte that fills
// every new block (-1, the default, leaves blocks as the heap gives them).
size_t dev_heap_last_request();
void dev_heap_fill_new_blocks(int byte);

// ---- Message box --------------------------------------------------------------
struct DevMessage {
    std::string caption;
    std::string text;
};
// Shows a message with an OK button and returns once it is dismissed.
void dev_message_box(const uint16_t* caption, const uint16_t* text);
// Every message shown so far, oldest first (tests read it).
const std::vector<DevMessage>& dev_messages();
void dev_messages_clear();
// How a backend puts a message in front of the user; the default writes to stderr.
using DevMessageShow = void (*)(const DevMessage& message);
void dev_set_message_show(DevMessageShow show);

// ---- Program resources -------------------------------------------------------
// A table of numbered data blocks that the build (the embedded cartridge) or a
// start-up option (--cart) fills. The bytes are copied.
void dev_resource_set(int id, const uint8_t* data, size_t size);
bool dev_resource_find(int id, const uint8_t** data, size_t* size);
void dev_resources_clear();

// ---- Files -------------------------------------------------------------------
// Absolute device paths ("/Common/...", "/SD Card/...") live under one device
// root folder, never at the real root; relative paths are the working folder.
void dev_set_root(const std::string& folder);
const std::string& dev_root();
std::string dev_default_root();                  // $XDG_DATA_HOME/vorne or ~/.local/share/vorne
std::string dev_host_path(const char* device_path);   // empty when the path is refused
FILE* dev_fopen(const char* device_path, const char* mode);
