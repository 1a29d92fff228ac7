| A cartridge that starts one steady FM tone and then idles: channel 1 with
| algorithm 7, operator 1 alone audible (total level 0, multiple 1, the
| fastest attack, no decay), block 4, frequency number 1083. The 68000 holds
| the Z80's bus and writes the FM registers itself.
    .text
    .org 0
    .long 0x00FFFE00, start
    .org 0x200
start:
    move.w #0x2700, %sr
    move.w #0x0100, 0xA11100    | ask for the Z80's bus
    move.w #0x0100, 0xA11200    | and let it out of reset
wait_bus:
    btst #0, 0xA11100
    bne.s wait_bus
    lea table(%pc), %a1
    lea 0xA04000, %a0
next:
    move.b (%a1)+, %d0          | register, 0 ends the table
    beq.s idle
    move.b %d0, (%a0)
    move.b (%a1)+, 1(%a0)
    bra.s next
idle:
    bra.s idle

table:
    .byte 0x22, 0x00            | no LFO
    .byte 0x27, 0x00            | timers off, channel 3 normal
    .byte 0x28, 0x00            | channel 1 keyed off
    .byte 0x30, 0x01, 0x34, 0x01, 0x38, 0x01, 0x3C, 0x01    | detune 0, multiple 1
    .byte 0x40, 0x00, 0x44, 0x7F, 0x48, 0x7F, 0x4C, 0x7F    | operator 1 loud, the rest silent
    .byte 0x50, 0x1F, 0x54, 0x1F, 0x58, 0x1F, 0x5C, 0x1F    | fastest attack
    .byte 0x60, 0x00, 0x64, 0x00, 0x68, 0x00, 0x6C, 0x00    | no first decay
    .byte 0x70, 0x00, 0x74, 0x00, 0x78, 0x00, 0x7C, 0x00    | no second decay
    .byte 0x80, 0x0F, 0x84, 0x0F, 0x88, 0x0F, 0x8C, 0x0F    | sustain at the top
    .byte 0xB0, 0x07            | algorithm 7: every operator to the output
    .byte 0xB4, 0xC0            | both sides
    .byte 0xA4, 0x24            | block 4, frequency number 1083 = 0x43B
    .byte 0xA0, 0x3B
    .byte 0x28, 0xF0            | channel 1 keyed on
    .byte 0x00
