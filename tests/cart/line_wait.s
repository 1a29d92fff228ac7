| A small cartridge that waits for scan lines the way games do: it takes one TRAP
| (which moves the HV counter's horizontal part past 255), then polls the HV
| counter's even byte until it reads line 100 and then line 224. The backdrop
| shows how far it got: red before the TRAP, blue while it waits, green once both
| waits are over.
    .text
    .org 0
    .long 0x00FFFE00, start
    .org 0x80
    .long trap0                 | vector 32: TRAP #0
    .org 0x200
start:
    lea 0xC00004, %a0           | VDP control port
    lea 0xC00000, %a1           | VDP data port
    lea 0xC00008, %a2           | HV counter: the even byte is the line
    move.w #0x8700, (%a0)       | backdrop: colour entry 0
    move.l #0xC0000000, (%a0)   | colour entry 0 ...
    move.w #0x000E, (%a1)       | ... red
    trap #0
    move.l #0xC0000000, (%a0)
    move.w #0x0E00, (%a1)       | blue
1:  cmpi.b #100, (%a2)
    bne.s 1b
2:  cmpi.b #224, (%a2)
    bne.s 2b
    move.l #0xC0000000, (%a0)
    move.w #0x00E0, (%a1)       | green
3:  bra.s 3b
trap0:
    rte
