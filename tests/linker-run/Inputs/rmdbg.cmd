# The start-up module is the only root (-k); the module nobody calls carries debug data.
+seg .text -b 0 -r 2 -k -n boot
rmdbg_start.o
+seg .text -b 0x100 -r 2 -n code
rmdbg_dead.o
