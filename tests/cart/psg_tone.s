| A cartridge that starts one steady PSG tone and then idles: tone 0 with
| period register 254 (0x0FE) at full volume, the other channels silent.
    .text
    .org 0
    .long 0x00FFFE00, start
    .org 0x200
start:
    move.w #0x2700, %sr
    lea 0xC00011, %a0
    move.b #0x8E, (%a0)     | tone 0, low four bits of 254
    move.b #0x0F, (%a0)     | its high six bits
    move.b #0x90, (%a0)     | tone 0 at full volume
    move.b #0xBF, (%a0)     | tones 1 and 2 and the noise silent
    move.b #0xDF, (%a0)
    move.b #0xFF, (%a0)
idle:
    bra.s idle
