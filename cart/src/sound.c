// Loads the sound driver into the sound processor and passes it commands
// through a mailbox in its RAM. The driver plays everything itself.
#include "hw.h"

extern const uint8_t z80_driver[], z80_driver_end[];

#define MAILBOX_MUSIC 0x1F00
#define MAILBOX_EFFECT 0x1F01

static uint8_t pending_music, pending_effect;

static void bus_take(void)
{
    Z80_BUSREQ = 0x0100;
    while (Z80_BUSREQ8 & 1) {
    }
}

static void bus_give(void) { Z80_BUSREQ = 0x0000; }

// The Z80 RAM opens to us only while we hold the bus and the Z80 is out of
// reset: request the bus, release the reset, copy the driver, then pulse the
// reset so the driver starts from address 0, and give the bus back.
void sound_init(void)
{
    Z80_BUSREQ = 0x0100;
    Z80_RESET = 0x0100;
    while (Z80_BUSREQ8 & 1) {
    }
    for (unsigned i = 0; i < 0x2000; i++) Z80_RAM[i] = 0;
    const uint8_t* p = z80_driver;
    for (unsigned i = 0; p + i < z80_driver_end; i++) Z80_RAM[i] = p[i];
    Z80_RESET = 0x0000;
    Z80_BUSREQ = 0x0000;
    Z80_RESET = 0x0100;
}

void sound_music(uint8_t song) { pending_music = song; }

void sound_effect(uint8_t effect)
{
    if (!pending_effect || effect >= pending_effect) pending_effect = effect;
}

// Once per frame: hand over what is waiting, each slot only once the driver
// has emptied it.
void sound_service(void)
{
    if (!pending_music && !pending_effect) return;
    bus_take();
    if (pending_music && Z80_RAM[MAILBOX_MUSIC] == 0) {
        Z80_RAM[MAILBOX_MUSIC] = pending_music;
        pending_music = 0;
    }
    if (pending_effect && Z80_RAM[MAILBOX_EFFECT] == 0) {
        Z80_RAM[MAILBOX_EFFECT] = pending_effect;
        pending_effect = 0;
    }
    bus_give();
}
