; The music bank: songs, sound effects and instrument patches, placed in the
; cartridge at 0x040000 and read by the sound driver through its 32 KiB window,
; which it opens at 0x8000. All of it is our own composition.
;
; Track events: a note (0..0x7F; a chord track gives three notes) followed by
; its length in frames; REST length; JUMP address; END.

REST = 0x80
JUMP = 0xFE
END  = 0xFF

; notes: 12 per octave, C0 = 0
C2 = 24
Cs2 = 25
D2 = 26
E2 = 28
F2 = 29
G2 = 31
A1 = 21
As1 = 22
A2 = 33
As2 = 34
B2 = 35
C3 = 36
Cs3 = 37
D3 = 38
E3 = 40
F3 = 41
G3 = 43
Gs3 = 44
A3 = 45
As3 = 46
B3 = 47
C4 = 48
Cs4 = 49
D4 = 50
E4 = 52
F4 = 53
G4 = 55
Gs4 = 56
A4 = 57
As4 = 58
B4 = 59
C5 = 60
Cs5 = 61
D5 = 62
E5 = 64
F5 = 65

; drums (PSG noise)
HAT = 1
SNR = 2
KIK = 3

        .area SONGS (ABS)
        .org 0x8000
        .dw title_song, game_song, over_song
        .dw sfx_table
        .dw patch_lead, patch_bass, patch_pad

; ------------------------------------------------------------ instruments
; 24 operator bytes in register order (operators at +0, +4, +8, +C) for
; 0x30 detune/multiple, 0x40 level, 0x50 key scale/attack, 0x60 AM/decay 1,
; 0x70 decay 2, 0x80 sustain/release; then 0xB0 feedback/algorithm and 0xB4
; output/AMS/PMS.

; Lead: two modulator-carrier pairs; vibrato from the LFO (PMS 3) and a
; touch of tremolo on one carrier.
patch_lead:
        .db 0x01, 0x02, 0x01, 0x01      ; MUL 1, 2, 1, 1
        .db 30,   36,   8,    10        ; levels: modulators S1, S3; carriers S2, S4
        .db 0x1F, 0x1F, 0x1F, 0x1F      ; attack at once
        .db 0x06, 0x08, 0x05, 0x85      ; decay 1; AM on the last carrier
        .db 0x02, 0x02, 0x02, 0x02
        .db 0x27, 0x27, 0x28, 0x28      ; sustain, release
        .db 0x1C                        ; feedback 3, algorithm 4
        .db 0xD3                        ; both outputs, AMS 1, PMS 3

; Bass: a chain of four with strong feedback on the first operator.
patch_bass:
        .db 0x00, 0x01, 0x01, 0x01
        .db 28,   34,   30,   6
        .db 0x1F, 0x1F, 0x1F, 0x1F
        .db 0x0A, 0x0C, 0x08, 0x06
        .db 0x03, 0x03, 0x03, 0x02
        .db 0x3A, 0x3A, 0x3A, 0x29
        .db 0x30                        ; feedback 6, algorithm 0
        .db 0xC0

; Pad: four carriers, each on its own note in channel 3's special mode.
patch_pad:
        .db 0x01, 0x01, 0x01, 0x01
        .db 24,   24,   24,   26
        .db 0x0E, 0x0E, 0x0E, 0x0E      ; slow attack
        .db 0x02, 0x02, 0x02, 0x02
        .db 0x01, 0x01, 0x01, 0x01
        .db 0x16, 0x16, 0x16, 0x16
        .db 0x07                        ; algorithm 7: all four are heard
        .db 0xC0

; ------------------------------------------------------------ effects
; channel, frames, period (2), period step per frame (2), attenuation,
; frames per attenuation step, noise control, priority, chained effect, pad
sfx_table:
        .db 0, 12                       ; 1 shard collected: rising chirp
        .dw 0x00C0, -12
        .db 1, 3, 0, 1, 0, 0
        .db 1, 8                        ; 2 bolt fired: falling zap
        .dw 0x0060, 20
        .db 3, 2, 0, 1, 0, 0
        .db 3, 40                       ; 3 hit: white noise burst
        .dw 0, 0
        .db 0, 3, 0xE4, 3, 0, 0
        .db 3, 60                       ; 4 nova: low rumble ...
        .dw 0, 0
        .db 0, 4, 0xE6, 4, 5, 0
        .db 2, 44                       ; 5 ... with a falling tone
        .dw 0x0180, 10
        .db 1, 3, 0, 4, 0, 0
        .db 0, 8                        ; 6 pause blip
        .dw 0x0100, 0
        .db 2, 8, 0, 5, 0, 0
        .db 1, 30                       ; 7 ship lost: descending whine and the burst
        .dw 0x00F0, 6
        .db 0, 3, 0, 3, 3, 0
        .db 3, 3                        ; 8 drum: closed hat
        .dw 0, 0
        .db 5, 1, 0xE4, 0, 0, 0
        .db 3, 9                        ; 9 drum: snare
        .dw 0, 0
        .db 2, 1, 0xE5, 0, 0, 0
        .db 3, 6                        ; 10 drum: kick thump
        .dw 0, 0
        .db 1, 1, 0xE6, 0, 0, 0

; ------------------------------------------------------------ title song
; A minor, 24 frames per beat. The lead opens alone on A4.
title_song:
        .dw title_lead, title_bass, title_pad, title_drums

title_lead:
        .db A4, 24
title_lead_loop:
        .db E5, 12, D5, 12, C5, 24, B4, 12, C5, 12, A4, 24
        .db A4, 12, C5, 12, F5, 24, E5, 12, D5, 12, C5, 24
        .db D5, 24, E5, 12, D5, 12, B4, 24, G4, 24
        .db Gs4, 24, B4, 24, E5, 48
        .db E5, 12, D5, 12, C5, 24, B4, 12, C5, 12, A4, 24
        .db A4, 12, C5, 12, F5, 24, E5, 12, D5, 12, C5, 24
        .db D5, 24, E5, 12, F5, 12, E5, 24, D5, 24
        .db C5, 12, B4, 12, Gs4, 24, A4, 48
        .db JUMP
        .dw title_lead_loop

title_bass:
        .db REST, 24
title_bass_loop:
        .db A2, 24, A2, 12, E3, 12, A2, 24, E3, 24
        .db F2, 24, F2, 12, C3, 12, F2, 24, C3, 24
        .db G2, 24, G2, 12, D3, 12, G2, 24, D3, 24
        .db E2, 24, E2, 12, B2, 12, E2, 24, Gs3, 24
        .db JUMP
        .dw title_bass_loop

title_pad:
        .db REST, 24
title_pad_loop:
        .db A3, C4, E4, 96
        .db F3, A3, C4, 96
        .db G3, B3, D4, 96
        .db E3, Gs3, B3, 96
        .db JUMP
        .dw title_pad_loop

title_drums:
        .db REST, 24
title_drums_loop:
        .db KIK, 12, HAT, 12, SNR, 12, HAT, 12, KIK, 12, HAT, 12, SNR, 12, HAT, 12
        .db JUMP
        .dw title_drums_loop

; ------------------------------------------------------------ game song
; D minor, 20 frames per beat.
game_song:
        .dw game_lead, game_bass, game_pad, game_drums

game_lead:
        .db A4, 10, F4, 10, D4, 10, F4, 10, A4, 20, D5, 20
        .db As4, 20, A4, 10, G4, 10, F4, 20, D4, 20
        .db E4, 10, G4, 10, C5, 20, As4, 10, A4, 10, G4, 20
        .db A4, 40, Cs5, 20, E5, 20
        .db A4, 10, F4, 10, D4, 10, F4, 10, A4, 20, D5, 20
        .db As4, 20, D5, 10, C5, 10, As4, 20, A4, 20
        .db G4, 10, A4, 10, As4, 20, A4, 10, G4, 10, E4, 20
        .db D4, 40, REST, 40
        .db JUMP
        .dw game_lead

game_bass:
        .db D2, 10, D2, 10, D3, 10, D2, 10, C3, 10, D2, 10, A2, 10, D2, 10
        .db As1, 10, As1, 10, As2, 10, As1, 10, A2, 10, As1, 10, F2, 10, As1, 10
        .db C2, 10, C2, 10, C3, 10, C2, 10, G2, 10, C2, 10, E2, 10, C2, 10
        .db A1, 10, A1, 10, A2, 10, A1, 10, Cs3, 10, A1, 10, E2, 10, A1, 10
        .db JUMP
        .dw game_bass

game_pad:
        .db D3, F3, A3, 80
        .db As2, D3, F3, 80
        .db C3, E3, G3, 80
        .db A2, Cs3, E3, 80
        .db JUMP
        .dw game_pad

game_drums:
        .db KIK, 10, HAT, 10, SNR, 10, HAT, 10, KIK, 10, KIK, 10, SNR, 10, HAT, 10
        .db JUMP
        .dw game_drums

; ------------------------------------------------------------ game over
over_song:
        .dw over_lead, over_bass, over_pad, 0

over_lead:
        .db A4, 12, G4, 12, F4, 12, E4, 36, D4, 60, REST, 1, END
over_bass:
        .db REST, 36, A2, 36, D2, 60, REST, 1, END
over_pad:
        .db REST, 36, A2, Cs3, E3, 36, D3, F3, A3, 60, REST, 1, END
