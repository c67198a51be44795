# lit configuration for every suite under tests/: each suite folder holds *.test files run
# through the real programs; fixtures live in Inputs/ folders, which are not tests.
import os
import shutil
import lit.formats

config.name = 'kytools'
config.test_format = lit.formats.ShTest(execute_external=True)
config.suffixes = ['.test']
config.excludes = ['Inputs', 'CMakeLists.txt']
config.test_source_root = os.path.dirname(__file__)

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
bin_dir = os.path.abspath(os.environ.get('KY_BIN_DIR', os.path.join(root, 'build', 'bin')))
build_dir = os.path.abspath(os.environ.get('KY_BUILD_DIR', os.path.dirname(bin_dir)))
# Test outputs (%t) go below the build directory, never into the source tree. ctest runs one lit
# per suite folder (or per shard of one) at the same time, each naming its entry in KY_LIT_SUITE:
# each gets an output root of its own, since lit rewrites a file of test times in that root at its
# end, and another lit reading it half written stopped with a Python error.
config.test_exec_root = os.path.join(build_dir, 'lit-out', os.environ.get('KY_LIT_SUITE', ''))
llvm_bin = '/usr/lib/llvm-14/bin'

test_bin_dir = os.path.join(build_dir, 'testbin')  # fixtures and stand-ins, not the user's programs
path = os.pathsep.join([bin_dir, test_bin_dir, os.path.join(root, 'tools'), llvm_bin, os.environ.get('PATH', '')])
config.environment['PATH'] = path
# KY_FRESH_SEEDS: how many fresh random seeds the differential suites add (none when unset).
for var in ('HOME', 'TMPDIR', 'ASAN_OPTIONS', 'UBSAN_OPTIONS', 'KY_FRESH_SEEDS'):
    if var in os.environ:
        config.environment[var] = os.environ[var]
# Tests must not pick up a user's library or include paths.
config.environment.pop('KYLIB', None)

config.substitutions.append(('%testbin', test_bin_dir))
config.substitutions.append(('%bin', bin_dir))
config.substitutions.append(('%build', build_dir))
config.substitutions.append(('%root', root))
config.substitutions.append(('%python', 'python3'))

# The differential suites add a few seeds derived from the commit under test: new ones with every
# change, the same ones on every run of one commit, so a red run is the commit's, never chance.
# Outside a git checkout the key is fixed, and so are those seeds.
def commit_key():
    import subprocess
    try:
        run = subprocess.run(['git', '-C', root, 'rev-parse', 'HEAD'], stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, timeout=900)
    except (OSError, subprocess.TimeoutExpired):
        return 'no-commit'
    key = run.stdout.decode(errors='replace').strip()
    return key if run.returncode == 0 and key else 'no-commit'

config.substitutions.append(('%freshkey', commit_key()))

def have(tool):
    return shutil.which(tool, path=path) is not None

# With CI set, a test that cannot run its oracle must not pass by being skipped: a missing tool
# ends the run, naming it. Elsewhere such tests are reported UNSUPPORTED.
ci = os.environ.get('CI', '').strip().lower() not in ('', '0', 'false', 'no')
missing = []

def feature(name, present, what):
    if present:
        config.available_features.add(name)
    else:
        missing.append('%s (%s)' % (what, name))

for tool, name in [('arm-none-eabi-as', 'arm-binutils'), ('arm-none-eabi-gcc', 'arm-gcc'),
                   ('qemu-system-arm', 'qemu'), ('llvm-mc-14', 'llvm-mc'), ('kyrun', 'kyrun'),
                   ('gcc', 'host-gcc')]:
    feature(name, have(tool), tool)
feature('unicorn', os.path.exists('/usr/include/unicorn/unicorn.h'), 'unicorn headers')

# The debugger tests need a gdb session on qemu's board to start at all, not just both programs
# on the PATH. scripts/test probes once for the whole run and passes the answer on in
# KY_DEBUGGER_SESSION; a lit started by hand probes for itself.
def debugger_session_works():
    import subprocess
    answer = os.environ.get('KY_DEBUGGER_SESSION')
    if answer in ('works', 'fails'):
        return answer == 'works'
    probe = os.path.join(root, 'scripts', 'check-debugger')
    try:
        run = subprocess.run([probe], env=config.environment, stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=900)
    except (OSError, subprocess.TimeoutExpired) as error:
        lit_config.warning('debugger session: probe did not finish: %s' % error)
        return False
    if run.returncode != 0:
        lit_config.warning(run.stdout.decode(errors='replace').rstrip())
    return run.returncode == 0

feature('gdb', have('gdb-multiarch') and have('qemu-system-arm') and debugger_session_works(),
        'a gdb-multiarch session on qemu-system-arm')
# csmith with its headers, for the differential tests of the C chain.
feature('csmith', have('csmith') and os.path.exists('/usr/include/csmith/safe_math.h'), 'csmith and its headers')

if missing and ci:
    lit_config.fatal('CI is set and the oracle tests cannot run here; missing: ' + ', '.join(missing))
