; Sound driver for the sound processor. The main processor loads it into the
; 8 KiB sound RAM and lets it run; from then on the driver wakes once per frame
; on the vertical-blanking interrupt, reads its mailbox, steps the music
; sequencer (FM channels 1 and 2, channel 3 in its per-operator frequency mode
; as a chord pad, PSG noise drums) and the PSG sound effects. Songs, effects
; and instrument patches live in the cartridge and are read through the bank
; window at 0x8000.
;
; Only the zero and carry flags are relied on: conditions use Z/NZ and C/NC.

MAILBOX     = 0x1F00            ; +0 music command, +1 effect command, +2 frames seen
VARS        = 0x1E00
ticks       = VARS + 0x00       ; frames counted by the interrupt, not yet handled
paused      = VARS + 0x01
tracks      = VARS + 0x10       ; 4 tracks x 8 bytes
sfx         = VARS + 0x40       ; 4 PSG channels x 16 bytes

; track record
TR_LO       = 0
TR_HI       = 1
TR_WAIT     = 2
TR_ON       = 3
TR_KIND     = 4                 ; 0, 1: FM channel 1, 2; 2: chord on channel 3; 3: drums

; effect record, one per PSG channel
FX_TIME     = 0
FX_PLO      = 1
FX_PHI      = 2
FX_DLO      = 3
FX_DHI      = 4
FX_ATT      = 5
FX_STEP     = 6
FX_COUNT    = 7
FX_PRIO     = 8
FX_NOISE    = 9

; the bank header at window address 0x8000
SONGS       = 0x8000            ; three song pointers
SFX_TABLE   = 0x8006            ; pointer to the effect table
PATCHES     = 0x8008            ; pointers to the three instrument patches

FM_ADDR1    = 0x4000
FM_DATA1    = 0x4001
PSG         = 0x7F11

        .area DRV (ABS)
        .org 0x0000
        di
        im 1
        ld sp,#0x1E00
        jp init

        .org 0x0038
; Vertical-blanking interrupt: count the frame, nothing else.
        push af
        ld a,(ticks)
        inc a
        ld (ticks),a
        pop af
        ei
        reti

init:
        ld hl,#VARS
        ld de,#VARS + 1
        ld bc,#0x00FF
        ld (hl),#0
        ldir
        ; bank window onto the music bank at 0x040000: address bits 15 to 23,
        ; least significant first: 0, 0, 0, 1, 0, 0, 0, 0, 0
        ld hl,#0x6000
        xor a
        ld (hl),a
        ld (hl),a
        ld (hl),a
        inc a
        ld (hl),a
        dec a
        ld (hl),a
        ld (hl),a
        ld (hl),a
        ld (hl),a
        ld (hl),a
        call fm_setup
        call psg_silence
        ei

; Between frames the driver sleeps on HALT: the interrupt wakes it.
main:
        ld a,(ticks)
        or a
        jr nz,frame
        halt
        jr main
frame:
        xor a
        ld (ticks),a
        ld hl,#MAILBOX + 2
        inc (hl)
        call commands
        ld a,(paused)
        or a
        jr nz,1$
        call sequencer
1$:     call sfx_step
        jr main

; ---------------------------------------------------------------- mailbox
; The main processor writes a slot only while it reads zero, and the driver
; clears a slot after taking its command, so no command is lost.
commands:
        ld a,(MAILBOX)
        or a
        jr z,5$
        ld b,a
        xor a
        ld (MAILBOX),a
        ld a,b
        cp #0x7E
        jr nz,1$
        call keys_off
        ld a,#1
        ld (paused),a
        jr 5$
1$:     cp #0x7D
        jr nz,2$
        xor a
        ld (paused),a
        jr 5$
2$:     cp #0x7F
        jr nz,3$
        call stop_music
        jr 5$
3$:     call start_song
5$:     ld a,(MAILBOX + 1)
        or a
        ret z
        ld b,a
        xor a
        ld (MAILBOX + 1),a
        ld a,b
        jp start_sfx

; ---------------------------------------------------------------- FM access
; fm1: part I register A = C
fm1:
        ld (FM_ADDR1),a
        ld a,c
        ld (FM_DATA1),a
        ret

fm_setup:
        ld a,#0x22              ; LFO on, about 6 Hz
        ld c,#0x0B
        call fm1
        ld a,#0x27              ; channel 3: one frequency per operator
        ld c,#0x40
        call fm1
        ld a,#0x2B              ; DAC off: channel 6 stays FM
        ld c,#0x00
        call fm1
        ld ix,#PATCHES
        ld c,#0
1$:     ld l,0(ix)
        ld h,1(ix)
        push bc
        call load_patch
        pop bc
        inc ix
        inc ix
        inc c
        ld a,c
        cp #3
        jr nz,1$
        ret

; load_patch: HL = patch (24 operator bytes in register order, then 0xB0 and
; 0xB4 values), C = channel 0..2 of part I
load_patch:
        ld b,#0x30
1$:     ld e,#0
2$:     ld a,b
        add a,e
        add a,c
        ld (FM_ADDR1),a
        ld a,(hl)
        inc hl
        ld (FM_DATA1),a
        ld a,e
        add a,#4
        ld e,a
        cp #16
        jr nz,2$
        ld a,b
        add a,#0x10
        ld b,a
        cp #0x90
        jr nz,1$
        ld a,#0xB0
        add a,c
        ld (FM_ADDR1),a
        ld a,(hl)
        inc hl
        ld (FM_DATA1),a
        ld a,#0xB4
        add a,c
        ld (FM_ADDR1),a
        ld a,(hl)
        ld (FM_DATA1),a
        ret

keys_off:
        ld c,#0
1$:     ld a,#0x28
        call fm1
        inc c
        ld a,c
        cp #3
        jr nz,1$
        ret

; note_freq: A = note (12 per octave, 0 = C of block 0) ->
; D = block << 3 | frequency bits 10..8, E = frequency bits 7..0. Keeps HL.
note_freq:
        ld b,#0
1$:     cp #12
        jr c,2$
        sub #12
        inc b
        jr 1$
2$:     push hl
        add a,a
        ld e,a
        ld d,#0
        ld hl,#fnum_table
        add hl,de
        ld e,(hl)
        inc hl
        ld d,(hl)
        ld a,b
        add a,a
        add a,a
        add a,a
        or d
        ld d,a
        pop hl
        ret

; frequency numbers of the twelve notes of one block
fnum_table:
        .dw 644, 682, 723, 766, 811, 859, 910, 965, 1022, 1083, 1147, 1215

; fm_freq: A = low register (0xA0.. / 0xA8..), its high partner is A + 4;
; D, E from note_freq
fm_freq:
        ld b,a
        add a,#4
        ld (FM_ADDR1),a
        ld a,d
        ld (FM_DATA1),a
        ld a,b
        ld (FM_ADDR1),a
        ld a,e
        ld (FM_DATA1),a
        ret

; fm_note: A = note, C = channel 0..1: key off, new frequency, key on
fm_note:
        push af
        ld a,#0x28
        call fm1
        pop af
        call note_freq
        ld a,#0xA0
        add a,c
        call fm_freq
        ld a,c
        or #0xF0
        ld c,a
        ld a,#0x28
        jp fm1

; chord: A = first note, (HL) the second and third; channel 3 plays them on
; operators S1, S2, S3 and the first note an octave lower on S4
chord:
        push af
        ld c,#2
        ld a,#0x28
        call fm1
        pop af
        push af
        call note_freq
        ld a,#0xA9
        call fm_freq
        ld a,(hl)
        inc hl
        call note_freq
        ld a,#0xAA
        call fm_freq
        ld a,(hl)
        inc hl
        call note_freq
        ld a,#0xA8
        call fm_freq
        pop af
        sub #12
        call note_freq
        ld a,#0xA2
        call fm_freq
        ld a,#0x28
        ld c,#0xF2
        jp fm1

; ---------------------------------------------------------------- sequencer
stop_music:
        call keys_off
        xor a
        ld (tracks + 0 * 8 + TR_ON),a
        ld (tracks + 1 * 8 + TR_ON),a
        ld (tracks + 2 * 8 + TR_ON),a
        ld (tracks + 3 * 8 + TR_ON),a
        ret

; start_song: A = song 1..3
start_song:
        push af
        call keys_off
        pop af
        dec a
        add a,a
        ld l,a
        ld h,#0x80
        ld e,(hl)
        inc hl
        ld d,(hl)
        ex de,hl
        ld ix,#tracks
        ld c,#0
1$:     ld a,(hl)
        inc hl
        ld TR_LO(ix),a
        ld a,(hl)
        inc hl
        ld TR_HI(ix),a
        ld TR_WAIT(ix),#1
        ld TR_KIND(ix),c
        ld TR_ON(ix),#1
        or a                    ; a track pointer of 0 is no track
        jr nz,2$
        ld TR_ON(ix),#0
2$:     ld de,#8
        add ix,de
        inc c
        ld a,c
        cp #4
        jr nz,1$
        xor a
        ld (paused),a
        ret

sequencer:
        ld ix,#tracks
        ld c,#0
1$:     push bc
        ld a,TR_ON(ix)
        or a
        jr z,2$
        dec TR_WAIT(ix)
        jr nz,2$
        call track_event
2$:     pop bc
        ld de,#8
        add ix,de
        inc c
        ld a,c
        cp #4
        jr nz,1$
        ret

; track_event: the next event of track IX. Events: note (0..0x7F, chords three
; notes) then a duration in frames; 0x80 rest + duration; 0xFE jump (address);
; 0xFF end.
track_event:
        ld l,TR_LO(ix)
        ld h,TR_HI(ix)
1$:     ld a,(hl)
        inc hl
        cp #0xFE
        jr nz,2$
        ld e,(hl)
        inc hl
        ld d,(hl)
        ex de,hl
        jr 1$
2$:     cp #0xFF
        jr nz,3$
        ld TR_ON(ix),#0
        jp track_off
3$:     cp #0x80
        jr nz,4$
        call track_off
        jr 5$
4$:     call track_play
5$:     ld a,(hl)
        inc hl
        ld TR_WAIT(ix),a
        ld TR_LO(ix),l
        ld TR_HI(ix),h
        ret

; track_off: key off the track's channel (drums simply fade)
track_off:
        ld a,TR_KIND(ix)
        cp #3
        ret z
        ld c,a
        ld a,#0x28
        jp fm1

; track_play: A = note, by the track's kind
track_play:
        ld b,a
        ld a,TR_KIND(ix)
        cp #2
        jr c,1$
        jr z,2$
        ld a,b                  ; drums: effect 7 + drum number
        add a,#7
        jp start_sfx
1$:     ld c,a
        ld a,b
        jp fm_note
2$:     ld a,b
        jp chord

; ---------------------------------------------------------------- effects
psg_silence:
        ld a,#0x9F
        ld (PSG),a
        ld a,#0xBF
        ld (PSG),a
        ld a,#0xDF
        ld (PSG),a
        ld a,#0xFF
        ld (PSG),a
        ret

; start_sfx: A = effect 1..n. Table entry: channel, frames, period (2 bytes),
; period step (2 bytes), attenuation, frames per attenuation step, noise
; control, priority, chained effect (0 = none).
; Keeps every register but A and F: the sequencer calls it in the middle of
; reading a track.
start_sfx:
        push hl
        push de
        push bc
        push ix
        call sfx_begin
        pop ix
        pop bc
        pop de
        pop hl
        ret

sfx_begin:
        dec a
        ld l,a
        ld h,#0
        add hl,hl
        ld d,h
        ld e,l
        add hl,hl
        add hl,hl
        add hl,de               ; x 10
        add hl,de               ; x 12
        ld a,(SFX_TABLE)
        ld e,a
        ld a,(SFX_TABLE + 1)
        ld d,a
        add hl,de
        ; IX = the channel's record
        ld a,(hl)
        push hl
        add a,a
        add a,a
        add a,a
        add a,a
        ld e,a
        ld d,#0
        ld ix,#sfx
        add ix,de
        pop hl
        ; a busy channel only takes an effect of at least its priority
        push hl
        ld de,#9
        add hl,de
        ld b,(hl)
        pop hl
        ld a,FX_TIME(ix)
        or a
        jr z,1$
        ld a,FX_PRIO(ix)
        cp b
        jr z,1$
        jr c,1$
        ret
1$:     ld FX_PRIO(ix),b
        ld c,(hl)               ; channel
        inc hl
        ld a,(hl)
        inc hl
        ld FX_TIME(ix),a
        ld a,(hl)
        inc hl
        ld FX_PLO(ix),a
        ld a,(hl)
        inc hl
        ld FX_PHI(ix),a
        ld a,(hl)
        inc hl
        ld FX_DLO(ix),a
        ld a,(hl)
        inc hl
        ld FX_DHI(ix),a
        ld a,(hl)
        inc hl
        ld FX_ATT(ix),a
        ld a,(hl)
        inc hl
        ld FX_STEP(ix),a
        ld FX_COUNT(ix),a
        ld a,(hl)
        inc hl
        ld FX_NOISE(ix),a
        inc hl                  ; priority, taken above
        ld a,c
        cp #3
        jr nz,2$
        ld a,FX_NOISE(ix)
        ld (PSG),a
2$:     ld a,(hl)               ; chained effect
        or a
        ret z
        jp sfx_begin

; volume latch bytes of the four PSG channels, tone latch bytes of the three tones
vol_latch:
        .db 0x90, 0xB0, 0xD0, 0xF0
tone_latch:
        .db 0x80, 0xA0, 0xC0

sfx_step:
        ld ix,#sfx
        ld c,#0
1$:     ld a,FX_TIME(ix)
        or a
        jr z,4$
        dec FX_TIME(ix)
        jr z,5$
        ld a,c
        cp #3
        jr z,2$
        ; tone: period += step, then latch + data bytes
        ld l,FX_PLO(ix)
        ld h,FX_PHI(ix)
        ld e,FX_DLO(ix)
        ld d,FX_DHI(ix)
        add hl,de
        ld FX_PLO(ix),l
        ld FX_PHI(ix),h
        push hl
        ld hl,#tone_latch
        ld b,#0
        add hl,bc
        ld b,(hl)
        pop hl
        ld a,l
        and #0x0F
        or b
        ld (PSG),a
        ld a,l
        rrca
        rrca
        rrca
        rrca
        and #0x0F
        ld b,a
        ld a,h
        rlca
        rlca
        rlca
        rlca
        and #0x30
        or b
        ld (PSG),a
2$:     dec FX_COUNT(ix)
        jr nz,3$
        ld a,FX_STEP(ix)
        ld FX_COUNT(ix),a
        ld a,FX_ATT(ix)
        cp #15
        jr z,3$
        inc a
        ld FX_ATT(ix),a
3$:     ld a,FX_ATT(ix)
        call write_volume
4$:     ld de,#16
        add ix,de
        inc c
        ld a,c
        cp #4
        jr nz,1$
        ret
5$:     ld a,#15                ; effect over: silence the channel
        call write_volume
        jr 4$

; write_volume: A = attenuation, C = channel
write_volume:
        and #0x0F
        ld b,a
        push hl
        ld hl,#vol_latch
        ld e,c
        ld d,#0
        add hl,de
        ld a,(hl)
        pop hl
        or b
        ld (PSG),a
        ret
