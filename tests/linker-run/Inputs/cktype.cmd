+inc checksum.cmd
+def __cktype__=3
