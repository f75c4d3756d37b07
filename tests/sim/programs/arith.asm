; Sweeps ADD, ADDC, SUBB, DA, MUL and DIV over every accumulator value against a table of
; operands that reach each carry, half carry and overflow case, and stores every result with its
; PSW in external RAM, where the reference test compares them all.
;   0x0000 ADD, ADDC with carry 0 and 1 (A, PSW)   0x6000 SUBB with borrow 0 and 1 (A, PSW)
;   0xA000 DA with each CY/AC in (A, PSW)   0xA800 MUL (A, B, PSW)
; and then, after the checkpoint that compares all of those, DIV (A, B, PSW) over 0x0000.
	.module arith
	.area CODE (ABS,CODE)

	.org 0x0000
	ljmp start

	.org 0x0030
start::
	mov sp,#0x60
	mov dptr,#operands	; the operand table goes to internal RAM 0x30-0x3F
	mov r0,#0x30
copy:	clr a
	movc a,@a+dptr
	mov @r0,a
	inc dptr
	inc r0
	cjne r0,#0x40,copy

	mov dptr,#0x0000
	mov r7,#0		; A runs 0, 255, 254 ... 1
add_outer:
	mov r0,#0x30
add_inner:
	setb c			; ADD ignores the carry in
	mov a,r7
	add a,@r0
	lcall store_a_psw
	clr c
	mov a,r7
	addc a,@r0
	lcall store_a_psw
	setb c
	mov a,r7
	addc a,@r0
	lcall store_a_psw
	inc r0
	cjne r0,#0x40,add_inner
	djnz r7,add_outer
	lcall checkpoint

	mov dptr,#0x6000
	mov r7,#0
subb_outer:
	mov r0,#0x30
subb_inner:
	clr c
	mov a,r7
	subb a,@r0
	lcall store_a_psw
	setb c
	mov a,r7
	subb a,@r0
	lcall store_a_psw
	inc r0
	cjne r0,#0x40,subb_inner
	djnz r7,subb_outer
	lcall checkpoint

	mov dptr,#0xA000
	mov r7,#0
da_loop:
	mov psw,#0x00
	mov a,r7
	da a
	lcall store_a_psw
	mov psw,#0x40		; AC
	mov a,r7
	da a
	lcall store_a_psw
	mov psw,#0x80		; CY
	mov a,r7
	da a
	lcall store_a_psw
	mov psw,#0xC4		; CY, AC and OV, which DA leaves alone
	mov a,r7
	da a
	lcall store_a_psw
	djnz r7,da_loop
	lcall checkpoint

	mov dptr,#0xA800
	mov r7,#0
mul_outer:
	mov r0,#0x30
mul_inner:
	mov b,@r0
	mov a,r7
	setb c			; MUL clears CY
	mul ab
	lcall store_a_b_psw
	inc r0
	cjne r0,#0x40,mul_inner
	djnz r7,mul_outer
	lcall checkpoint

	mov dptr,#0x0000		; ADD results have been compared
	mov r7,#0
div_outer:
	mov r0,#0x30
div_inner:
	mov b,@r0
	mov a,r7
	setb c			; DIV clears CY
	div ab
	lcall store_a_b_psw
	inc r0
	cjne r0,#0x40,div_inner
	djnz r7,div_outer
	lcall checkpoint
	sjmp .

store_a_psw:
	movx @dptr,a
	inc dptr
	mov a,psw
	movx @dptr,a
	inc dptr
	ret

store_a_b_psw:
	movx @dptr,a
	inc dptr
	mov a,b
	movx @dptr,a
	inc dptr
	mov a,psw
	movx @dptr,a
	inc dptr
	ret

checkpoint::
	ret

operands:
	.db 0x00, 0x01, 0x07, 0x0F, 0x10, 0x3F, 0x40, 0x7E
	.db 0x7F, 0x80, 0x81, 0x99, 0xA5, 0xC8, 0xFE, 0xFF
