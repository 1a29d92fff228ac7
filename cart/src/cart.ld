/* Cartridge layout: vectors and header at 0, code and constant data after them,
   the music bank at 0x40000 (one 32 KiB window for the sound processor), initial
   values of RAM variables copied out at start-up, work RAM at 0xFF0000. */
OUTPUT_FORMAT("elf32-m68k")
OUTPUT_ARCH(m68k)
ENTRY(_start)

MEMORY
{
    rom (rx) : ORIGIN = 0x000000, LENGTH = 0x80000
    ram (rw) : ORIGIN = 0xFF0000, LENGTH = 0xFE00
}

SECTIONS
{
    .vectors 0x000000 : { KEEP(*(.vectors)) } > rom
    .header  0x000100 : { KEEP(*(.header)) } > rom
    .text    0x000200 : {
        *(.text.start)
        *(.text .text.*)
        *(.rodata .rodata.*)
        . = ALIGN(2);
    } > rom
    .data : {
        __data_start = .;
        *(.data .data.*)
        . = ALIGN(4);
        __data_end = .;
    } > ram AT > rom
    __data_load = LOADADDR(.data);
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.*)
        *(COMMON)
        . = ALIGN(4);
        __bss_end = .;
    } > ram
    ASSERT(__data_load + (__data_end - __data_start) <= 0x40000, "code and data overlap the music bank")
    .music 0x040000 : { KEEP(*(.music)) } > rom
    ASSERT(SIZEOF(.music) <= 0x8000, "the music bank is larger than the 32 KiB window")
    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) }
}
