#!/usr/bin/env python3
"""Writes C programs whose expressions are as tall as kyparse takes them (240 levels: a chain of
operators is as tall as it is long) and, with 241, one level taller.

usage: long_expressions.py DIR   (writes DIR/tall.c and DIR/too_tall.c)
"""
import os
import sys

HEIGHT = 240


def spread(items, separator, per_line=40):
    return (separator + '\n').join(separator.join(items[i:i + per_line])
                                   for i in range(0, len(items), per_line))


def tall(n):
    return '''void put(unsigned x);
struct node { struct node *n; int v; };
struct node ring = { &ring, 7 };
struct node *p = &ring;
int a = 3, b = 5;
unsigned u = 1000;
int h(int x, int y) { return x - y; }
int sum(void) { return %(sum)s; }
int compare(void) { return %(compare)s; }
int below(void) { return %(below)s; }
int member(void) { return p%(member)s->v; }
int calls(void) { return %(calls)s; }
int mixed(void) { return %(mixed)s; }
int main(void) {
  put(sum()); put(compare()); put(below()); put(member()); put(calls()); put(mixed());
  return 0;
}
''' % {
        'sum': spread(['a'] * n, '+'),
        'compare': spread(['a'] * n, '=='),
        'below': spread(['u'] * n, '<'),
        'member': spread(['->n'] * ((n - 2) // 2), ''),
        'calls': 'h(a,\n' * ((n - 1) // 3) + 'b' + ')' * ((n - 1) // 3),
        'mixed': spread(['a*b'] * ((n - 1) // 2), '-'),
    }


work = sys.argv[1]
with open(os.path.join(work, 'tall.c'), 'w') as f:
    f.write(tall(HEIGHT))
with open(os.path.join(work, 'too_tall.c'), 'w') as f:
    f.write('int a; int f(void) { return %s; }\n' % spread(['a'] * (HEIGHT + 1), '+'))
