#pragma once
// The window's title: "VORNE", and the name of the game the cartridge header gives.
#include <cstddef>
#include <cstdint>
#include <string>

constexpr size_t header_domestic_name = 0x120;
constexpr size_t header_overseas_name = 0x150;
constexpr size_t header_name_length = 48;

// The title for an image whose byte at console address A is at offset A ^ byte_xor
// (0 for a file as stored, 1 for the machine's swapped copy).
std::string cartridge_title(const uint8_t* image, size_t size, unsigned byte_xor);

// Shows the title of the cartridge the machine runs on the window (no cartridge: "VORNE").
void show_cartridge_title();
