"""Prints the shape of the DWARF a debugger sees for a few declarations, one fact a line, so two
compilers' outputs can be compared: structure sizes, member offsets, bit-field positions, array bounds, and whether
a variable is a pointer to a function.

Usage: dwarf_shape.py FILE   (an ELF or object; reads llvm-dwarfdump-14 --debug-info)
"""
import re
import subprocess
import sys


def main():
    dump = subprocess.run(['llvm-dwarfdump-14', '--debug-info', sys.argv[1]], check=True,
                          stdout=subprocess.PIPE, text=True).stdout
    dies = []
    for line in dump.splitlines():
        m = re.match(r'0x([0-9a-f]+):(\s+)(DW_TAG_\w+)', line)
        if m:
            dies.append({'offset': int(m.group(1), 16), 'depth': len(m.group(2)), 'tag': m.group(3)})
            continue
        m = re.match(r'\s+(DW_AT_\w+)\s+\((.*)\)', line)
        if m and dies:
            dies[-1][m.group(1)] = m.group(2)
    by_offset = {d['offset']: d for d in dies}

    def number(text):
        m = re.search(r'(0x[0-9a-f]+|\d+)\s*$', text)
        return int(m.group(1), 0) if m else None

    def target(die):
        m = re.match(r'0x([0-9a-f]+)', die.get('DW_AT_type', ''))
        return by_offset.get(int(m.group(1), 16)) if m else None

    facts = []
    for d in dies:
        name = d.get('DW_AT_name', '').strip('"')
        if d['tag'] == 'DW_TAG_structure_type':
            facts.append('struct %s size %d' % (name, number(d.get('DW_AT_byte_size', '0'))))
        elif d['tag'] == 'DW_TAG_member':
            # The member belongs to the structure it is nested in, whatever else is nested there.
            parent = by_offset_parent(dies, d)
            owner = parent.get('DW_AT_name', '').strip('"') if parent else ''
            loc = number(d.get('DW_AT_data_member_location', '0'))
            fact = 'member %s.%s offset %d' % (owner, name, loc)
            if 'DW_AT_bit_size' in d:
                fact += ' bits %d at %d' % (number(d['DW_AT_bit_size']), number(d['DW_AT_bit_offset']))
            facts.append(fact)
        elif d['tag'] == 'DW_TAG_variable' and name:
            t = target(d)
            shape = []
            while t is not None:
                if t['tag'] == 'DW_TAG_pointer_type':
                    shape.append('pointer')
                elif t['tag'] == 'DW_TAG_subroutine_type':
                    shape.append('function')
                elif t['tag'] == 'DW_TAG_array_type':
                    bounds = [number(x.get('DW_AT_upper_bound', '0')) for x in dies
                              if x['tag'] == 'DW_TAG_subrange_type' and
                              by_offset_parent(dies, x) is t]
                    dims = ''.join('[%d]' % (b + 1) for b in bounds)
                    # An array of arrays and one array with two bounds are the same C type.
                    if shape and shape[-1].startswith('array'):
                        shape[-1] += dims
                    else:
                        shape.append('array' + dims)
                elif t['tag'] == 'DW_TAG_structure_type':
                    shape.append('struct ' + t.get('DW_AT_name', '').strip('"'))
                    break
                t = target(t)
            facts.append('variable %s %s' % (name, ' '.join(shape) or 'base'))
    for f in sorted(set(facts)):
        print(f)


def by_offset_parent(dies, die):
    i = dies.index(die)
    for j in range(i - 1, -1, -1):
        if dies[j]['depth'] < die['depth']:
            return dies[j]
    return None


if __name__ == '__main__':
    main()
