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
# Test outputs (%t) go below the build directory, never into the source tree.
config.test_exec_root = os.path.join(build_dir, 'lit-out')
llvm_bin = '/usr/lib/llvm-14/bin'

path = os.pathsep.join([bin_dir, os.path.join(root, 'tools'), llvm_bin, os.environ.get('PATH', '')])
config.environment['PATH'] = path
for var in ('HOME', 'TMPDIR', 'ASAN_OPTIONS', 'UBSAN_OPTIONS'):
    if var in os.environ:
        config.environment[var] = os.environ[var]
# Tests must not pick up a user's library or include paths.
config.environment.pop('KYLIB', None)

config.substitutions.append(('%bin', bin_dir))
config.substitutions.append(('%build', build_dir))
config.substitutions.append(('%root', root))
config.substitutions.append(('%python', 'python3'))

def have(tool):
    return shutil.which(tool, path=path) is not None

for tool, feature in [('arm-none-eabi-as', 'arm-binutils'), ('arm-none-eabi-gcc', 'arm-gcc'),
                      ('qemu-system-arm', 'qemu'),
                      ('llvm-mc-14', 'llvm-mc'), ('kyrun', 'kyrun'), ('gcc', 'host-gcc')]:
    if have(tool):
        config.available_features.add(feature)

# The debugger tests need a gdb session on qemu's board to start at all, not just both programs
# on the PATH; where it cannot start, they are skipped with the reason, not failed.
def debugger_session_works():
    import subprocess
    probe = os.path.join(root, 'scripts', 'check-debugger')
    try:
        run = subprocess.run([probe], env=config.environment, stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=180)
    except (OSError, subprocess.TimeoutExpired) as error:
        lit_config.warning('debugger session: probe did not finish: %s' % error)
        return False
    if run.returncode != 0:
        lit_config.warning(run.stdout.decode(errors='replace').rstrip())
    return run.returncode == 0

if have('gdb-multiarch') and have('qemu-system-arm') and debugger_session_works():
    config.available_features.add('gdb')
if os.path.exists('/usr/include/unicorn/unicorn.h'):
    config.available_features.add('unicorn')
# csmith with its headers, for the differential tests of the C chain.
if have('csmith') and os.path.exists('/usr/include/csmith/safe_math.h'):
    config.available_features.add('csmith')
