| Start-up code, vector table, cartridge header and interrupt entry points.
| The processor takes its stack pointer and program counter from the first two
| longs; the system autovectors every interrupt through 0x64..0x7C, so only the
| level-4 (horizontal) and level-6 (vertical) entries matter here, and vector 15
| catches an interrupt whose autovector would be empty.

        .section .vectors,"ax"
        .long   0x00FFFE00              | initial supervisor stack: top of work RAM, below the reserve
        .long   _start                  | initial program counter
        .rept   13
        .long   _fault                  | bus error .. vector 14
        .endr
        .long   _int_ignore             | vector 15: interrupt with an empty autovector
        .rept   8
        .long   _fault                  | 16..23 reserved
        .endr
        .long   _int_ignore             | 24 spurious
        .long   _int_ignore             | level 1
        .long   _int_ignore             | level 2
        .long   _int_ignore             | level 3
        .long   _hint                   | level 4: horizontal interrupt
        .long   _int_ignore             | level 5
        .long   _vint                   | level 6: vertical interrupt
        .long   _int_ignore             | level 7
        .rept   16
        .long   _fault                  | TRAP #0..#15
        .endr
        .rept   16
        .long   _fault                  | 48..63
        .endr

        .section .header,"a"
        .ascii  "VORNE 16-BIT    "                                  | 0x100 system
        .ascii  "(C)TOVA 2026.DEC"                                  | 0x110 maker and date
        .ascii  "TOVA STARFALL                                   "  | 0x120 title
        .ascii  "TOVA STARFALL                                   "  | 0x150 title
        .ascii  "GM 00000001-00"                                    | 0x180 serial
        .word   0x0000                                              | 0x18E checksum (unused)
        .ascii  "J               "                                  | 0x190 devices: one pad
        .long   0x00000000, 0x0007FFFF                              | 0x1A0 image range
        .long   0x00FF0000, 0x00FFFFFF                              | 0x1A8 work RAM
        .ascii  "            "                                      | 0x1B0 no backup memory
        .ascii  "            "                                      | 0x1BC no modem
        .ascii  "GATHER FALLING SHARDS, DODGE EMBERS     "          | 0x1C8 note
        .ascii  "U               "                                  | 0x1F0 region

        .section .text.start,"ax"
        .global _start
_start:
        move.w  #0x2700,%sr             | no interrupts until the VDP is set up
        lea     0x00FFFE00,%sp
        | copy the initial values of RAM variables, then clear the rest
        lea     __data_load,%a0
        lea     __data_start,%a1
        move.l  #__data_end,%d0
        sub.l   %a1,%d0
        lsr.l   #1,%d0
        bra.s   2f
1:      move.w  (%a0)+,(%a1)+
2:      dbra    %d0,1b
        lea     __bss_start,%a1
        move.l  #__bss_end,%d0
        sub.l   %a1,%d0
        lsr.l   #1,%d0
        moveq   #0,%d1
        bra.s   4f
3:      move.w  %d1,(%a1)+
4:      dbra    %d0,3b
        jsr     main
5:      bra.s   5b

| A program fault: show a red backdrop and stop, so that it cannot pass unseen.
        .global _fault
_fault:
        move.w  #0x2700,%sr
        move.w  #0x8700,0xC00004        | backdrop = colour 0
        move.l  #0xC0000000,0xC00004    | CRAM write at 0
        move.w  #0x000E,0xC00000        | red
6:      bra.s   6b

_int_ignore:
        rte

| Vertical interrupt: the frame clock. The C side uploads the prepared frame.
_vint:
        movem.l %d0-%d1/%a0-%a1,-(%sp)
        jsr     vint_handler
        movem.l (%sp)+,%d0-%d1/%a0-%a1
        rte

| Horizontal interrupt, every eight lines: the next colour of the sky gradient
| goes into the backdrop entry, so the colour changes down the screen. The one
| after the last visible line meets the vertical interrupt, which must not cut
| in between our address and data writes, so the mask goes up first.
_hint:
        move.w  #0x2700,%sr
        move.l  %a0,-(%sp)
        move.l  #0xC0000000,0xC00004    | CRAM write at entry 0
        movea.l hint_colour,%a0
        move.w  (%a0)+,0xC00000
        move.l  %a0,hint_colour
        movea.l (%sp)+,%a0
        rte

| The sound processor's program and the music bank it reads through its window.
        .section .rodata
        .balign 2
        .global z80_driver, z80_driver_end
z80_driver:
        .incbin "driver.bin"
z80_driver_end:
        .balign 2

        .section .music,"a"
        .global music_bank
music_bank:
        .incbin "songs.bin", 0x8000
