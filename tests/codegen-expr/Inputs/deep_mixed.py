# Writes a C unit whose statements nest 'depth' levels deep in the shapes that made operand
# retries grow exponentially: right-leaning chains of every operator over parameters, globals
# and array elements (a product at every sixth level), a condition of such a chain, nested
# compound assignments to distinct elements and nested ?:, each in a function of its own. main() returns a checksum of the
# results. Prints the expected exit code, computed here with C's unsigned 32-bit arithmetic
# (host gcc takes minutes on such nesting).
import sys

depth, path = int(sys.argv[1]), sys.argv[2]
M = 0xFFFFFFFF
OPS = ['-', '*', '&', '|', '^', '+']
APPLY = {'-': lambda x, y: (x - y) & M, '*': lambda x, y: (x * y) & M, '&': lambda x, y: x & y,
         '|': lambda x, y: x | y, '^': lambda x, y: x ^ y, '+': lambda x, y: (x + y) & M}
NAMES = ['p', 'g', 'd', 'c', 'b', 'a']


def chain(n, k, env):
    """The text of the chain and its value under env."""
    text, value = 'a', env['a']
    for i in range(n):
        name, op = NAMES[(i + k) % len(NAMES)], OPS[(i + k) % len(OPS)]
        if name in ('p', 'g'):
            j = (i + k) % 4
            text_name, v = '%s[%d]' % (name, j), env[name][j]
        else:
            text_name, v = name, env[name]
        text, value = '(%s %s %s)' % (text_name, op, text), APPLY[op](v, value)
    return text, value


def assignments(n, env):
    # Every level names an object of its own: no object is modified twice unsequenced.
    text, value = 'd + 1', (env['d'] + 1) & M
    for i in range(n):
        op = ['=', '+=', '^='][i % 3]
        h = env['h']
        h[i] = value if op == '=' else (h[i] + value) & M if op == '+=' else h[i] ^ value
        text, value = 'h[%d] %s (%s)' % (i, op, text), h[i]
    return text


def conditions(n, env):
    text, value = 'a', env['a']
    for i in range(n):
        var, rel, k = ['a', 'b', 'c'][i % 3], ['<', '>=', '!='][i % 3], i * 977
        held = {'<': env[var] < k, '>=': env[var] >= k, '!=': env[var] != k}[rel]
        text = '(%s %s %du ? %s : b + %du)' % (var, rel, k, text, i)
        value = value if held else (env['b'] + i) & M
    return text, value


def deep(env, write):
    # One statement per function: a long function would need literal pools inside its code.
    for k in range(3):
        text, env['a'] = chain(depth, k, env)
        write('void s%d(void) { a = %s; }\n' % (2 * k, text))
        text, value = chain(depth, k + 3, env)
        write('void s%d(void) { if (%s) c += 7; }\n' % (2 * k + 1, text))
        if value:
            env['c'] = (env['c'] + 7) & M
    write('void s6(void) { %s; b += h[0] + h[%d]; }\n' % (assignments(depth, env), depth // 2))
    env['b'] = (env['b'] + env['h'][0] + env['h'][depth // 2]) & M
    text, env['c'] = conditions(depth, env)
    write('void s7(void) { c = %s; }\n' % text)
    g = env['g']
    return (env['a'] + env['b'] * 3 + env['c'] * 5 + env['d'] * 7 + g[0] + g[1] + g[2] + g[3]) & M


state = {'g': [3, 5, 7, 11], 'p': [13, 17, 19, 23], 'h': [0] * depth}
lines = []
r1 = deep(dict(state, a=1, b=2, c=3, d=4), lines.append)
r2 = deep(dict(state, a=0x12345, b=77, c=0xFFFFFFF0, d=9), lambda s: None)
r = r1 ^ r2
with open(path, 'w') as f:
    f.write('unsigned g[4] = {3, 5, 7, 11}; unsigned p[4] = {13, 17, 19, 23}; unsigned h[%d];\n' % depth)
    f.write('unsigned a, b, c, d;\n')
    f.write(''.join(lines))
    f.write('unsigned deep(unsigned a0, unsigned b0, unsigned c0, unsigned d0) {\n'
            '  a = a0; b = b0; c = c0; d = d0; s0(); s1(); s2(); s3(); s4(); s5(); s6(); s7();\n'
            '  return a + b * 3 + c * 5 + d * 7 + g[0] + g[1] + g[2] + g[3];\n}\n')
    f.write('int main(void) { unsigned r = deep(1, 2, 3, 4);\n  r ^= deep(0x12345, 77, 0xFFFFFFF0u, 9);\n'
            '  return (int)((r ^ (r >> 8) ^ (r >> 16) ^ (r >> 24)) & 0x7f); }\n')
print((r ^ (r >> 8) ^ (r >> 16) ^ (r >> 24)) & 0x7F)
