#define N 5
int a = N;   /* keep */
#pragma vendor thing N
#pragma message hi
#asm
	mov r0, #N ; comment N
#endasm
#pragma asm
	add r1, r2
#pragma endasm
int b ??( 2 ??) = { N ??! 1 }; ??/
int c = N;
int d = 1 + \
  2;
#asm
	open block
