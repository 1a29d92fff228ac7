| The 68000 program of the whole-machine seeds (bytes 0x200 onward are in
| seeds.cpp): VDP set-up, CRAM and VRAM writes, a DMA transfer and a fill, a Z80
| program that drives the FM and PSG and the bank window, direct FM and PSG
| writes, the pad port, and a main loop under horizontal and vertical
| interrupts. Assemble with m68k-linux-gnu-as -m68000 and objcopy -O binary.
    .org 0
    .long 0x00FFFE00, 0x200
    .org 0x70
    .long 0x400           | level 4
    .org 0x78
    .long 0x410           | level 6
    .org 0x200
start:
    lea 0xC00004, %a0
    lea 0xC00000, %a1
    move.w #0x8174, (%a0)   | display, vint, dma
    move.w #0x8C81, (%a0)   | 320 wide
    move.w #0x8230, (%a0)
    move.w #0x8407, (%a0)
    move.w #0x857C, (%a0)   | sprites at 0xF800
    move.w #0x8D3F, (%a0)   | hscroll at 0xFC00
    move.w #0x8A10, (%a0)   | hint every 16 lines
    move.w #0x8014, (%a0)   | hint enable
    move.w #0x8F02, (%a0)
    move.w #0x9011, (%a0)   | 64x64 planes
    move.w #0x9285, (%a0)   | window below row 5
    move.l #0xC0000000, (%a0)   | cram 0
    moveq #63, %d1
1:  move.w %d1, %d0
    mulu.w #0x0123, %d0
    move.w %d0, (%a1)
    dbra %d1, 1b
    move.l #0x40000000, (%a0)   | vram 0
    move.w #0x3FFF, %d1
    moveq #0, %d0
2:  move.w %d0, (%a1)
    addi.w #0x1111, %d0
    dbra %d1, 2b
    | dma from rom 0x000000, 0x100 words, to vram 0xC000
    move.w #0x9380, (%a0)
    move.w #0x9400, (%a0)
    move.w #0x9500, (%a0)
    move.w #0x9600, (%a0)
    move.w #0x9700, (%a0)
    move.l #0x40000083, (%a0)
    | fill vram 0x8000, 0x400 bytes
    move.w #0x9300, (%a0)
    move.w #0x9404, (%a0)
    move.w #0x9780, (%a0)
    move.l #0x40000082, (%a0)
    move.w #0x5A00, (%a1)
    | z80: take bus, hold reset, copy program, release
    move.w #0x100, 0xA11100
    move.w #0x000, 0xA11200
    lea z80prog(%pc), %a2
    lea 0xA00000, %a3
    move.w #z80end-z80prog-1, %d1
3:  move.b (%a2)+, (%a3)+
    dbra %d1, 3b
    move.w #0x100, 0xA11200
    move.w #0x000, 0xA11100
    | psg and fm from the 68000
    move.b #0x9F, 0xC00011
    move.b #0x8E, 0xC00011
    move.b #0x0F, 0xC00011
    move.b #0x90, 0xC00011
    lea 0xA04000, %a4
    move.b #0x22, (%a4)
    move.b #0x0F, 1(%a4)
    move.b #0x27, (%a4)
    move.b #0x3F, 1(%a4)
    move.b #0x24, (%a4)
    move.b #0xF0, 1(%a4)
    | pad port
    move.b #0x40, 0xA10009
    move.w #0x2000, %sr
main:
    move.b #0x40, 0xA10003
    move.b 0xA10003, %d3
    move.b #0x00, 0xA10003
    move.b 0xA10003, %d4
    addq.l #1, %d2
    move.w %d2, %d0
    andi.w #0x0FFF, %d0
    move.l #0x7C000003, (%a0)   | vram 0xFC00 hscroll
    move.w %d0, (%a1)
    move.l #0x40000010, (%a0)   | vsram 0
    move.w %d3, (%a1)
    move.w (%a0), %d5
    lea 0xFF0000, %a5
    move.w %d3, (%a5)+
    move.l %d2, (%a5)+
    add.w %d3, %d6
    bra main
    .org 0x400
    addq.w #1, 0xFF0100
    rte
    .org 0x410
    addq.w #1, 0xFF0102
    move.w (0xC00004), %d7
    rte
z80prog:
    .byte 0xF3              | di
    .byte 0x31, 0x00, 0x20  | ld sp,0x2000
    .byte 0xED, 0x56        | im 1
    .byte 0x3E, 0x9F, 0x32, 0x11, 0x7F   | ld a,0x9f ; ld (0x7f11),a
    .byte 0xFB              | ei
    | loop at 0x000C
    .byte 0x3E, 0x28, 0x32, 0x00, 0x40   | ld a,0x28; ld (0x4000),a
    .byte 0x3A, 0x00, 0x40               | ld a,(0x4000)
    .byte 0x3E, 0xF0, 0x32, 0x01, 0x40   | ld a,0xf0; ld (0x4001),a
    .byte 0x3E, 0x01, 0x32, 0x00, 0x60   | ld a,1; ld (0x6000),a  bank bit
    .byte 0x3A, 0x00, 0x80               | ld a,(0x8000)
    .byte 0x04                           | inc b
    .byte 0x78, 0xE6, 0x0F, 0xF6, 0x80, 0x32, 0x11, 0x7F | ld a,b; and 0x0f; or 0x80; ld (0x7f11),a
    .byte 0x18, 0xE0                     | jr loop
z80end:
    .align 2
