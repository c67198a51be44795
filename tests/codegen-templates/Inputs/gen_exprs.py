#!/usr/bin/env python3
"""Random well-typed C expressions and statements for the code generator's template selection.

    gen_exprs.py --bin BIN --root ROOT --work DIR [--new N] [--new-env VAR]
                 [--fresh N --fresh-key KEY] [--funcs N] [--jobs N]
                 [--keep] [--third] [--fourth] [--volatile] [--parser-option OPT] [--kyopt-option OPT]
                 [SEED ...]
    gen_exprs.py --print SEED [--third] [--fourth] [--volatile]   (writes the program of SEED)

Each seed makes one program of a handful of functions whose statements print values with put():
every operator, compound assignment and increment on every integer and floating type, casts
between all of them and pointers, comparisons and logical operators as values and as conditions,
?:, with operands that are constants at the edges of the immediate forms, register and frame
locals, globals, array elements, structure fields by value and through pointers, bit-fields of
several widths and positions, dereferences and calls. A few statements after each function's
body come from a second random stream (so that the programs of older seeds keep their lines) and
also take wider shapes: integers through float and double at their full range, floating values
near 2^31 and 2^32 converted to int and unsigned, integer objects assigned with a floating operand
(+=, -=, *=, /=), integers compared with floating values, ?: of an integer and a floating arm,
rounded int-to-float conversions and quotients, divisions by negative and power-of-two constants,
comma expressions and ! of any scalar, and loops (counters of every integer type indexing the
arrays) and switch statements (dense and sparse cases, fall-through). With --third, a third stream
adds statements after those: locals read and written through pointers (`*pw`, `pw[0]`), a local
array, a pointer to a structure member, compound assignments of char and short objects with
operands cast to another narrow type, variable divisors kept nonzero and variable shift counts,
nested ?: as conditions, and for and do loops left by break and continue (seeds keep their other
lines with or without it). With --fourth, a fourth stream declares its own structure (nested
members, an array of them, one on the frame), union (read through its other members), structure
of bit-fields of char, short, int and long storage, functions of five to eight mixed arguments
(integers, floating values and pointers, some passed on the stack, some keeping a static count)
and functions narrowing an int to char or short, and adds statements that use them as operands
and targets, static locals, differences and comparisons of pointers within one array, pointers
walking an array, structure and union copies, and switches with default among the cases and
falling through. With --volatile, a volatile stream (after the others) declares volatile globals
of every integer type, volatile arrays, a volatile structure of bit-fields and registers at
constant addresses (VREG, VREG8), and each function pointers to them; each of its statements
reads or writes one of them in any expression form of the first stream, as the target of an
assignment, compound assignment or step (a step also as a value), in a loop of stores, a bounded
poll, two stores read back, or a condition; besides the host comparison, such a program is built
by arm-none-eabi-gcc -O0 and the access-log oracle (tests/csmith/Inputs/access_log.py) compares
the count, order, sizes and values of both builds' accesses to the volatile objects. Without the
option every other stream writes what it wrote before. The program is built by host gcc and through
the whole chain for the emulated Cortex-M0; kygen must not stop with an internal error and both
builds must print the same lines. Prints "pass seed N" or "fail seed N: why" per seed, then
"N passed, N failed", and exits 1 on any failure. --new N adds N seeds drawn at random (a
campaign: --new 300 --jobs 3); --new-env VAR adds as many as the environment variable VAR says
(none when it is unset or empty); --fresh N adds N seeds derived from KEY (the suite passes the
commit being tested: each change meets seeds of its own, and a failure comes back on every run
of that commit, never by chance on a later one). A wrong output names the statement whose mark
line (each statement is preceded by put(0xA5A50000 + n)) came last, and tells whether the code
as kygen wrote it (kyopt -n) was right. Failing seeds keep their files in WORK/sN.

What is generated stays defined on both machines: divisions and remainders are guarded against
0 and the overflowing quotient, shift counts are kept below 32, signed overflow wraps (host gcc
runs with -fwrapv, as the target does), long is 32 bits on both sides (a typedef), a full
expression never writes an object that it reads elsewhere, pointers stay within their arrays, and
floating values are dyadic numbers whose every intermediate result is exact (the tracker below
refuses an operation whose result could need rounding), so that the soft-float runtime and the
host agree bit for bit; the wide shapes' few rounded results are single IEEE operations, which
both sides round alike, and no exact operation is built on them.
"""
import argparse
import concurrent.futures
import os
import random
import shutil
import subprocess
import sys

INPUTS = os.path.dirname(os.path.abspath(__file__))
# The access-log oracle of the volatile stream.
sys.path.insert(0, os.path.join(INPUTS, '..', '..', 'csmith', 'Inputs'))
import access_log  # noqa: E402

# name: (bits, signed); the integer types as the target has them (long is 32 bits).
INT_TYPES = {'char': (8, True), 'SC': (8, True), 'UC': (8, False), 'short': (16, True),
             'US': (16, False), 'int': (32, True), 'UI': (32, False), 'L': (32, True),
             'UL': (32, False)}
FLOAT_TYPES = {'float': 24, 'double': 53}          # significand bits
ALL_TYPES = list(INT_TYPES) + list(FLOAT_TYPES)
RANK = {'int': 0, 'UI': 1, 'L': 2, 'UL': 3}
CONSTANTS = ['0', '1', '7', '255', '256', '510', '511', '65536', '-1', '0x80000000u', '3', '31',
             '0xFF', '0xFFFF', '0x7F', '100', '4095']
FCONST_LIMIT = 64
# The volatile stream's registers at constant addresses (VREG, VREG8): a window of plain memory
# on the emulator, watched by the access log.
VREG_BASE = 0x40003000
VREG_SIZE = 0x40
# The fourth stream's structure (an array of three, a pointer to its middle one, and one on the
# frame) and union (one, an array of two and a pointer to the second): member text and type.
T4_MEMBERS = [('c', 'SC'), ('h', 'US'), ('i', 'int'), ('a[%d]', 'UC'), ('in.x', 'short'), ('in.y', 'UC'),
              ('l', 'L'), ('z', 'char'), ('f', 'float'), ('d', 'double')]
U4_MEMBERS = [('w', 'UI'), ('i', 'int'), ('h[%d]', 'US'), ('s[%d]', 'short'), ('b[%d]', 'UC'), ('c[%d]', 'SC')]
# Bit-field storage types: the declared type, and the name's letter for its signedness (plain
# char, int and long fields are left out: whether they are signed is the compiler's choice).
BF_STORAGE = [('UC', 'unsigned char'), ('US', 'unsigned short'), ('UI', 'unsigned int'), ('UL', 'UL'),
              ('SC', 'signed char'), ('short', 'signed short'), ('int', 'signed int')]
NARROW = ['SC', 'UC', 'char', 'short', 'US']


def promote(t):
    return 'int' if t in ('char', 'SC', 'UC', 'short', 'US') else t


def arith(a, b):
    """The usual arithmetic conversions of two integer types (long as wide as int)."""
    a, b = promote(a), promote(b)
    if a == b:
        return a
    r = max(RANK[a], RANK[b])
    if r == 3 or (r == 2 and 'UI' in (a, b)):
        return 'UL'
    return ['int', 'UI', 'L', 'UL'][r]


def type_range(t):
    bits, signed = INT_TYPES[t]
    return (-(1 << (bits - 1)), (1 << (bits - 1)) - 1) if signed else (0, (1 << bits) - 1)


def is_product(text):
    """Whether an expression's text is a product at its top, perhaps under casts."""
    while True:
        if not (text.startswith('(') and text.endswith(')')):
            return False
        depth = 0
        for i, ch in enumerate(text):
            depth += {'(': 1, ')': -1}.get(ch, 0)
            if depth == 0 and i < len(text) - 1:
                break
        else:
            inner = text[1:-1]
            level, top = 0, []
            for i, ch in enumerate(inner):
                level += {'(': 1, ')': -1}.get(ch, 0)
                if level == 0 and inner[i:i + 3] == ' * ':
                    return True
                if level == 0 and ch == ' ':
                    top.append(i)
            if top:
                return False
            text = inner
            continue
        # a cast: "(T)rest" where the first group closes before the end
        close = text.index(')')
        text = text[close + 1:]


class FVal:
    """What is known of a floating value: an interval and the number of fraction bits."""

    def __init__(self, lo, hi, frac):
        self.lo, self.hi, self.frac = lo, hi, frac

    def exact_in(self, t):
        m = max(abs(self.lo), abs(self.hi))
        return (int(m) + 1).bit_length() + self.frac <= FLOAT_TYPES[t]


FVAR = FVal(-1024, 1024, 2)     # every floating object between writes (see fwrites)
FSMALL = FVal(-FCONST_LIMIT, FCONST_LIMIT, 2)


class Obj:
    """A named object that expressions read and write: kind says how it is reached."""

    def __init__(self, text, ctype, root, width=0, narrow=False):
        self.text, self.ctype, self.root, self.width, self.narrow = text, ctype, root, width, narrow

    def value(self, text=None):
        """The text that reads the object's value (or the value of an assignment to it)."""
        return bf_value(text or self.text, self.width, self.narrow)


def signed_field(ob):
    """Whether an object is a bit-field declared signed (named b<n>_s<width>)."""
    return bool(ob.width) and '_s' in ob.text.rsplit('.', 1)[-1].rsplit('>', 1)[-1]


def bf_value(text, width, narrow=False):
    # A bit-field reads as an unsigned value on the target, whether declared signed or not; the
    # host is told to read it the same way (BF, defined at the top of each program). One of char
    # or short storage (narrow True) reads as that unsigned value promoted to int (BFN); one of
    # long storage (narrow 'long') reads as BF does, but unary + leaves it unsigned (BFL).
    if not width:
        return text
    return '%s(%s, 0x%X)' % ({True: 'BFN', 'long': 'BFL'}.get(narrow, 'BF'), text, (1 << width) - 1)


def bf4_type(storage):
    """The type a fourth-stream bit-field of the given storage type reads as."""
    return 'int' if INT_TYPES[storage][0] < 32 else 'UI'


def bf4_narrow(storage):
    """The narrow argument of bf_value for a fourth-stream bit-field of the given storage."""
    return 'long' if storage == 'UL' else INT_TYPES[storage][0] < 32


class Program:
    def __init__(self, seed, funcs, third=False, fourth=False, volatile=False):
        self.r = random.Random(seed)
        self.seed = seed
        self.nfuncs = funcs
        self.out = []
        self.globals = []       # Obj
        self.gfloat_resets = []
        self.fields = []        # (name, ctype, width or 0)
        self.marks = 0
        # Statements added after each function's body draw from a stream of their own and may
        # take the wider shapes below (self.wide): the programs of older seeds stay as they were.
        self.r_wide = random.Random('wide %d' % seed)
        self.wide = False
        self.wide_marks = 0
        # A third stream, after the wide one, adds the shapes drawn last (self.more): locals
        # reached through pointers, local arrays, pointers to structure members, narrow compound
        # assignments with operands of other narrow types, nested ?: as conditions, and loops
        # left by break and continue.
        self.r_more = random.Random('more %d' % seed)
        self.third = third
        self.more = False
        self.more_marks = 0
        # A fourth stream (self.four), after the third, with declarations of its own: structures
        # with nested members and arrays of them, unions read through other members, bit-fields
        # of char, short, int and long storage, calls of more than four mixed arguments (some
        # passed on the stack, some keeping a static count), functions narrowing their result to
        # char or short, pointer differences and comparisons within one array, static locals,
        # pointers walking an array, and switches with default among the cases.
        self.r_four = random.Random('four %d' % seed)
        self.fourth = fourth
        self.four = False
        self.four_marks = 0
        self.bfields = []       # (name, storage type, width, signed) of struct B4
        self.calls = []         # (name, return type, parameter types, keeps a static count)
        # A volatile stream (self.vol), after the fourth, with volatile objects of its own: globals
        # of every integer type, arrays, a structure of bit-fields, registers at constant
        # addresses and pointers to volatile objects, each statement reading or writing one of
        # them in the shapes of the other streams (see vol_statement).
        self.r_vol = random.Random('volatile %d' % seed)
        self.volatile = volatile
        self.vol = False
        self.vol_marks = 0
        self.vol_objects = []   # (text, type, width) every function may name

    # ---- declarations -------------------------------------------------------------------
    def const_for(self, t):
        r = self.r
        if t in FLOAT_TYPES:
            return self.fconst(t, FSMALL)[0]
        lo, hi = type_range(t)
        v = r.choice([0, 1, 7, 255, 256, 510, 511, 65536, -1, 0x80000000, r.randrange(-300, 300),
                      r.randrange(0, 1 << 32)])
        bits = INT_TYPES[t][0]
        v &= (1 << bits) - 1
        if v > hi:
            v -= 1 << bits
        if v == -(1 << 31):
            return '(-2147483647 - 1)'
        return str(v) if v >= 0 else '(%d)' % v

    def fconst(self, t, bound):
        k = self.r.randrange(int(bound.lo) * 4, int(bound.hi) * 4 + 1)
        v = k / 4
        text = repr(v) if '.' in repr(v) else repr(v) + '.0'
        if t == 'float':
            text += 'f'
        return ('(%s)' % text if v < 0 else text), FVal(v, v, 2)

    def declare_globals(self):
        r = self.r
        o = self.out
        for t in ALL_TYPES:
            for n in range(2):
                name = 'g_%s%d' % (t, n)
                o.append('%s %s = %s;' % (t, name, self.const_for(t)))
                self.globals.append(Obj(name, t, name))
                if t in FLOAT_TYPES:
                    self.gfloat_resets.append('%s = %s;' % (name, self.const_for(t)))
            name = 'a_%s' % t
            o.append('%s %s[8] = {%s};' % (t, name, ', '.join(self.const_for(t) for _ in range(8))))
            if t in FLOAT_TYPES:
                for i in range(8):
                    self.gfloat_resets.append('%s[%d] = %s;' % (name, i, self.const_for(t)))
        # One structure with a field of every type and bit-fields of assorted widths and places.
        fields = []
        for t in ALL_TYPES:
            fields.append(('m_' + t, t, 0))
        r.shuffle(fields)
        nbf = 0
        used = 0
        while nbf < 7:
            signed = r.random() < 0.5
            w = r.choice([1, 2, 3, 5, 7, 8, 9, 12, 15, 16, 17, 24, 31, 32, r.randrange(1, 33)])
            base = 'int' if signed else 'UI'
            if used + w > 32:
                used = 0
            used += w
            fields.insert(r.randrange(len(fields) + 1), ('b%d_%s%d' % (nbf, 's' if signed else 'u', w), base, w))
            nbf += 1
        self.fields = fields
        o.append('struct S {')
        for name, t, w in fields:
            o.append('  %s %s%s;' % ({'int': 'signed int'}.get(t, t) if w else t, name, ':%d' % w if w else ''))
        o.append('};')
        o.append('struct S gs, ga[4], *gp = &gs;')
        for name, t, w in fields:
            if t in FLOAT_TYPES:
                self.gfloat_resets.append('gs.%s = %s;' % (name, self.const_for(t)))
                for i in range(4):
                    self.gfloat_resets.append('ga[%d].%s = %s;' % (i, name, self.const_for(t)))
        # Small structures whose copies take each form of the block copy.
        for n, body in (('S2', 'short a;'), ('S4', 'short a, b;'), ('S6', 'short a, b, c;'),
                        ('S8', 'int a, b;'), ('S7', 'char a[7];'), ('S12', 'int a, b, c;'),
                        ('S10', 'short a[5];')):
            o.append('struct %s { %s } g_%s, h_%s;' % (n, body, n, n))
        o.append('void *g_addr;')
        # Identity functions returning each type: calls as operands.
        for t in ALL_TYPES:
            o.append('%s r_%s(%s x) { return x; }' % (t, t, t))
        o.append('struct S r_S(void) { return ga[1]; }')
        o.append('void reset_floats(void) {')
        o.extend('  ' + s for s in self.gfloat_resets)
        o.append('}')

    # ---- objects reachable from a function ----------------------------------------------
    def objects(self, f, t=None):
        """The objects a function may name (of type t when given); the index of an array element
        and the way a structure is reached are drawn anew on each call."""
        objs = list(f.locals + self.globals)
        for ty in ALL_TYPES:
            objs.append(Obj('a_%s[%d]' % (ty, self.r.randrange(8)), ty, 'a_' + ty))
        bases = [('gs.', 'gs'), ('gp->', 'gs'), ('ga[%d].' % self.r.randrange(4), 'ga')]
        if f.has_ls:
            bases.append(('ls.', 'ls'))     # a structure on the frame
        for name, ty, w in self.fields:
            base, root = self.r.choice(bases)
            objs.append(Obj(base + name, 'UI' if w else ty, root, width=w))
        for pname, pt, off in f.pointers:
            objs.append(Obj('(*%s)' % pname, pt, 'a_' + pt))
            k = self.r.randrange(-off, 8 - off)
            objs.append(Obj('%s[%d]' % (pname, k), pt, 'a_' + pt))
            objs.append(Obj('(*(%s + %d))' % (pname, k), pt, 'a_' + pt))
        if self.wide and f.loop:
            for ty in ALL_TYPES:
                objs.append(Obj('a_%s[%s]' % (ty, self.loop_index(f)), ty, 'a_' + ty))
        if self.more:
            for text, ty, root in f.extra:
                if '%s' in text:
                    k = self.r.randrange(4) if not f.loop or self.r.random() < 0.5 else '%s & 3' % f.loop[0]
                    text = text % k
                objs.extend([Obj(text, ty, root)] * 4)     # drawn more often than the rest
        if self.four:
            objs.extend(self.four_objects(f))
        if t is not None:
            objs = [ob for ob in objs if ob.ctype == t]
        return objs

    def loop_index(self, f):
        # The loop counter runs within 0..7: an index of an 8-element array.
        k = f.loop[0]
        return self.r.choice([k, k, '7 - %s' % k, '%s & 3' % k, '(%s ^ 5)' % k])

    # ---- expressions --------------------------------------------------------------------
    def fconst_text(self, t, v):
        text = repr(float(v))
        if t == 'float':
            text += 'f'
        return '(%s)' % text if v < 0 else text


class Func:
    def __init__(self, name):
        self.name = name
        self.locals = []
        self.pointers = []      # (name, pointee type, offset into its array)
        self.has_ls = False
        self.fwrites = 0
        self.decls = []
        self.loop = None        # (name, type) of the counter of the loop being generated
        self.loops = 0
        self.extra = []         # (text, type, root) of the objects only the third stream names
        self.statics = 0        # static locals the fourth stream declared
        self.has_lt = False     # a struct T4 on the frame (fourth stream)
        self.walks = 0          # pointers walking an array (fourth stream)
        self.tail = []          # prints of the third stream's local arrays
        self.vol_ptrs = []      # (text, type, width) of the volatile stream's pointers


class Expr:
    """A full expression under construction: which objects it reads and writes."""

    def __init__(self):
        self.read = set()
        self.written = set()
        self.vol = None         # (text, type) of the one volatile object its leaves may read


class Gen(Program):
    def pick_obj(self, f, e, t, write=False, pure=False):
        objs = self.objects(f, t)
        if write:
            objs = [ob for ob in objs if ob.root not in e.read and ob.root not in e.written]
        else:
            objs = [ob for ob in objs if ob.root not in e.written]
        if not objs:
            return None
        ob = self.r.choice(objs)
        if write:
            e.written.add(ob.root)
        else:
            e.read.add(ob.root)
        return ob

    def var_index(self, f, e, n):
        """An index below n from a variable (masked) or a constant."""
        if self.r.random() < 0.5:
            return str(self.r.randrange(n))
        src = self.int_expr(f, e, 0, pure=True)
        return '(%s & %d)' % (src[0], n - 1)

    def int_leaf(self, f, e, pure):
        r = self.r
        if self.vol and e.vol and r.random() < 0.35:
            return e.vol
        if self.wide and f.loop and r.random() < 0.3:
            k, kt = f.loop
            if r.random() < 0.4:
                return k, kt
            t = r.choice(list(INT_TYPES))
            if 'a_' + t not in e.written:
                e.read.add('a_' + t)
                return 'a_%s[%s]' % (t, self.loop_index(f)), t
        c = r.random()
        if c < 0.2:
            k = r.choice(CONSTANTS)
            return k, 'UI' if k.endswith('u') else 'int'
        if c < 0.3:
            t = r.choice(list(INT_TYPES))
            if 'a_' + t not in e.written:
                e.read.add('a_' + t)
                return 'a_%s[%s]' % (t, self.var_index(f, e, 8)), t
        if c < 0.33:
            t, n = r.choice([('UC', 4), ('SC', 4), ('US', 2), ('short', 2)])
            src = r.choice(['int', 'UI', 'L', 'UL'])
            name = 'g_%s%d' % (src, r.randrange(2))
            if name not in e.written:
                e.read.add(name)
                return '((%s *)&%s)[%d]' % (t, name, r.randrange(n)), t
        if c < 0.36 and 'ga' not in e.written:
            name, t, w = r.choice([x for x in self.fields if x[1] in INT_TYPES])
            e.read.add('ga')
            return bf_value('ga[%s].%s' % (self.var_index(f, e, 4), name), w), 'UI' if w else t
        t = r.choice(list(INT_TYPES))
        ob = self.pick_obj(f, e, t)
        if ob is None:
            return '5', 'int'
        return ob.value(), ob.ctype

    def int_expr(self, f, e, depth, pure=False):
        """(text, type) of an integer expression."""
        r = self.r
        if self.wide and depth > 0 and r.random() < 0.3:
            got = self.wide_int(f, e, depth - 1, pure)
            if got:
                return got
        if self.more and depth > 0 and not pure and r.random() < 0.1:
            got = self.narrow_assign(f, e, depth - 1)
            if got:
                return got
        if self.four and depth > 0 and r.random() < 0.3:
            got = self.four_int(f, e, depth - 1, pure)
            if got:
                return got
        if depth <= 0 or r.random() < 0.2:
            return self.int_leaf(f, e, pure)
        d = depth - 1
        c = r.random()
        if c < 0.25:
            op = r.choice(['+', '-', '*', '&', '|', '^'])
            a, ta = self.int_expr(f, e, d, pure)
            b, tb = self.int_expr(f, e, d, pure)
            return '(%s %s %s)' % (a, op, b), arith(ta, tb)
        if c < 0.33:
            op = r.choice(['/', '%'])
            a, ta = self.int_expr(f, e, d, True)
            if r.random() < 0.4:
                b, tb = r.choice(['1', '7', '255', '256', '3', '65536', '16']), 'int'
                if op == '/' and INT_TYPES[arith(ta, tb)][1] and is_product(a):
                    # The parser folds a signed (x * K2) / K1 into x * (K2 / K1), which C allows
                    # (the product may not overflow) but the wrapping product here may: a call
                    # keeps the product whole.
                    a = 'r_%s(%s)' % (promote(ta), a)
                return '(%s %s %s)' % (a, op, b), arith(ta, tb)
            b, tb = self.int_expr(f, e, d, True)
            t = arith(ta, tb)
            if INT_TYPES[t][1]:
                guard = '%s == 0 || (%s == -2147483647 - 1 && %s == -1)' % (b, a, b)
            else:
                guard = '%s == 0' % b
            return '((%s) ? 0 : %s %s %s)' % (guard, a, op, b), t
        if c < 0.4:
            op = r.choice(['<<', '>>'])
            a, ta = self.int_expr(f, e, d, pure)
            if r.random() < 0.5:
                b = str(r.choice([0, 1, 2, 3, 4, 7, 8, 15, 16, 17, 24, 31, r.randrange(32)]))
            else:
                b = '(%s & 31)' % self.int_expr(f, e, d, pure)[0]
            return '(%s %s %s)' % (a, op, b), promote(ta)
        if c < 0.46:
            op = r.choice(['-', '~', '!', '+'])
            a, ta = self.int_expr(f, e, d, pure)
            if op == '+' and a.startswith('BF('):
                # Unary + converts a bit-field of char, short or int storage to int (where its
                # other uses read it as unsigned int): the host is told so.
                return '(+ (int)%s)' % a, 'int'
            return '(%s %s)' % (op, a), 'int' if op == '!' else promote(ta)  # - -1, not --1
        if c < 0.55:
            op = r.choice(['<', '<=', '>', '>=', '==', '!='])
            if r.random() < 0.2:
                ft = r.choice(list(FLOAT_TYPES))
                a = self.float_expr(f, e, ft, min(d, 2), pure)[0]
                b = self.float_expr(f, e, ft, min(d, 2), pure)[0]
            elif r.random() < 0.1 and f.pointers:
                a = self.ptr_expr(f, e)
                b = self.ptr_expr(f, e, self.pointee(f, a))
            else:
                a = self.int_expr(f, e, d, pure)[0]
                b = self.int_expr(f, e, d, pure)[0]
            return '(%s %s %s)' % (a, op, b), 'int'
        if c < 0.6:
            op = r.choice(['&&', '||'])
            a = self.cond_expr(f, e, d, pure)
            b = self.cond_expr(f, e, d, pure)
            return '(%s %s %s)' % (a, op, b), 'int'
        if c < 0.65:
            k = self.cond_expr(f, e, d, pure)
            a, ta = self.int_expr(f, e, d, pure)
            b, tb = self.int_expr(f, e, d, pure)
            return '(%s ? %s : %s)' % (k, a, b), arith(ta, tb)
        if c < 0.77:
            t = r.choice(list(INT_TYPES))
            if r.random() < 0.15:
                ft = r.choice(list(FLOAT_TYPES))
                a, fv = self.float_expr(f, e, ft, min(d, 2), pure)
                lo, hi = type_range(t)
                if lo <= fv.lo and fv.hi <= hi:
                    return '((%s)%s)' % (t, a), t
                # A conversion out of the target's range is undefined: through int or unsigned
                # when the value fits one of them.
                for via in ('int', 'UI'):
                    lo, hi = type_range(via)
                    if lo <= fv.lo and fv.hi <= hi:
                        return '((%s)(%s)%s)' % (t, via, a), t
                return self.int_leaf(f, e, pure)
            if r.random() < 0.1 and f.pointers:
                p = self.ptr_expr(f, e)
                q = self.ptr_expr(f, e, self.pointee(f, p))
                return '((%s)(%s - %s))' % (t, p, q), t
            a = self.int_expr(f, e, d, pure)[0]
            return '((%s)%s)' % (t, a), t
        if c < 0.82:
            t = r.choice(list(INT_TYPES))
            a = self.int_expr(f, e, d, pure)[0]
            return 'r_%s(%s)' % (t, a), t
        if c < 0.86 and f.pointers:
            pname, pt, off = r.choice(f.pointers)
            if pt in INT_TYPES and 'a_' + pt not in e.written:
                e.read.add('a_' + pt)
                k = r.randrange(-off, 8 - off)
                return r.choice(['%s[%d]' % (pname, k), '(*(%s + %d))' % (pname, k), '(*%s)' % pname]), pt
        if not pure:
            got = self.int_assign(f, e, d)
            if got:
                return got
        return self.int_leaf(f, e, pure)

    def int_assign(self, f, e, d):
        r = self.r
        t = r.choice(list(INT_TYPES))
        ob = self.pick_obj(f, e, t, write=True)
        if ob is None:
            return None
        c = r.random()
        if c < 0.3:
            form = r.choice(['%s++', '%s--', '++%s', '--%s'])
            return ob.value('(%s)' % (form % ob.text)), ob.ctype
        if c < 0.5:
            b = self.int_expr(f, e, d)[0]
            return ob.value('(%s = %s)' % (ob.text, b)), ob.ctype
        op = r.choice(['+=', '-=', '*=', '&=', '|=', '^=', '<<=', '>>=', '/=', '%='])
        if op in ('<<=', '>>='):
            if r.random() < 0.5:
                b = str(r.randrange(32))
            else:
                b = '(%s & 31)' % self.int_expr(f, e, d)[0]
        elif op in ('/=', '%='):
            b = str(r.choice([1, 3, 7, 16, 255, 256, 65536]))
        else:
            b = self.int_expr(f, e, d)[0]
        if signed_field(ob):
            # A bit-field reads back unsigned on the target (the guide says so), so an operation
            # whose stored bits depend on the sign of the value read would differ from gcc by
            # that choice alone: one whose low bits do not, with the operand already drawn.
            op = {'>>=': '<<=', '/=': '*=', '%=': '&='}.get(op, op)
        return ob.value('(%s %s %s)' % (ob.text, op, b)), ob.ctype

    def cond_expr(self, f, e, depth, pure=False):
        """A scalar used for its truth: integer, floating or pointer."""
        if self.more and depth > 0 and self.r.random() < 0.25:
            # ?: nested in the condition, in either arm.
            d = depth - 1
            k = self.cond_expr(f, e, d, pure)
            arms = []
            for _ in range(2):
                # an arithmetic arm (a pointer arm and another type would not meet)
                if self.r.random() < 0.2:
                    arms.append(self.float_expr(f, e, self.r.choice(list(FLOAT_TYPES)), min(d, 2), pure)[0])
                elif self.r.random() < 0.3:
                    arms.append(self.cond_expr(f, e, d, pure) if not f.pointers else self.int_expr(f, e, d, pure)[0])
                else:
                    arms.append(self.int_expr(f, e, d, pure)[0])
            return '(%s ? %s : %s)' % (k, arms[0], arms[1])
        c = self.r.random()
        if c < 0.15:
            return self.float_expr(f, e, self.r.choice(list(FLOAT_TYPES)), min(depth, 2), pure)[0]
        if c < 0.2 and f.pointers:
            return self.ptr_expr(f, e)
        return self.int_expr(f, e, depth, pure)[0]

    def ptr_expr(self, f, e, pt=None):
        """A pointer into an array (of the pointee type pt when given), within its bounds."""
        choice = [p for p in f.pointers if pt is None or p[1] == pt]
        pname, pt, off = self.r.choice(choice)
        k = self.r.randrange(-off, 8 - off)
        return '(%s + %d)' % (pname, k) if k else pname

    def pointee(self, f, text):
        name = text.strip('(').split()[0]
        return [p[1] for p in f.pointers if p[0] == name][0]

    # Floating expressions: each returns (text, FVal), and an operation is only taken when its
    # result stays exact in the type.
    def float_leaf(self, f, e, t, pure):
        r = self.r
        c = r.random()
        if c < 0.3:
            return self.fconst(t, FSMALL)
        if c < 0.45:
            it = r.choice(['SC', 'UC', 'char', 'short', 'US'] + (['int', 'UI', 'L', 'UL'] if t == 'double' else []))
            a = self.int_expr(f, e, 1, pure)[0]
            lo, hi = type_range(it)
            if r.random() < 0.3 and t == 'float':
                it2 = r.choice(['int', 'UI', 'L', 'UL'])
                return '((%s)(%s)(%s & 0xFFFF))' % (t, it2, a), FVal(0, 0xFFFF, 0)
            return '((%s)(%s)%s)' % (t, it, a), FVal(lo, hi, 0)
        ob = self.pick_obj(f, e, t)
        if ob is None:
            return self.fconst(t, FSMALL)
        return ob.text, FVAR

    def float_expr(self, f, e, t, depth, pure=False):
        r = self.r
        if self.wide and depth > 0 and r.random() < 0.3:
            got = self.wide_float(f, e, t, depth - 1, pure)
            if got:
                return got
        if depth <= 0 or r.random() < 0.25:
            return self.float_leaf(f, e, t, pure)
        d = depth - 1
        c = r.random()
        if c < 0.45:
            op = r.choice(['+', '-', '*'])
            a, va = self.float_expr(f, e, t, d, pure)
            b, vb = self.float_expr(f, e, t, d, pure)
            if op == '*':
                cs = [va.lo * vb.lo, va.lo * vb.hi, va.hi * vb.lo, va.hi * vb.hi]
                v = FVal(min(cs), max(cs), va.frac + vb.frac)
            elif op == '+':
                v = FVal(va.lo + vb.lo, va.hi + vb.hi, max(va.frac, vb.frac))
            else:
                v = FVal(va.lo - vb.hi, va.hi - vb.lo, max(va.frac, vb.frac))
            if v.exact_in(t):
                return '(%s %s %s)' % (a, op, b), v
            return a, va
        if c < 0.55:
            a, va = self.float_expr(f, e, t, d, pure)
            k = r.choice([1, 2, 4])
            return '(%s / %s)' % (a, self.fconst_text(t, k)), FVal(va.lo / k, va.hi / k, va.frac + k.bit_length() - 1)
        if c < 0.62:
            a, va = self.float_expr(f, e, t, d, pure)
            return '(- %s)' % a, FVal(-va.hi, -va.lo, va.frac)
        if c < 0.7:
            k = self.cond_expr(f, e, d, pure)
            a, va = self.float_expr(f, e, t, d, pure)
            b, vb = self.float_expr(f, e, t, d, pure)
            return '(%s ? %s : %s)' % (k, a, b), FVal(min(va.lo, vb.lo), max(va.hi, vb.hi), max(va.frac, vb.frac))
        if c < 0.8:
            other = 'double' if t == 'float' else 'float'
            a, va = self.float_expr(f, e, other, d, pure)
            if va.exact_in(t):
                return '((%s)%s)' % (t, a), va
            return self.float_leaf(f, e, t, pure)
        if c < 0.85:
            a, va = self.float_expr(f, e, t, d, pure)
            return 'r_%s(%s)' % (t, a), va
        if not pure and f.fwrites < 10:
            ob = self.pick_obj(f, e, t, write=True)
            if ob is not None:
                f.fwrites += 1
                c = r.random()
                if c < 0.3:
                    return '(%s)' % (r.choice(['%s++', '%s--', '++%s', '--%s']) % ob.text), FVal(-1100, 1100, 2)
                b, vb = self.float_expr(f, e, t, 1, pure)
                if vb.lo < -FCONST_LIMIT or vb.hi > FCONST_LIMIT or vb.frac > 2:
                    b, vb = self.fconst(t, FSMALL)
                op = r.choice(['=', '+=', '-='])
                return '(%s %s %s)' % (ob.text, op, b), FVal(-1100, 1100, 2)
        return self.float_leaf(f, e, t, pure)

    # ---- wider shapes (only in the statements of the wide stream) ------------------------
    def wide_int(self, f, e, d, pure):
        """(text, type) of one of the shapes the older generator never made, or None."""
        r = self.r
        c = r.random()
        if c < 0.2:
            # Through a floating type and back at the full range of the integer: int, unsigned
            # and their long forms convert exactly to double, and to float with 24 bits kept.
            t = r.choice(['int', 'UI', 'L', 'UL'])
            a = self.int_expr(f, e, d, pure)[0]
            if r.random() < 0.5:
                return '((%s)(double)(%s)%s)' % (t, t, a), t
            return '((%s)(float)(%s)(%s & 0xFFFFFF00u))' % (t, t, a), t
        if c < 0.4:
            # Floating values near the ends of int and unsigned (2^31, 2^32), with fractions,
            # converted to those types; from a call, from a folded constant, or a sum with a
            # variable, so that the runtime's conversions and the parser's folding both meet them.
            t, k, lo, hi = r.choice([('UI', 2147483648.0, 0, 4294967295), ('UI', 4294966271.0, 0, 4294967295),
                                     ('int', -2147482624.0, -2147483648, 2147483647),
                                     ('int', 2147482623.0, -2147483648, 2147483647),
                                     ('UL', 2147481600.0, 0, 4294967295), ('L', 0.0, -2147483648, 2147483647)])
            form = r.random()
            if form < 0.5:
                v, fv = self.float_expr(f, e, 'double', min(d, 2), pure)
                if not (lo <= k + fv.lo and k + fv.hi < hi + 1):
                    return None
                return '((%s)(%s + %s))' % (t, v, self.fconst_text('double', k)), t
            x = r.choice([k, k + 0.75, k - 0.5, float(lo), float(hi), float(hi) + 0.75 if hi else 0.75,
                          float(lo) - 0.75 if lo else -0.75])
            if not (lo - 1 < x < hi + 1):
                return None
            ft = 'float' if (int(abs(x)) >> 8) << 8 == abs(x) and r.random() < 0.5 else 'double'
            text = self.fconst_text(ft, x)
            return '((%s)%s)' % (t, 'r_%s(%s)' % (ft, text) if form < 0.8 else text), t
        if c < 0.55 and not pure:
            # A compound assignment of an integer object with a floating operand: the object
            # goes to double (or float for 8 and 16 bits, exactly) and the truncated result back.
            t = r.choice(list(INT_TYPES))
            ob = self.pick_obj(f, e, t, write=True)
            if ob is None or ob.width:
                return None
            signed = INT_TYPES[t][1]
            op, k = r.choice([('+=', 0.5), ('+=', 0.75), ('-=', 0.25), ('-=', 0.75), ('+=', -0.5),
                              ('*=', 0.5), ('*=', 0.25), ('/=', 2), ('/=', 4)] +
                             ([('*=', -0.5), ('/=', -4)] if signed else []))
            ft = 'float' if INT_TYPES[t][0] <= 16 and r.random() < 0.5 else 'double'
            return ob.value('(%s %s %s)' % (ob.text, op, self.fconst_text(ft, k))), ob.ctype
        if c < 0.7:
            # An integer compared with a floating value: converted to double exactly (or to
            # float for the narrow types).
            it = r.choice(list(INT_TYPES))
            ft = 'float' if INT_TYPES[it][0] <= 16 and r.random() < 0.5 else 'double'
            a = self.int_expr(f, e, d, pure)[0]
            b = self.float_expr(f, e, ft, min(d, 2), pure)[0]
            op = r.choice(['<', '<=', '>', '>=', '==', '!='])
            return r.choice(['((%s)%s %s %s)' % (it, a, op, b), '(%s %s (%s)%s)' % (b, op, it, a)]), 'int'
        if c < 0.8:
            # Divisions by negative and power-of-two constants, and remainders by them.
            a, ta = self.int_expr(f, e, d, True)
            k = r.choice(['-2', '-4', '-16', '-3', '-7', '-256', '2', '4', '8', '1000', '65535',
                          '0x40000000', '0x80000000u', '-2147483647'])
            op = r.choice(['/', '%'])
            return '(%s %s %s)' % (a, op, k), arith(ta, 'UI' if k.endswith('u') else 'int')
        if c < 0.9:
            # A comma expression: the left operand's effect, then the right one's value.
            a = self.int_expr(f, e, d, pure)[0]
            b, tb = self.int_expr(f, e, d, pure)
            return '(%s, %s)' % (a, b), tb
        return '(! %s)' % self.cond_expr(f, e, d, pure), 'int'

    def wide_float(self, f, e, t, d, pure):
        """(text, FVal) of a wider floating shape, or None. An inexact result is rounded the
        same way by the runtime and the host; its FVal says so with a fraction no later
        operation accepts as exact."""
        r = self.r
        c = r.random()
        inexact = 99
        if c < 0.25:
            # A 32-bit integer to float, rounded to 24 bits (or to double, exactly).
            it = r.choice(['int', 'UI', 'L', 'UL'])
            a = self.int_expr(f, e, d, pure)[0]
            lo, hi = type_range(it)
            return '((%s)(%s)%s)' % (t, it, a), FVal(lo, hi + 1, 0 if t == 'double' else inexact)
        if c < 0.45:
            # A quotient that needs rounding, then perhaps narrowed to float.
            a, va = self.float_expr(f, e, 'double', min(d, 2), pure)
            k = r.choice([3, 5, 7, 10, -3])
            m = max(abs(va.lo), abs(va.hi)) / abs(k) + 1
            text = '(%s / %s)' % (a, self.fconst_text('double', k))
            return (('((float)%s)' % text) if t == 'float' else text), FVal(-m, m, inexact)
        if c < 0.7:
            # ?: with an integer arm and a floating one (the type of the floating one).
            k = self.cond_expr(f, e, d, pure)
            a, va = self.float_expr(f, e, t, d, pure)
            it = r.choice(['SC', 'UC', 'short', 'US'] + (['int', 'UI'] if t == 'double' else []))
            b = '(%s)%s' % (it, self.int_expr(f, e, d, pure)[0])
            lo, hi = type_range(it)
            arms = (a, b) if r.random() < 0.5 else (b, a)
            return '(%s ? %s : %s)' % (k, arms[0], arms[1]), FVal(min(va.lo, lo), max(va.hi, hi), va.frac)
        if c < 0.85:
            # Arithmetic of a floating value with a narrow integer converted implicitly.
            a, va = self.float_expr(f, e, t, d, pure)
            it = r.choice(['SC', 'UC', 'short', 'US'])
            lo, hi = type_range(it)
            b = '(%s)%s' % (it, self.int_expr(f, e, d, pure)[0])
            op = r.choice(['+', '-'])
            v = FVal(va.lo + lo, va.hi + hi, va.frac) if op == '+' else FVal(va.lo - hi, va.hi - lo, va.frac)
            if not v.exact_in(t):
                return None
            return '(%s %s %s)' % (a, op, b), v
        a, va = self.float_expr(f, e, t, d, pure)
        return '(%s, %s)' % (self.int_expr(f, e, d, pure)[0], a), va

    # ---- statements ---------------------------------------------------------------------
    def statement(self, f, depth, top):
        r = self.r
        e = Expr()
        if self.four and top:
            got = self.four_statement(f, depth)
            if got:
                return got
        if self.more and top:
            c = r.random()
            if c < 0.25:
                return self.break_loop(f, depth)
            if c < 0.4:
                k = self.cond_expr(f, e, max(depth, 2))
                then = self.statement(f, depth - 1, False)
                other = self.statement(f, depth - 1, False)
                return ['if (%s) {' % k] + ['  ' + s for s in then] + ['} else {'] + ['  ' + s for s in other] + ['}']
            if c < 0.55:
                got = self.narrow_assign(f, e, depth)
                if got:
                    return [got[0] + ';']
        if self.wide and top:
            c = r.random()
            if c < 0.2:
                return self.loop_statement(f, depth)
            if c < 0.35:
                return self.switch_statement(f, depth)
        c = r.random()
        if c < 0.4:
            text = self.int_expr(f, e, depth)[0]
            return ['put((unsigned)(%s));' % text]
        if c < 0.55:
            ft = r.choice(list(FLOAT_TYPES))
            text = self.float_expr(f, e, ft, 3)[0]
            return ['put%s(%s);' % ('f' if ft == 'float' else 'd', text)]
        if c < 0.7:
            got = self.int_assign(f, e, depth)
            if got:
                return [got[0] + ';']
            return []
        if c < 0.8:
            k = self.cond_expr(f, e, depth)
            then = self.statement(f, depth - 1, False)
            other = self.statement(f, depth - 1, False)
            return ['if (%s) {' % k] + ['  ' + s for s in then] + ['} else {'] + ['  ' + s for s in other] + ['}']
        if c < 0.85 and top and f.pointers:
            i = r.randrange(len(f.pointers))
            pname, pt, off = f.pointers[i]
            step = r.randrange(-off, 8 - off)
            if step == 0:
                return []
            f.pointers[i] = (pname, pt, off + step)
            form = r.choice(['%s += %d;' % (pname, step), '%s = %s + %d;' % (pname, pname, step)])
            if step == 1:
                form = r.choice([form, '%s++;' % pname, '++%s;' % pname])
            if step == -1:
                form = r.choice([form, '%s--;' % pname, '--%s;' % pname])
            return [form]
        if c < 0.9:
            n = r.choice(['S2', 'S4', 'S6', 'S8', 'S7', 'S12', 'S10'])
            return [r.choice(['h_%s = g_%s;' % (n, n), 'g_%s = h_%s;' % (n, n)])]
        if c < 0.95:
            return [r.choice(['ga[%d] = gs;' % r.randrange(4), 'gs = r_S();', 'put((unsigned)r_S().m_int);'])]
        ft = r.choice(list(FLOAT_TYPES))
        return ['putf(%s);' % self.float_expr(f, e, 'float', 2)[0]] if ft == 'float' else \
            ['putd(%s);' % self.float_expr(f, e, 'double', 2)[0]]

    def narrow_assign(self, f, e, d):
        """A compound assignment of a char or short object (or of any integer object, seldom)
        with an operand of another narrow type, a variable divisor kept nonzero, or a variable
        shift count; (text, type) or None."""
        r = self.r
        t = r.choice(['char', 'SC', 'UC', 'short', 'US', 'char', 'SC', 'UC', 'short', 'US'] + list(INT_TYPES))
        ob = self.pick_obj(f, e, t, write=True)
        if ob is None or ob.width:
            return None
        cast = r.choice(['char', 'SC', 'UC', 'short', 'US'])
        op = r.choice(['+=', '-=', '*=', '&=', '|=', '^=', '<<=', '>>=', '/=', '%='])
        a = self.int_expr(f, e, d, op in ('/=', '%='))[0]
        if op in ('<<=', '>>='):
            b = '((%s)%s & %d)' % (cast, a, 7 if INT_TYPES[t][0] == 8 else 15 if INT_TYPES[t][0] == 16 else 31)
        elif op in ('/=', '%='):
            if INT_TYPES[t][0] == 32 and INT_TYPES[t][1]:
                # never -1 against the most negative value
                b = '((UC)%s | 1)' % a
            else:
                b = '((%s)%s ? (%s)%s : 1)' % (cast, a, cast, a)
        else:
            b = '(%s)%s' % (cast, a)
        return ob.value('(%s %s %s)' % (ob.text, op, b)), ob.ctype

    # ---- the fourth stream ------------------------------------------------------------------
    def int_const(self, t):
        """A constant within the range of the integer type t."""
        lo, hi = type_range(t)
        v = self.r.choice([lo, hi, 0, 1, -1 if lo else 2, self.r.randrange(lo, hi + 1), self.r.randrange(-300, 300)])
        v = min(max(v, lo), hi)
        if v == -(1 << 31):
            return '(-2147483647 - 1)'
        return str(v) if v >= 0 else '(%d)' % v

    def t4_init(self):
        vals = []
        for mem, t in T4_MEMBERS:
            if mem == 'a[%d]':
                vals.append('{%s}' % ', '.join(self.int_const(t) for _ in range(3)))
            elif mem == 'in.x':
                vals.append('{%s' % self.int_const(t))
            elif mem == 'in.y':
                vals.append('%s}' % self.int_const(t))
            else:
                vals.append(self.fconst(t, FSMALL)[0] if t in FLOAT_TYPES else self.int_const(t))
        return '{%s}' % ', '.join(vals)

    def t4_prints(self, base):
        out = []
        for mem, t in T4_MEMBERS:
            for m in ([mem % k for k in range(3)] if '%d' in mem else [mem]):
                text = '%s.%s' % (base, m)
                out.append('put%s(%s);' % ({'float': 'f', 'double': 'd'}[t], text) if t in FLOAT_TYPES
                           else 'put((unsigned)%s);' % text)
        return ' '.join(out)

    def four_globals(self):
        r = self.r
        o = self.out
        # Bit-fields of every storage size, signed and unsigned, with two plain members among them.
        members = []
        for i in range(r.randrange(5, 10)):
            st, decl = r.choice(BF_STORAGE)
            bits, signed = INT_TYPES[st]
            w = r.choice([1, 2, 3, 5, 7, bits, bits - 1, r.randrange(1, bits + 1)])
            members.append(('f%d_%s%d' % (i, 's' if signed else 'u', w), st, w, signed, decl))
        self.bfields = [m[:4] for m in members]
        for name, t in (('mh', 'short'), ('mc', 'UC')):
            members.insert(r.randrange(len(members) + 1), (name, t, 0, INT_TYPES[t][1], t))

        def b4_init():
            # values within each field's range (a signed field's conversion would be the compiler's)
            vals = []
            for name, st, w, signed, decl in members:
                v = r.randrange(-(1 << (w - 1)), 1 << (w - 1)) if w and signed else r.randrange(1 << w) if w \
                    else int(self.int_const(st).strip('()'))
                vals.append(str(v) if v >= 0 else '(%d)' % v)
            return '{%s}' % ', '.join(vals)
        o.append('#ifdef HOST\n#define BFN(x, m) ((int)((UI)(x) & (m)))\n#define BFL(x, m) ((UI)(x) & (m))\n#else\n'
                 '#define BFN(x, m) (x)\n#define BFL(x, m) (x)\n#endif')
        o.append('struct B4 {')
        o.extend('  %s %s%s;' % (decl, name, ':%d' % w if w else '') for name, st, w, signed, decl in members)
        o.append('} gb = %s, gba[2] = {%s, %s}, *pb = &gba[0];' % (b4_init(), b4_init(), b4_init()))
        o.append('union U4 { UI w; int i; US h[2]; short s[2]; UC b[4]; SC c[4]; } gu = {%s}, '
                 'gua[2] = {{%s}, {%s}}, *pu = &gua[1];' % tuple(str(r.randrange(1 << 32)) + 'u' for _ in range(3)))
        o.append('struct T4 { SC c; US h; int i; UC a[3]; struct { short x; UC y; } in; L l; char z; float f;'
                 ' double d; } t4[3] = {%s}, *tp = &t4[1];' % ', '.join(self.t4_init() for _ in range(3)))
        # The floating members go back within the bounds the tracker assumes before each
        # function's fourth-stream statements.
        o.append('void reset_four(void) {')
        o.extend('  t4[%d].%s = %s;' % (k, mem, self.fconst(t, FSMALL)[0])
                 for k in range(3) for mem, t in T4_MEMBERS if t in FLOAT_TYPES)
        o.append('}')
        # Functions of five to eight arguments of mixed types; some keep a static count.
        for n in range(3):
            rt = r.choice(list(INT_TYPES))
            params = [r.choice(list(INT_TYPES) + list(FLOAT_TYPES) + ['int *', 'US *', 'SC *', 'UC *', 'short *'])
                      for _ in range(r.randrange(5, 9))]
            keeps = r.random() < 0.5
            name = 'm5_%d' % n
            self.calls.append((name, rt, params, keeps))
            o.append('%s %s(%s) {' % (rt, name, ', '.join('%s a%d' % (t, i) for i, t in enumerate(params))))
            if keeps:
                o.append('  static UI cnt = %du;' % r.randrange(1 << 32))
            o.append('  UI h = %du;' % r.randrange(1 << 32))
            for i, t in enumerate(params):
                if t.endswith('*'):
                    o.append('  h = h * 31u + (UI)a%d[0] - (UI)a%d[1];' % (i, i))
                elif t in FLOAT_TYPES:
                    o.append('  h = h * 31u + (UI)(int)(a%d * %s);' % (i, self.fconst_text(t, 4)))
                else:
                    o.append('  h = h * %du + (UI)a%d;' % (r.choice([31, 33, 257, 3]), i))
            if keeps:
                o.append('  cnt = cnt * 33u + h;')
                o.append('  return cnt ^ (h >> %d);' % r.randrange(1, 31))
            else:
                o.append('  return h ^ (h >> %d);' % r.randrange(1, 31))
            o.append('}')
        # Functions that narrow an int or unsigned result to char or short.
        for t in NARROW:
            if r.random() < 0.5:
                o.append('%s n_%s(int x) { return x * %d + %d; }' % (t, t, r.choice([3, -5, 257, 1]), r.randrange(-300, 300)))
            else:
                o.append('%s n_%s(UI x) { return (x >> %d) ^ x; }' % (t, t, r.randrange(1, 31)))

    def four_objects(self, f):
        """The objects the fourth stream adds: members of the structures and the union, by
        element, through a pointer, nested, and bit-fields."""
        r = self.r
        out = []
        bases = [('t4[%d].' % r.randrange(3), 't4'), ('tp->', 't4')] + ([('lt.', 'lt')] if f.has_lt else [])
        base, root = r.choice(bases)
        for mem, t in T4_MEMBERS:
            out.append(Obj(base + (mem % r.randrange(3) if '%d' in mem else mem), t, root))
        base, root = r.choice([('gu.', 'gu'), ('gua[%d].' % r.randrange(2), 'gua'), ('pu->', 'gua')])
        for mem, t in U4_MEMBERS:
            if '%d' in mem:
                mem %= r.randrange(2 if mem[0] in 'hs' else 4)
            out.append(Obj(base + mem, t, root))
        base, root = r.choice([('gb.', 'gb'), ('gba[%d].' % r.randrange(2), 'gba'), ('pb->', 'gba')])
        for name, st, w, signed in self.bfields:
            out.append(Obj(base + name, bf4_type(st), root, width=w, narrow=bf4_narrow(st)))
        out.append(Obj(base + 'mh', 'short', root))
        out.append(Obj(base + 'mc', 'UC', root))
        return out

    def four_locals(self, f):
        """Static locals and a structure on the frame; returns the statements that fill it."""
        r = self.r
        for i in range(r.randrange(1, 3)):
            t = r.choice(ALL_TYPES)
            f.decls.append('static %s st%d = %s;' % (t, i, self.const_for(t)))
            f.locals.append(Obj('st%d' % i, t, 'st%d' % i))
        if r.random() < 0.6:
            f.has_lt = True
            f.decls.append('struct T4 lt;')
            f.tail.append(self.t4_prints('lt'))
            return ['reset_four();', r.choice(['lt = t4[%d];' % r.randrange(3), 'lt = *tp;'])]
        return ['reset_four();']

    def four_index(self, f, e, n):
        """An index below n: a constant, or a variable (masked, or its remainder as unsigned)."""
        if self.r.random() < 0.4:
            return str(self.r.randrange(n))
        if f.loop and self.r.random() < 0.3:
            return '(%s %% %d)' % (f.loop[0], n)
        src = self.int_expr(f, e, 0, pure=True)[0]
        if n & (n - 1) == 0:
            return '(%s & %d)' % (src, n - 1)
        return '((UI)%s %% %du)' % (src, n)

    def four_array(self, f, e):
        """An array of the fourth stream's choosing: (text of its name, length)."""
        r = self.r
        return r.choice([('a_%s' % r.choice(ALL_TYPES), 8), ('ga', 4), ('t4', 3), ('gua', 2), ('gba', 2),
                         ('t4[%d].a' % r.randrange(3), 3), ('gu.h', 2), ('pu->b', 4)] +
                        ([('lt.a', 3)] if f.has_lt else []))

    def four_int(self, f, e, d, pure):
        """(text, type) of one of the fourth stream's integer shapes, or None."""
        r = self.r
        c = r.random()
        if c < 0.2:
            # A call of many arguments, converted to the parameters' types.
            name, rt, params, keeps = r.choice(self.calls)
            if keeps and (pure or name in e.read or name in e.written):
                return None
            args = []
            for t in params:
                if t.endswith('*'):
                    pt = t[:-2]
                    if 'a_' + pt in e.written:
                        return None
                    e.read.add('a_' + pt)
                    k = r.randrange(7)
                    args.append(r.choice(['&a_%s[%d]' % (pt, k), 'a_%s + %d' % (pt, k)]))
                elif t in FLOAT_TYPES:
                    a, fv = self.float_expr(f, e, t, min(d, 2), pure)
                    if fv.lo < -(1 << 20) or fv.hi > (1 << 20):
                        a = self.fconst(t, FSMALL)[0]
                    args.append(a)
                else:
                    args.append(self.int_expr(f, e, d, pure)[0])
            if keeps:
                e.written.add(name)
            return '%s(%s)' % (name, ', '.join(args)), rt
        if c < 0.32:
            t = r.choice(NARROW)
            return 'n_%s(%s)' % (t, self.int_expr(f, e, d, pure)[0]), t
        if c < 0.45:
            # The difference of two pointers into one array (or from a pointer variable).
            t = r.choice(['int', 'short', 'SC', 'UI', 'L'])
            if f.pointers and r.random() < 0.3:
                pname, pt, off = r.choice(f.pointers)
                k = r.randrange(-off, 8 - off)
                p = '(%s + %d)' % (pname, k) if k else pname
                j = self.four_index(f, e, 8)
                if r.random() < 0.5:
                    return '((%s)(%s - &a_%s[%s]))' % (t, p, pt, j), t
                return '((%s)(&a_%s[%s] - %s))' % (t, pt, j, p), t
            arr, n = self.four_array(f, e)
            i, j = self.four_index(f, e, n), self.four_index(f, e, n)
            return '((%s)(&%s[%s] - &%s[%s]))' % (t, arr, i, arr, j), t
        if c < 0.58:
            # Two pointers into one array compared.
            op = r.choice(['<', '<=', '>', '>=', '==', '!='])
            arr, n = self.four_array(f, e)
            i, j = self.four_index(f, e, n), self.four_index(f, e, n)
            a, b = '&%s[%s]' % (arr, i), r.choice(['&%s[%s]' % (arr, j), '(%s + %s)' % (arr, j)])
            return '(%s %s %s)' % (a, op, b), 'int'
        if c < 0.72:
            # A member of an element chosen by a variable index.
            k = r.random()
            if k < 0.4 and 't4' not in e.written:
                e.read.add('t4')
                mem, t = r.choice([m for m in T4_MEMBERS if m[1] in INT_TYPES])
                return 't4[%s].%s' % (self.four_index(f, e, 3), mem % r.randrange(3) if '%d' in mem else mem), t
            if k < 0.7 and 'gba' not in e.written:
                e.read.add('gba')
                name, st, w, signed = r.choice(self.bfields)
                t = bf4_type(st)
                return bf_value('gba[%s].%s' % (self.four_index(f, e, 2), name), w, bf4_narrow(st)), t
            if 'gua' not in e.written:
                e.read.add('gua')
                mem, t = r.choice(U4_MEMBERS)
                return 'gua[%s].%s' % (self.four_index(f, e, 2), mem % r.randrange(2) if '%d' in mem else mem), t
            return None
        if c < 0.9 and not pure:
            # A compound assignment of a bit-field, any operator.
            base, root = r.choice([('gb.', 'gb'), ('gba[%d].' % r.randrange(2), 'gba'), ('pb->', 'gba')])
            if root in e.read or root in e.written:
                return None
            name, st, w, signed = r.choice(self.bfields)
            e.written.add(root)
            t = bf4_type(st)
            ob = Obj(base + name, t, root, width=w, narrow=bf4_narrow(st))
            op = r.choice(['+=', '-=', '*=', '&=', '|=', '^=', '<<=', '>>=', '/=', '%=', '=', '++', '--'])
            if op in ('++', '--'):
                return ob.value('(%s%s)' % (ob.text, op) if r.random() < 0.5 else '(%s%s)' % (op, ob.text)), t
            if signed:
                op = {'>>=': '<<=', '/=': '*=', '%=': '&='}.get(op, op)
            if op in ('<<=', '>>='):
                b = str(r.randrange(32)) if r.random() < 0.5 else '(%s & 31)' % self.int_expr(f, e, d)[0]
            elif op in ('/=', '%='):
                b = str(r.choice([1, 2, 3, 5, 7, 16, 255, 256]))
            else:
                b = self.int_expr(f, e, d)[0]
            return ob.value('(%s %s %s)' % (ob.text, op, b)), t
        return None

    def four_statement(self, f, depth):
        """One of the fourth stream's statements, or None for an ordinary one."""
        r = self.r
        c = r.random()
        if c < 0.2:
            return self.four_switch(f, depth)
        if c < 0.4:
            return self.walk_statement(f, depth)
        if c < 0.5:
            k = r.randrange(3)
            return [r.choice(['t4[%d] = t4[%d];' % (k, r.randrange(3)), '*tp = t4[%d];' % k, 't4[%d] = *tp;' % k,
                              'gua[%d] = gu;' % (k & 1), 'gu = *pu;', 'gba[%d] = gb;' % (k & 1), 'gb = *pb;'] +
                             (['lt = t4[%d];' % k, 't4[%d] = lt;' % k] if f.has_lt else []))]
        return None

    def four_switch(self, f, depth):
        """A switch whose default stands among the cases, with cases falling through and labels
        sharing a body."""
        r = self.r
        n = r.randrange(2, 8)
        if r.random() < 0.5:
            base = r.choice([0, 1, -2, 50])
            values = [base + i for i in range(n)]
            sel = r.choice(['(%s & 7)', '(%s)', '((SC)%s)', '((US)%s %% 11)'])
        else:
            values = sorted(set(r.choice([-1, 0, 1, 3, 9, 127, 128, 255, 4096, -32768, 100000, r.randrange(-500, 500)])
                                for _ in range(n)))
            sel = r.choice(['(%s)', '((short)%s)', '((UC)%s)'])
        sel = sel % self.int_expr(f, Expr(), min(depth, 3))[0]
        labels = ['case %d:' % v for v in values]
        r.shuffle(labels)
        labels.insert(r.randrange(len(labels)), 'default:')
        out = ['switch %s {' % (sel if sel.startswith('(') else '(%s)' % sel)]
        for i, lab in enumerate(labels):
            out.append('  ' + lab)
            if i + 1 < len(labels) and r.random() < 0.2:
                continue        # the next label shares this body
            out.extend('    ' + x for x in self.statement(f, max(1, depth - 1), False))
            if r.random() < 0.5:
                out.append('    break;')
        return out + ['}']

    def walk_statement(self, f, depth):
        """A pointer walking part of an array up or down, reading or writing through it; its
        final distance from the start is printed."""
        r = self.r
        f.walks += 1
        t = r.choice(ALL_TYPES)
        p, arr = 'pk%d' % f.walks, 'a_%s' % t
        f.decls.append('%s *%s;' % (t, p))
        lo = r.randrange(0, 7)
        hi = r.randrange(lo + 1, 9)
        step = r.choice([1, 1, 1, 2, 3])
        if lo + step * -(-(hi - lo) // step) > 8:
            step = 1
        e = Expr()
        e.written.add(arr)
        if t in INT_TYPES:
            use = r.choice(['put((unsigned)*%s);' % p, '*%s %s= %s;' % (p, r.choice('+-^|&*'), self.int_expr(f, e, 2)[0]),
                            'put((unsigned)(%s[0] + (%s > &%s[%d])));' % (p, p, arr, r.randrange(8))])
        else:
            use = 'put%s(*%s);' % ('f' if t == 'float' else 'd', p)
        body = [use]
        if r.random() < 0.5:
            fwrites, f.fwrites = f.fwrites, 10      # no floating write inside a loop
            body.extend(self.statement(f, max(1, depth - 1), False))
            f.fwrites = fwrites
        body = ['  ' + x for x in body]
        form = r.random()
        if form < 0.4:
            out = ['for (%s = &%s[%d]; %s < %s + %d; %s += %d) {' % (p, arr, lo, p, arr, hi, p, step)] + body + ['}']
        elif form < 0.7:
            out = ['for (%s = %s + %d; %s != &%s[%d]; ) {' % (p, arr, hi, p, arr, lo), '  --%s;' % p] + body + ['}']
        elif t in INT_TYPES:
            out = ['%s = %s + %d;' % (p, arr, lo), 'while (%s <= &%s[%d])' % (p, arr, hi - 1),
                   '  put((unsigned)*%s++);' % p]
        else:
            out = ['%s = %s + %d;' % (p, arr, lo), 'do {'] + body + ['} while (++%s < &%s[%d]);' % (p, arr, hi)]
        return out + ['put((unsigned)(%s - %s));' % (p, arr)]

    def more_locals(self, f):
        """The third stream's objects: a local reached through a pointer, a local array, and a
        pointer to a member of a structure."""
        r = self.r
        for i in range(r.randrange(1, 3)):
            t = r.choice(ALL_TYPES)
            f.decls.append('%s w%d = %s;' % (t, i, self.const_for(t)))
            f.decls.append('%s *pw%d = &w%d;' % (t, i, i))
            f.locals.append(Obj('w%d' % i, t, 'w%d' % i))
            f.extra.append(('(*pw%d)' % i, t, 'w%d' % i))
            f.extra.append(('pw%d[0]' % i, t, 'w%d' % i))
        t = r.choice(list(INT_TYPES))
        f.decls.append('%s la[4] = {%s};' % (t, ', '.join(self.const_for(t) for _ in range(4))))
        f.extra.append(('la[%s]', t, 'la'))
        f.tail.append('{ int i; for (i = 0; i < 4; i++) put((unsigned)la[i]); }')
        name, t, w = r.choice([x for x in self.fields if not x[2]])
        base, root = r.choice([('gs', 'gs'), ('ga[%d]' % r.randrange(4), 'ga')] + ([('ls', 'ls')] if f.has_ls else []))
        f.decls.append('%s *pm = &%s.%s;' % (t, base, name))
        f.extra.append(('(*pm)', t, root))

    def open_loop(self, f):
        """Declares a new loop counter of a random integer type and its bounds (within 0..8),
        makes it the current loop, and keeps floating objects from being written in the body;
        returns the counter, its type, the bounds and the floating-write state to restore."""
        r = self.r
        f.loops += 1
        kt = r.choice(['int', 'UI', 'UC', 'SC', 'short', 'US', 'L', 'UL', 'char'])
        k = 'k%d' % f.loops
        f.decls.append('%s %s;' % (kt, k))
        lo = r.randrange(0, 4)
        hi = r.randrange(lo + 1, 9)
        f.loop = (k, kt)
        fwrites, f.fwrites = f.fwrites, 10
        return k, kt, lo, hi, fwrites

    def break_loop(self, f, depth):
        """A for or do loop left early by break, with continue skipping the rest of a pass,
        perhaps with a nested ?: in its test; the counter stays within 0..8."""
        r = self.r
        k, kt, lo, hi, fwrites = self.open_loop(f)
        body = []
        for i in range(r.randrange(1, 4)):
            body.extend(self.statement(f, max(1, depth - 1), False))
            if r.random() < 0.6:
                jump = r.choice(['break', 'continue'])
                body.extend(['if (%s)' % self.cond_expr(f, Expr(), 2), '  %s;' % jump])
        extra = ''
        if r.random() < 0.3:
            extra = ' && %s' % self.cond_expr(f, Expr(), 2, pure=True)
        f.loop, f.fwrites = None, fwrites
        body = ['  ' + x for x in body]
        if r.random() < 0.5:
            out = ['for (%s = %d; %s < %d%s; %s++) {' % (k, lo, k, hi, extra, k)] + body + ['}']
        else:
            out = ['%s = %d;' % (k, lo), 'do {'] + body + ['} while (++%s < %d%s);' % (k, hi, extra)]
        f.locals.append(Obj(k, kt, k))
        return out

    def loop_statement(self, f, depth):
        """A for, while or do loop whose counter (of any integer type) stays within 0..7 and
        indexes arrays in the body; the body writes no floating object, whose bounds the
        tracker could no longer vouch for."""
        r = self.r
        k, kt, lo, hi, fwrites = self.open_loop(f)
        body = []
        for i in range(r.randrange(1, 4)):
            body.extend(self.statement(f, max(1, depth - 1), False))
        f.loop, f.fwrites = None, fwrites
        body = ['  ' + x for x in body]
        form = r.random()
        if form < 0.3 and INT_TYPES[kt][1]:
            out = ['for (%s = %d; %s >= %d; %s--) {' % (k, hi - 1, k, lo, k)] + body + ['}']
        elif form < 0.55:
            step = r.choice([1, 1, 2, 3])
            inc = r.choice(['%s++', '++%s', '%s += 1']) % k if step == 1 else '%s += %d' % (k, step)
            out = ['for (%s = %d; %s < %d; %s) {' % (k, lo, k, hi, inc)] + body + ['}']
        elif form < 0.8:
            out = ['%s = %d;' % (k, lo), 'while (%s < %d) {' % (k, hi)] + body + ['  %s++;' % k, '}']
        else:
            out = ['%s = %d;' % (k, lo), 'do {'] + body + ['} while (++%s < %d);' % (k, hi)]
        # The counter's last value is printed at the end like any local's, and later
        # statements may read and write it.
        f.locals.append(Obj(k, kt, k))
        return out

    def switch_statement(self, f, depth):
        """A switch with dense (a jump table) or sparse cases, falling through now and then."""
        r = self.r
        e = Expr()
        n = r.randrange(1, 9)
        if r.random() < 0.5:
            base = r.choice([0, 0, 1, -3, 100])
            values = [base + i for i in range(n)]
            sel = r.choice(['(%s & 7)', '(%s %% 9)', '(%s)', '((UC)%s)'])
        else:
            values = sorted(set(r.choice([-1, 0, 1, 2, 7, 8, 255, 256, 1000, 65535, 65536, -300, 0x7FFFFFFF,
                                          r.randrange(-300, 300)]) for _ in range(n)))
            sel = r.choice(['(%s)', '((short)%s)', '((UI)%s)', '(%s & 0xFFFF)'])
        sel = sel % self.int_expr(f, e, min(depth, 3))[0]
        out = ['switch %s {' % (sel if sel.startswith('(') else '(%s)' % sel)]
        r.shuffle(values)
        labels = ['case %d:' % v for v in values] + (['default:'] if r.random() < 0.7 else [])
        for lab in labels:
            out.append('  ' + lab)
            out.extend('    ' + x for x in self.statement(f, max(1, depth - 1), False))
            if r.random() < 0.75:
                out.append('    break;')
        return out + ['}']

    # ---- the volatile stream ------------------------------------------------------------------
    def vol_globals(self):
        """Volatile globals of every integer type, two volatile arrays, a volatile structure of
        bit-fields filling one word, and registers at constant addresses (VREG, VREG8: the
        peripheral window of the access log; an array on the host, which has no such memory)."""
        o = self.out
        o.append('#if defined(HOST) && !defined(__arm__)\nvolatile UI vreg_host[8];\nvolatile UC vreg8_host[8];\n'
                 '#define VREG(i) vreg_host[i]\n#define VREG8(i) vreg8_host[i]\n#else\n'
                 '#define VREG(i) (*(volatile UI *)(0x%08Xu + 4u * (i)))\n'
                 '#define VREG8(i) (*(volatile UC *)(0x%08Xu + (i)))\n#endif' % (VREG_BASE, VREG_BASE + 32))
        for t in INT_TYPES:
            o.append('volatile %s vv_%s = %s;' % (t, t, self.const_for(t)))
            self.vol_objects.append(('vv_' + t, t, 0))
        for t in ('US', 'UI'):
            o.append('volatile %s va_%s[4] = {%s};' % (t, t, ', '.join(self.const_for(t) for _ in range(4))))
            self.vol_objects.append(('va_%s[%%s]' % t, t, 0))
        o.append('struct VB { unsigned a : 5; unsigned b : 11; unsigned c : 16; };')
        o.append('volatile struct VB vb = {%d, %d, %d};' % (self.r.randrange(32), self.r.randrange(2048),
                                                             self.r.randrange(65536)))
        self.vol_objects += [('vb.a', 'UI', 5), ('vb.b', 'UI', 11), ('vb.c', 'UI', 16)]
        self.vol_objects += [('VREG(%d)' % k, 'UI', 0) for k in range(8)] + [('VREG8(%d)' % k, 'UC', 0) for k in range(8)]

    def vol_prints(self):
        """Statements of main printing every volatile object's last value."""
        out = []
        for text, t, w in self.vol_objects:
            for k in (range(4) if '%s' in text else [None]):
                out.append('put((unsigned)%s);' % bf_value(text % k if k is not None else text, w))
        return out

    def vol_locals(self, f):
        """Pointers to volatile objects (a global, an array element, the bit-field structure, a
        register) and the counters of the stream's loops and waits."""
        r = self.r
        f.decls.append('int vi, vn;')
        for i in range(r.randrange(1, 4)):
            c = r.random()
            name = 'vp%d' % i
            if c < 0.4:
                t = r.choice(list(INT_TYPES))
                target = '&vv_' + t
            elif c < 0.6:
                t = r.choice(['US', 'UI'])
                target = '&va_%s[%d]' % (t, r.randrange(4))
            elif c < 0.8:
                f.decls.append('volatile struct VB *%s = &vb;' % name)
                f.vol_ptrs += [('%s->%s' % (name, m), 'UI', w) for m, w in (('a', 5), ('b', 11), ('c', 16))]
                continue
            else:
                t = 'UI'
                target = '&VREG(%d)' % r.randrange(8)
            f.decls.append('volatile %s *%s = %s;' % (t, name, target))
            f.vol_ptrs += [('(*%s)' % name, t, 0), ('%s[0]' % name, t, 0)]

    def vol_statement(self, f, depth):
        """A statement that reads or writes one volatile object: in any expression form of the
        first stream, as the target of an assignment, a compound assignment or a step (also as a
        value), stored in a loop, polled by a bounded wait, stored twice and read back, or as a
        condition. One object per statement keeps the order of its accesses defined (operands
        of one operator are unsequenced), and nothing else in the statement writes it."""
        r = self.r
        e = Expr()
        text, t, w = r.choice(self.vol_objects + f.vol_ptrs)
        if '%s' in text:
            text = text % self.var_index(f, e, 4)
        value = bf_value(text, w)
        e.vol = (value, 'UI' if w else t)
        c = r.random()
        if c < 0.3:
            return ['put((unsigned)(%s));' % self.int_expr(f, e, depth)[0]]
        if c < 0.42:
            return ['%s = %s;' % (text, self.int_expr(f, e, depth)[0])]
        if c < 0.56:
            op = r.choice(['+=', '-=', '*=', '&=', '|=', '^=', '<<=', '>>=', '/=', '%='])
            if op in ('<<=', '>>='):
                b = str(r.randrange(32)) if r.random() < 0.5 else '(%s & 31)' % self.int_expr(f, e, depth - 1)[0]
            elif op in ('/=', '%='):
                b = str(r.choice([1, 3, 7, 16, 255, 256, 65536]))
            else:
                b = self.int_expr(f, e, depth - 1)[0]
            return ['%s %s %s;' % (text, op, b)]
        if c < 0.68:
            step = r.choice(['%s++', '++%s', '%s--', '--%s']) % text
            if r.random() < 0.4:
                return [step + ';']
            # A step as a value: one load and one store, and no other access in the statement.
            e.vol = None
            rest = self.int_expr(f, e, depth - 1)[0]
            return ['put((unsigned)(%s %s %s));' % (bf_value('(%s)' % step, w), r.choice(['+', '^', '*', '-']), rest)]
        if c < 0.76:
            b = self.int_expr(f, e, depth - 1)[0]
            return ['for (vi = 0; vi < 3; vi++)', '  %s = vi * 2 + %s;' % (text, b)]
        if c < 0.84:
            k = r.choice(['0', '1', '7', '255', '0x8000u', str(r.randrange(300))])
            return ['vn = 0;', 'while (%s != %s && ++vn < 4) {' % (value, k), '}', 'put((unsigned)vn);']
        if c < 0.92:
            a = self.int_expr(f, e, depth - 1)[0]
            b = self.int_expr(f, e, depth - 1)[0]
            return ['%s = %s;' % (text, a), '%s = %s;' % (text, b), 'put((unsigned)%s);' % value]
        k = self.cond_expr(f, e, depth)
        then = self.int_expr(f, e, depth - 1)[0]
        other = self.int_expr(f, e, depth - 1)[0]
        return ['if (%s) {' % k, '  put((unsigned)(%s));' % then, '} else {', '  %s = %s;' % (text, other), '}']

    def function(self, n):
        r = self.r
        f = Func('f%d' % n)
        params = []
        for i in range(r.randrange(1, 5)):
            t = r.choice(ALL_TYPES)
            params.append((t, 'p%d' % i))
            f.locals.append(Obj('p%d' % i, t, 'p%d' % i))
        decls = []
        init = []
        for i in range(r.randrange(2, 7)):
            t = r.choice(ALL_TYPES)
            name = 'v%d' % i
            decls.append('%s %s = %s;' % (t, name, self.const_for(t)))
            f.locals.append(Obj(name, t, name))
            if r.random() < 0.35:
                init.append('g_addr = &%s;' % name)        # a frame slot, not a register
        for i in range(r.randrange(0, 3)):
            pt = r.choice(ALL_TYPES)
            off = r.randrange(8)
            decls.append('%s *q%d = &a_%s[%d];' % (pt, i, pt, off))
            f.pointers.append(('q%d' % i, pt, off))
        if r.random() < 0.4:
            decls.append('struct S ls;')
            init.append('ls = ga[%d];' % r.randrange(4))
            f.has_ls = True
        body = []
        for i in range(r.randrange(4, 10)):
            # A mark line before each statement tells which one printed a wrong line.
            self.marks += 1
            body.append('put(0xA5A50000u + %d);' % self.marks)
            body.extend(self.statement(f, r.randrange(1, 7), True))
        # A few more statements from the wide stream (their marks count from 0xA5A58000).
        self.r, saved = self.r_wide, self.r
        self.wide = True
        for i in range(self.r.randrange(2, 6)):
            self.wide_marks += 1
            body.append('put(0xA5A58000u + %d);' % self.wide_marks)
            body.extend(self.statement(f, self.r.randrange(1, 6), True))
        self.r, self.wide = saved, False
        # And, with --third, a few from the third stream (marks from 0xA5A5C000).
        if self.third:
            self.r, saved = self.r_more, self.r
            self.wide = self.more = True
            self.more_locals(f)
            for i in range(self.r.randrange(1, 5)):
                self.more_marks += 1
                body.append('put(0xA5A5C000u + %d);' % self.more_marks)
                body.extend(self.statement(f, self.r.randrange(1, 6), True))
            self.r, self.wide, self.more = saved, False, False
        # And, with --fourth, a few from the fourth stream (marks from 0xA5A5E000).
        if self.fourth:
            self.r, saved = self.r_four, self.r
            self.wide = self.four = True
            body.extend(self.four_locals(f))
            for i in range(self.r.randrange(2, 6)):
                self.four_marks += 1
                body.append('put(0xA5A5E000u + %d);' % self.four_marks)
                body.extend(self.statement(f, self.r.randrange(1, 6), True))
            self.r, self.wide, self.four = saved, False, False
        # And, with --volatile, a few from the volatile stream (marks from 0xA5A5F000).
        if self.volatile:
            self.r, saved = self.r_vol, self.r
            self.vol = True
            self.vol_locals(f)
            for i in range(self.r.randrange(3, 8)):
                self.vol_marks += 1
                body.append('put(0xA5A5F000u + %d);' % self.vol_marks)
                body.extend(self.vol_statement(f, self.r.randrange(1, 5)))
            self.r, self.vol = saved, False
        decls.extend(f.decls)
        # Every local's last value is printed: a wrong store shows even when nothing read it.
        tail = []
        for ob in f.locals:
            if ob.ctype in INT_TYPES:
                tail.append('put((unsigned)%s);' % ob.text)
            else:
                tail.append('put%s(%s);' % ('f' if ob.ctype == 'float' else 'd', ob.text))
        self.out.append('void %s(%s) {' % (f.name, ', '.join('%s %s' % p for p in params)))
        self.out.extend('  ' + s for s in decls + ['reset_floats();'] + init + body + tail + f.tail)
        self.out.append('}')
        args = []
        for t, _ in params:
            args.append(self.const_for(t))
        return '%s(%s);' % (f.name, ', '.join(args))

    def program(self):
        o = self.out
        o.append('/* gen_exprs.py seed %d */' % self.seed)
        o.append('void put(unsigned x);')
        o.append('#ifdef HOST\ntypedef int L;\ntypedef unsigned int UL;\n#define BF(x, m) ((UI)(x) & (m))\n'
                 '#else\ntypedef long L;\ntypedef unsigned long UL;\n#define BF(x, m) (x)\n#endif')
        o.append('typedef signed char SC;\ntypedef unsigned char UC;\ntypedef unsigned short US;\n'
                 'typedef unsigned int UI;')
        o.append('union FU { float f; unsigned w; };\nunion DU { double d; unsigned w[2]; };')
        o.append('void putf(float f) { union FU u; u.f = f; put(u.w); }')
        o.append('void putd(double d) { union DU x, one; int h; one.d = 1.0; h = one.w[0] != 0x3ff00000u;'
                 ' x.d = d; put(x.w[h]); put(x.w[1 - h]); }')
        self.declare_globals()
        if self.fourth:
            self.r, saved = self.r_four, self.r
            self.four_globals()
            self.r = saved
        if self.volatile:
            self.r, saved = self.r_vol, self.r
            self.vol_globals()
            self.r = saved
        calls = [self.function(n) for n in range(self.nfuncs)]
        o.append('int main(void) {')
        o.extend('  ' + c for c in calls)
        for ob in self.globals:
            if ob.ctype in INT_TYPES:
                o.append('  put((unsigned)%s);' % ob.text)
        for name, t, w in self.fields:
            if t in INT_TYPES:
                o.append('  put((unsigned)%s); put((unsigned)%s);' % (bf_value('gs.' + name, w), bf_value('ga[2].' + name, w)))
        for t in INT_TYPES:
            o.append('  { int i; for (i = 0; i < 8; i++) put((unsigned)a_%s[i]); }' % t)
        o.append('  put((unsigned)(g_S7.a[3] + g_S12.c + h_S10.a[4] + g_S6.c));')
        if self.fourth:
            for base in ('gb', 'gba[0]', 'gba[1]'):
                o.append('  ' + ' '.join('put((unsigned)%s);' % bf_value('%s.%s' % (base, name), w, bf4_narrow(st))
                                         for name, st, w, _ in self.bfields) +
                         ' put((unsigned)%s.mh); put((unsigned)%s.mc);' % (base, base))
            o.append('  put(gu.w); put(gua[0].w); put(gua[1].w);')
            o.append('  { int i; for (i = 0; i < 3; i++) { %s } }' % self.t4_prints('t4[i]'))
        if self.volatile:
            o.extend('  ' + x for x in self.vol_prints())
        o.append('  return 0;\n}')
        return '\n'.join(o) + '\n'


def sh(argv, cwd, timeout=900):
    return subprocess.run(argv, cwd=cwd, capture_output=True, text=True, timeout=timeout)


def build_runtime(bin_dir, root, work):
    kyasm = os.path.join(bin_dir, 'kyasm')
    for argv in ([kyasm, '-i', os.path.join(root, 'tools/startup'), '-o', 'startup.o',
                  os.path.join(root, 'tools/startup/startup.s')],
                 [kyasm, '-o', 'put.o', os.path.join(root, 'tools/runtime/put.s')],
                 [kyasm, '-o', 'runtime.o', os.path.join(root, 'tools/runtime/runtime.s')],
                 [kyasm, '-o', 'softfloat.o', os.path.join(root, 'tools/runtime/softfloat.s')]):
        r = sh(argv, work)
        if r.returncode != 0:
            raise SystemExit('runtime build failed: ' + r.stderr)


LINK = ('+seg .text -b 0 -r 2 -n text\n+seg .const -a text -n const\n+seg .data -b 0x20000000 -n data\n'
        '+seg .bss -a data -n bss\n../startup.o\nprog.o\n../put.o\n../runtime.o\n../softfloat.o\n'
        '+def __sbss=start(bss)\n+def __ebss=end(bss)\n')


def run_seed(seed, args, bin_dir, root, work, tag=''):
    d = os.path.join(work, 's%d%s' % (seed, tag))
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, 'prog.c'), 'w') as f:
        gen = Gen(seed, args.funcs, args.third, args.fourth, args.volatile)
        f.write(gen.program())
    # -frounding-math: gcc otherwise folds 0.0 - (double)x into -(double)x, which is -0.0
    # where C gives +0.0 for x == 0 (0.0 - (double)us with an unsigned short us holding 0).
    r = sh(['gcc', '-w', '-fwrapv', '-frounding-math', '-DHOST', '-o', 'host', 'prog.c', os.path.join(root, 'tools/runtime/host_put.c')], d)
    if r.returncode != 0:
        return 'host gcc: ' + r.stderr.strip()[:300]
    want = sh(['./host'], d).stdout
    steps = [[os.path.join(bin_dir, 'kyparse'), '-rr', '-m', '0x3030'] + args.parser_option + ['-o', 'prog.i', 'prog.c'],
             [os.path.join(bin_dir, 'kygen'), '-o', 'prog.s', 'prog.i'],
             [os.path.join(bin_dir, 'kyopt')] + args.kyopt_option + ['-o', 'opt.s', 'prog.s'],
             [os.path.join(bin_dir, 'kyasm'), '-o', 'prog.o', 'opt.s']]
    for argv in steps:
        try:
            r = sh(argv, d, timeout=900)
        except subprocess.TimeoutExpired:
            return '%s hangs' % os.path.basename(argv[0])
        if r.returncode != 0:
            return '%s: %s' % (os.path.basename(argv[0]), (r.stderr + r.stdout).strip().splitlines()[:3])
    with open(os.path.join(d, 'link.cmd'), 'w') as f:
        f.write(LINK)
    r = sh([os.path.join(bin_dir, 'kylink'), '-o', 'prog.lk', 'link.cmd'], d)
    if r.returncode != 0:
        return 'kylink: ' + r.stderr.strip()
    kyrun = os.path.join(args.testbin or os.path.join(os.path.dirname(bin_dir), 'testbin'), 'kyrun')
    try:
        # The volatile stream's registers need their window mapped.
        window = ['-w', '0x%x,0x%x' % (VREG_BASE, VREG_SIZE)] if args.volatile else []
        r = sh([kyrun, '-l', '50000000'] + window + ['prog.lk'], d, timeout=900)
    except subprocess.TimeoutExpired:
        return 'kyrun hangs'
    got = ''.join(l + '\n' for l in r.stdout.splitlines() if not l.startswith('exit'))
    if got != want and args.kyopt_option != ['-n']:
        # Tell a fault of the optimizer's rules from one of the code generator: the same code
        # with only the optimizer's required rewrites.
        plain = argparse.Namespace(**vars(args))
        plain.kyopt_option = ['-n']
        if run_seed(seed, plain, bin_dir, root, work, '-n') is None:
            return 'the optimizer\'s rules change the output (it agrees with kyopt -n)'
    if got != want:
        gl, wl = got.splitlines(), want.splitlines()
        for i, (a, b) in enumerate(zip(gl, wl)):
            if a != b:
                marks = [l for l in wl[:i] if l.startswith('a5a5')]
                n = int(marks[-1][4:], 16) if marks else 0
                where = ' in statement %d' % n if n < 0x8000 else ' in wide statement %d' % (n - 0x8000) \
                    if n < 0xC000 else ' in third-stream statement %d' % (n - 0xC000) if n < 0xE000 \
                    else ' in fourth-stream statement %d' % (n - 0xE000) if n < 0xF000 \
                    else ' in volatile-stream statement %d' % (n - 0xF000)
                return 'line %d of the output%s: %s, host %s' % (i + 1, where, a, b)
        return 'output of %d lines, host %d' % (len(gl), len(wl))
    if args.volatile and tag == '':
        # The count, order, sizes and values of the accesses to the volatile objects, against
        # arm-none-eabi-gcc -O0's build (told it is HOST for the bit-field reads and long's
        # width, as the host build is, and that char is signed, as on the host and the chain;
        # __arm__ keeps the registers at their addresses).
        watch = sorted({text.split('[')[0].split('.')[0] for text, _, _ in gen.vol_objects if not text.startswith('VREG')})
        kyrun_path = os.path.join(args.testbin or os.path.join(os.path.dirname(bin_dir), 'testbin'), 'kyrun')
        try:
            verdict, _ = access_log.compare(os.path.join(d, 'prog.c'), os.path.join(d, 'oracle'), bin_dir, args.oracle_rt,
                                            kyrun_path, [(VREG_BASE, VREG_SIZE)], watch,
                                            parser_options=args.parser_option,
                                            gcc_options=['-O0', '-DHOST', '-fsigned-char', '-fwrapv', '-frounding-math'])
        except access_log.Failure as why:
            return 'access log: %s' % why
        if verdict:
            return 'access log %s' % verdict
    if not args.keep:
        shutil.rmtree(d)
    return None


def fresh_count(var):
    """The number of fresh seeds the environment variable var asks for (0 when unset or empty)."""
    text = os.environ.get(var, '').strip() if var else ''
    if not text:
        return 0
    if not text.isdigit():
        raise SystemExit('%s must be a number of seeds, not "%s"' % (var, text))
    return int(text)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--bin')
    ap.add_argument('--testbin')
    ap.add_argument('--root')
    ap.add_argument('--work')
    ap.add_argument('--new', type=int, default=0)
    ap.add_argument('--new-env', metavar='VAR', help='add as many new seeds as VAR says')
    ap.add_argument('--fresh', type=int, default=0, help='add this many seeds derived from --fresh-key')
    ap.add_argument('--fresh-key', default='', help='the text the --fresh seeds are derived from')
    ap.add_argument('--funcs', type=int, default=4)
    ap.add_argument('--jobs', type=int, default=1, help='seeds run at the same time')
    ap.add_argument('--keep', action='store_true', help='keep the files of passing seeds too')
    ap.add_argument('--parser-option', action='append', default=[])
    ap.add_argument('--kyopt-option', action='append', default=[])
    ap.add_argument('--print', type=int, metavar='SEED')
    ap.add_argument('--third', action='store_true',
                    help='add the third stream\'s statements (a campaign\'s; the fixed list runs without)')
    ap.add_argument('--fourth', action='store_true',
                    help='add the fourth stream\'s declarations and statements (after the third\'s when both are given)')
    ap.add_argument('--volatile', action='store_true',
                    help='add the volatile stream\'s objects and statements, and check each program\'s '
                         'accesses to them against arm-none-eabi-gcc -O0\'s with the access log')
    ap.add_argument('seeds', nargs='*', type=int)
    args = ap.parse_args()
    if args.print is not None:
        sys.stdout.write(Gen(args.print, args.funcs, args.third, args.fourth, args.volatile).program())
        return 0
    bin_dir, root, work = (os.path.abspath(p) for p in (args.bin, args.root, args.work))
    if args.testbin:
        args.testbin = os.path.abspath(args.testbin)  # each seed runs in its own folder
    os.makedirs(work, exist_ok=True)
    build_runtime(bin_dir, root, work)
    args.oracle_rt = access_log.prepare(bin_dir, root, work) if args.volatile else None
    fresh = args.new + fresh_count(args.new_env)
    keyed = random.Random(args.fresh_key)
    seeds = list(args.seeds) + [keyed.randrange(1, 2**31) for _ in range(args.fresh)]
    seeds += [random.randrange(1, 2**31) for _ in range(fresh)]
    passed = failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        # Verdicts come in seed order, each as soon as it and those before it are known.
        verdicts = pool.map(lambda seed: run_seed(seed, args, bin_dir, root, work), seeds)
        for seed, why in zip(seeds, verdicts):
            if why:
                print('fail seed %d: %s' % (seed, why), flush=True)
                failed += 1
            else:
                print('pass seed %d' % seed, flush=True)
                passed += 1
    print('%d passed, %d failed' % (passed, failed))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
