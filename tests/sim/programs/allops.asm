; Executes every MCS-51 opcode at least once (0xA5 aside, the breakpoint instruction), with
; operands that reach the interesting flag cases. Each call of checkpoint marks a point where the
; reference test compares the whole machine state.
	.module allops
	.area CODE (ABS,CODE)

	.org 0x0000
	ljmp start
	.org 0x000B
	ljmp timer0_isr

; AJMP and ACALL chain through the eight 256-byte blocks of the first 2 KiB page, so that every
; one of their eight encodings is used.
	.org 0x0030
block0:	acall sub0
	ajmp block1
sub0:	inc r7
	ret
block0_tail:
	ljmp after_blocks

	.org 0x0100
block1:	acall sub1
	ajmp block2
sub1:	inc r7
	ret
	.org 0x0200
block2:	acall sub2
	ajmp block3
sub2:	inc r7
	ret
	.org 0x0300
block3:	acall sub3
	ajmp block4
sub3:	inc r7
	ret
	.org 0x0400
block4:	acall sub4
	ajmp block5
sub4:	inc r7
	ret
	.org 0x0500
block5:	acall sub5
	ajmp block6
sub5:	inc r7
	ret
	.org 0x0600
block6:	acall sub6
	ajmp block7
sub6:	inc r7
	ret
	.org 0x0700
block7:	acall sub7
	ajmp block0_tail
sub7:	inc r7
	ret

	.org 0x0800
start::
	mov sp,#0xB0		; stack in the upper, indirect-only RAM
	mov r7,#0
	ljmp block0
after_blocks:
	lcall checkpoint

; ---- moves, register banks, direct versus indirect upper RAM
	mov a,#0x5A
	mov r0,#0x30
	mov r1,#0x31
	mov r2,#0x12
	mov r3,#0x23
	mov r4,#0x34
	mov r5,#0x45
	mov r6,#0x56
	mov psw,#0x08		; bank 1
	mov r0,#0x90
	mov r1,#0xA0
	mov r7,#0x77
	mov @r0,#0x11		; upper RAM 0x90, not P1
	mov @r1,#0x22		; upper RAM 0xA0, not P2
	mov 0x90,#0xC3		; P1
	mov 0x32,#0x99
	mov r2,0x32
	mov r3,0x90
	mov r4,0x81		; SP
	mov r5,0xE0		; ACC through its direct address
	mov r6,0x32
	mov @r0,0x32
	mov @r1,0xD0		; PSW through its direct address
	mov 0x33,@r0
	mov 0x34,@r1
	mov 0x35,r0
	mov 0x36,r1
	mov 0x37,r2
	mov 0x38,r3
	mov 0x39,r4
	mov 0x3A,r5
	mov 0x3B,r6
	mov 0x3C,r7
	mov 0x3D,0x90		; direct to direct, from P1
	mov psw,#0x10		; bank 2
	mov r0,#0x40
	mov r1,#0x41
	mov a,#0x81
	mov @r0,a
	mov @r1,a
	mov r2,a
	mov r3,a
	mov r4,a
	mov r5,a
	mov r6,a
	mov r7,a
	mov 0x42,a
	mov a,#0
	mov a,@r0
	mov a,r2
	mov a,r3
	mov a,r4
	mov a,r5
	mov a,r6
	mov a,r7
	mov a,0x35
	mov a,r0
	mov a,r1
	mov a,@r1
	mov psw,#0x18		; bank 3
	mov r0,0x35
	mov r1,0x36
	mov r7,0x3C
	mov a,r7
	mov 0x3E,a
	mov a,#0x44
	mov r0,a
	mov r1,a
	mov 0x3F,r0
	mov r0,#0x80
	mov r1,#0xFF
	mov r2,#0x01
	mov r3,#0x02
	mov r4,#0x03
	mov r5,#0x04
	mov r6,#0x05
	mov r7,#0x06
	mov @r0,#0x5C
	mov @r1,#0xC5
	mov psw,#0x00
	lcall checkpoint

; ---- increments and decrements
	mov a,#0xFF
	inc a
	inc 0x33
	inc 0x90		; P1, read-modify-write of the latch
	mov psw,#0x18
	inc @r0
	inc @r1
	inc r0
	inc r1
	inc r2
	inc r3
	inc r4
	inc r5
	inc r6
	inc r7
	dec a
	dec 0x34
	dec @r0
	dec @r1
	dec r0
	dec r1
	dec r2
	dec r3
	dec r4
	dec r5
	dec r6
	dec r7
	mov dptr,#0xFFFE
	inc dptr
	inc dptr
	inc dptr
	mov psw,#0x00
	lcall checkpoint

; ---- arithmetic: ADD, ADDC, SUBB from every operand kind, with carries, overflows, half carries
	mov psw,#0x08		; bank 1: r0=0x90 r1=0xA0
	mov 0x43,#0x7F
	mov a,#0x01
	add a,#0x7F		; OV, AC
	mov 0x50,a
	mov 0x51,psw
	add a,0x43		; 0x80+0x7F
	mov 0x52,psw
	add a,@r0
	mov 0x53,psw
	add a,@r1
	mov 0x54,psw
	add a,r0
	add a,r1
	add a,r2
	add a,r3
	add a,r4
	add a,r5
	add a,r6
	add a,r7
	mov 0x55,a
	mov 0x56,psw
	setb c
	mov a,#0xFF
	addc a,#0x00		; carry in rolls over
	mov 0x57,psw
	addc a,0x43
	addc a,@r0
	addc a,@r1
	addc a,r0
	addc a,r1
	addc a,r2
	addc a,r3
	addc a,r4
	addc a,r5
	addc a,r6
	addc a,r7
	mov 0x58,a
	mov 0x59,psw
	clr c
	mov a,#0x80
	subb a,#0x01		; OV from negative to positive
	mov 0x5A,psw
	setb c
	subb a,0x43
	mov 0x5B,psw
	subb a,@r0
	subb a,@r1
	subb a,r0
	subb a,r1
	subb a,r2
	subb a,r3
	subb a,r4
	subb a,r5
	subb a,r6
	subb a,r7
	mov 0x5C,a
	mov 0x5D,psw
	mov a,#0x4C
	mov b,#0x9D
	mul ab
	mov 0x5E,a
	mov 0x5F,b
	mov 0x60,psw
	mov a,#0xFB
	mov b,#0x12
	div ab
	mov 0x61,a
	mov 0x62,b
	mov 0x63,psw
	mov a,#0x37
	mov b,#0
	div ab			; divide by zero: OV
	mov 0x64,a
	mov 0x65,b
	mov 0x66,psw
	mov a,#0x39
	add a,#0x48
	da a
	mov 0x67,a
	mov 0x68,psw
	mov a,#0x99
	add a,#0x99
	da a			; CY and AC in
	mov 0x69,a
	mov 0x6A,psw
	mov psw,#0x00
	lcall checkpoint

; ---- logic
	mov psw,#0x10		; bank 2
	mov a,#0x0F
	orl a,#0x30
	orl a,0x43
	orl a,@r0
	orl a,@r1
	orl a,r0
	orl a,r1
	orl a,r2
	orl a,r3
	orl a,r4
	orl a,r5
	orl a,r6
	orl a,r7
	mov 0x70,a
	mov a,#0x3C
	orl 0x70,a
	orl 0x71,#0xA5
	mov a,#0xFE
	anl a,#0xF7
	anl a,0x71
	anl a,@r0
	anl a,@r1
	anl a,r0
	anl a,r1
	anl a,r2
	anl a,r3
	anl a,r4
	anl a,r5
	anl a,r6
	anl a,r7
	mov 0x72,a
	mov a,#0xF0
	anl 0x71,a
	anl 0x70,#0x5A
	mov a,#0x66
	xrl a,#0xFF
	xrl a,0x70
	xrl a,@r0
	xrl a,@r1
	xrl a,r0
	xrl a,r1
	xrl a,r2
	xrl a,r3
	xrl a,r4
	xrl a,r5
	xrl a,r6
	xrl a,r7
	mov 0x73,a
	xrl 0x73,a
	xrl 0x72,#0x3C
	mov a,#0x96
	clr a
	mov a,#0x96
	cpl a
	swap a
	mov 0x74,a
	mov a,#0x81
	rl a
	rl a
	rr a
	rr a
	rr a
	clr c
	rlc a
	rlc a
	rrc a
	rrc a
	rrc a
	mov 0x75,a
	mov 0x76,psw
	mov psw,#0x00
	lcall checkpoint

; ---- bits
	mov 0x20,#0x00
	mov 0x21,#0xFF
	setb 0x00		; 0x20.0
	setb 0x07
	clr 0x08		; 0x21.0
	cpl 0x09
	cpl 0x0A
	setb c
	mov 0x0B,c		; 0x21.3
	clr c
	mov 0x01,c
	mov c,0x07
	cpl c
	mov 0x02,c
	setb c
	anl c,0x08		; 0 -> C clear
	mov 0x03,c
	setb c
	anl c,/0x08		; /0 = 1 -> C set
	mov 0x04,c
	clr c
	orl c,0x07		; C set
	mov 0x05,c
	clr c
	orl c,/0x07		; C stays clear
	mov 0x06,c
	clr c
	orl c,0x0A		; 0x0A was complemented from 1 to 0
	mov 0x10,c		; 0x22.0
	clr 0x97		; P1.7, an SFR bit
	setb 0x90		; P1.0
	cpl 0x91		; P1.1
	mov c,0xE7		; ACC.7
	mov 0xD5,c		; PSW.5 (F0)
	clr c
	jbc 0x00,jbc_taken	; set: taken, and clears the bit
	mov 0x23,#0xEE
jbc_taken:
	jbc 0x00,jbc_wrong	; now clear: not taken
	mov 0x24,#0x24
	jb 0x07,jb_taken
	mov 0x25,#0xEE
jb_taken:
	jb 0x01,jb_wrong
	jnb 0x01,jnb_taken
	mov 0x26,#0xEE
jnb_taken:
	jnb 0x07,jb_wrong
	setb c
	jc jc_taken
	mov 0x27,#0xEE
jc_taken:
	jnc jb_wrong
	clr c
	jnc jnc_taken
	mov 0x28,#0xEE
jnc_taken:
	jc jb_wrong
	sjmp bits_done
jbc_wrong:
jb_wrong:
	mov 0x29,#0xEE
bits_done:
	lcall checkpoint

; ---- compares, loops, accumulator tests
	mov psw,#0x08		; bank 1
	mov a,#0x40
	cjne a,#0x41,cj1	; not equal, A below: C set
cj1:	mov 0x2A,psw
	cjne a,#0x40,cmp_wrong	; equal: no jump, C clear
	mov 0x2B,psw
	mov 0x44,#0x20
	cjne a,0x44,cj2		; A above: C clear
cj2:	mov 0x2C,psw
	cjne @r0,#0x00,cj3
cj3:	cjne @r1,#0xFF,cj4
cj4:	cjne r0,#0x90,cmp_wrong
	cjne r1,#0x00,cj5
cj5:	cjne r2,#0x00,cj6
cj6:	cjne r3,#0x00,cj7
cj7:	cjne r4,#0x00,cj8
cj8:	cjne r5,#0x00,cj9
cj9:	cjne r6,#0x00,cj10
cj10:	cjne r7,#0x00,cj11
cj11:	mov 0x2D,psw
	mov r0,#3
	mov r1,#3
	mov r2,#3
	mov r3,#3
	mov r4,#3
	mov r5,#3
	mov r6,#3
	mov r7,#3
	mov 0x45,#3
	mov a,#0
dj0:	inc a
	djnz r0,dj0
dj1:	inc a
	djnz r1,dj1
dj2:	inc a
	djnz r2,dj2
dj3:	inc a
	djnz r3,dj3
dj4:	inc a
	djnz r4,dj4
dj5:	inc a
	djnz r5,dj5
dj6:	inc a
	djnz r6,dj6
dj7:	inc a
	djnz r7,dj7
djd:	inc a
	djnz 0x45,djd
	mov 0x46,a
	clr a
	jz jz_taken
	mov 0x47,#0xEE
jz_taken:
	jnz cmp_wrong
	inc a
	jnz jnz_taken
	mov 0x48,#0xEE
jnz_taken:
	jz cmp_wrong
	sjmp cmp_done
cmp_wrong:
	mov 0x29,#0xEE
cmp_done:
	mov psw,#0x00
	lcall checkpoint

; ---- exchanges, stack
	mov psw,#0x18		; bank 3
	mov a,#0x12
	mov 0x49,#0x34
	xch a,0x49
	xch a,@r0
	xch a,@r1
	xch a,r0
	xch a,r1
	xch a,r2
	xch a,r3
	xch a,r4
	xch a,r5
	xch a,r6
	xch a,r7
	mov r0,#0x49
	mov r1,#0x4A
	mov 0x4A,#0xCD
	mov a,#0xAB
	xchd a,@r0
	xchd a,@r1
	mov 0x4B,a
	push 0xE0		; ACC
	push 0xD0		; PSW
	push 0x49
	push 0xF0		; B
	pop 0x4C
	pop 0x4D
	pop 0x4E
	pop 0x4F
	mov psw,#0x00
	lcall checkpoint

; ---- program and external memory
	mov dptr,#table
	mov a,#2
	movc a,@a+dptr
	mov 0x2E,a
	mov a,#1
	movc a,@a+pc
	sjmp movc_done
	.db 0xC7, 0x3E
movc_done:
	mov 0x2F,a
	mov dptr,#0x1234
	mov a,#0x5E
	movx @dptr,a
	clr a
	movx a,@dptr
	mov 0x30,a
	mov 0xA0,#0x12		; P2 pages MOVX @Ri
	mov r0,#0x35
	mov r1,#0x36
	mov a,#0x6F
	movx @r0,a
	inc a
	movx @r1,a
	mov 0xA0,#0x00
	mov a,#0x70
	movx @r1,a
	mov 0xA0,#0x12
	movx a,@r0
	mov 0x31,a
	movx a,@r1
	mov 0x32,a
	mov dptr,#jump_table
	mov a,#2
	jmp @a+dptr
jump_table:
	sjmp jb_wrong2
	sjmp jt_taken
jb_wrong2:
	mov 0x2F,#0xEE
jt_taken:
	lcall checkpoint

; ---- timer 0 interrupt and RETI
	mov 0x89,#0x01		; TMOD: timer 0 mode 1
	mov 0x8C,#0xFF		; TH0
	mov 0x8A,#0xF0		; TL0
	setb 0xA9		; ET0
	setb 0xAF		; EA
	setb 0x8C		; TR0
wait_isr:
	jnb 0x18,wait_isr	; 0x23.0 set by the handler
	clr 0x8C
	clr 0xAF
	lcall checkpoint
	sjmp .

timer0_isr:
	setb 0x18
	reti

checkpoint::
	nop
	ret

table:	.db 0x11, 0x22, 0x33, 0x44
