#pragma once
// The video display processor: ports, registers, memories and the line renderer.
#include <cstdint>

// The renderers' work buffers, kept in Globals just before VdpState.
struct VdpWork {
    uint8_t line_buffer[336];
};

struct VdpState {
    uint16_t vdp_address;
    uint16_t vdp_address_latch;
    uint16_t vdp_status;
    uint16_t cram[64];        // RRRGGGBB in the low byte
    uint16_t vsram[64];
    uint8_t vdp_reg[32];
    uint8_t vdp_code;
    uint8_t vdp_pending;
    uint8_t plane_row_shift;
    uint8_t plane_row_mask;
    uint16_t plane_a_base;
    uint16_t plane_b_base;
    uint16_t window_base;
    uint16_t sprite_base;
    uint16_t hscroll_base;
    uint16_t sprite_base_mask;
    uint16_t plane_v_mask;
    uint32_t hint_pending;
    uint32_t vint_pending;
    int32_t hint_counter;
    uint32_t fill_pending;
    int32_t v_counter;
};

void vdp_write_control(uint16_t word);
uint16_t vdp_read_status();
void vdp_write_data(uint16_t word);
uint16_t vdp_read_data();
void vdp_register_write(int reg, uint8_t value);
void interrupt_acknowledge(int level);
bool vdp_reset();
void vdp_render_line(int line);
