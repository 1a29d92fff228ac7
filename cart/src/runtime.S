| The few helpers the compiler calls for work the 68000 has no instruction for
| (32-bit multiply and divide), and the block moves it may call for struct
| copies. Calling convention: arguments on the stack, result in d0, d0-d1/a0-a1
| free to use.

        .text
        .global __mulsi3
| 32 x 32 -> low 32: al*bl + ((ah*bl + al*bh) << 16)
__mulsi3:
        movem.l %d2-%d3,-(%sp)
        move.l  12(%sp),%d0
        move.l  16(%sp),%d1
        move.l  %d0,%d2
        swap    %d2
        mulu.w  %d1,%d2
        move.l  %d1,%d3
        swap    %d3
        mulu.w  %d0,%d3
        add.w   %d3,%d2
        swap    %d2
        clr.w   %d2
        mulu.w  %d1,%d0
        add.l   %d2,%d0
        movem.l (%sp)+,%d2-%d3
        rts

| Unsigned divide of d0 by d1: quotient in d0, remainder in d1 (shift and subtract).
udivmod:
        movem.l %d2-%d3,-(%sp)
        moveq   #0,%d2
        moveq   #31,%d3
1:      add.l   %d0,%d0
        addx.l  %d2,%d2
        cmp.l   %d1,%d2
        bcs.s   2f
        sub.l   %d1,%d2
        addq.l  #1,%d0
2:      dbra    %d3,1b
        move.l  %d2,%d1
        movem.l (%sp)+,%d2-%d3
        rts

        .global __udivsi3, __umodsi3, __divsi3, __modsi3
__udivsi3:
        move.l  4(%sp),%d0
        move.l  8(%sp),%d1
        bra.s   udivmod
__umodsi3:
        move.l  4(%sp),%d0
        move.l  8(%sp),%d1
        bsr.s   udivmod
        move.l  %d1,%d0
        rts
| Signed forms: divide the magnitudes; the quotient is negative when the signs
| differ, the remainder takes the dividend's sign.
__divsi3:
        move.l  %d2,-(%sp)
        move.l  8(%sp),%d0
        move.l  12(%sp),%d1
        move.l  %d0,%d2
        eor.l   %d1,%d2
        tst.l   %d0
        bpl.s   1f
        neg.l   %d0
1:      tst.l   %d1
        bpl.s   2f
        neg.l   %d1
2:      bsr.s   udivmod
        tst.l   %d2
        bpl.s   3f
        neg.l   %d0
3:      move.l  (%sp)+,%d2
        rts
__modsi3:
        move.l  %d2,-(%sp)
        move.l  8(%sp),%d0
        move.l  12(%sp),%d1
        move.l  %d0,%d2
        bpl.s   1f
        neg.l   %d0
1:      tst.l   %d1
        bpl.s   2f
        neg.l   %d1
2:      bsr.s   udivmod
        move.l  %d1,%d0
        tst.l   %d2
        bpl.s   3f
        neg.l   %d0
3:      move.l  (%sp)+,%d2
        rts

        .global memcpy, memmove, memset
| memcpy(dst, src, n) and memmove: byte loop, backwards when the ranges overlap.
memcpy:
memmove:
        move.l  4(%sp),%a0
        move.l  8(%sp),%a1
        move.l  12(%sp),%d1
        move.l  %a0,%d0
        cmpa.l  %a1,%a0
        bhi.s   3f
        bra.s   2f
1:      move.b  (%a1)+,(%a0)+
2:      subq.l  #1,%d1
        bcc.s   1b
        rts
3:      adda.l  %d1,%a0
        adda.l  %d1,%a1
        bra.s   5f
4:      move.b  -(%a1),-(%a0)
5:      subq.l  #1,%d1
        bcc.s   4b
        rts
| memset(dst, value, n)
memset:
        move.l  4(%sp),%a0
        move.l  8(%sp),%d0
        move.l  12(%sp),%d1
        move.l  %a0,%a1
        bra.s   2f
1:      move.b  %d0,(%a1)+
2:      subq.l  #1,%d1
        bcc.s   1b
        move.l  %a0,%d0
        rts
