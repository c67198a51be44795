#if
#endif
#if 1 +
#endif
#if (1, 2)
#endif
#if 1 2
#endif
#if 4294967296 == 0
#endif
#if 5000000000 == 705032704
#endif
#if 0x100000000
#endif
#if 0b
#endif
#if 1e311
#endif
#if 12abc
#endif
#if 1.5
#endif
#if '\x'
#endif
#if sizeof(struct nothing) == 0
#endif
#if 3 ? 4
#endif
