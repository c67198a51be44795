"""Writes the hostile loop sources of hostile.test into the current directory."""
# twelve nested loops of three rounds each, all asking to be unrolled without limit
vs = ['i%d' % k for k in range(12)]
with open('nested_unroll.c', 'w') as f:
    f.write('int a[10]; int g(void) { int s = 0, ' + ', '.join(vs) + ';\n#pragma unroll 2147483647\n' +
            ''.join('for (%s = 0; %s < 3; %s++) ' % (v, v, v) for v in vs) + 's += a[2];\nreturn s; }\n')
# loops nested as deep as statements may nest, each strength-reduced
with open('deep.c', 'w') as f:
    f.write('int a[10]; int f(int n) { int i, s = 0;\n' + 'for (i = 0; i < n; i++) ' * 240 +
            's += a[i];\nreturn s; }\n')
# thousands of char counters that never reach their bound, under the largest unroll count
with open('spin.c', 'w') as f:
    f.write('int spin(int k) { char c; int n = 0;\n#pragma unroll 2147483647\n' +
            ''.join('if (k == %d) for (c = 0; c < 300; c++) { if (++n > %d) return n; }\n' % (j, j + 10)
                    for j in range(3000)) + 'return n; }\n')
