#pragma space * @far
int *farp;
#if sizeof(farp) != 4
#error pointer not far
#endif
#pragma space
int @near * @far x;
@far int @near *amb;
#pragma attribute extern @far char * @near attr;
@near char *attr;
#pragma attribute extern int dupe;
#pragma attribute extern int dupe;
int declared_first;
#pragma attribute extern int declared_first;
#pragma attribute extern int tm;
char tm;
#pragma section [bss2]
#pragma section const {rodata2}
#pragma section (code2)
#pragma space 5
#pragma section < >
int @ 5 bad_mod;
int after_decl;
#pragma attribute
