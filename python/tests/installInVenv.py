"""Installs shapebasis as a user would and uses it: a venv on Debian's
python3 with the system's packages, the README's pip line in a copy of the
source tree (as a fresh clone has it, no build folder), then a tiny
reconstruction in a process started in another folder.

usage: installInVenv.py SOURCE_DIR WORK_DIR"""
import os
import shutil
import subprocess
import sys

source, work = sys.argv[1], sys.argv[2]
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
tree = os.path.join(work, 'source')


def left_out(folder, names):
    # The clone's own files only: no repository, no build folders at the
    # root, nothing a Python run or an earlier install left behind.
    root = os.path.samefile(folder, source)
    return [n for n in names if n in ('.git', '__pycache__') or n.endswith('.egg-info')
            or (root and n.startswith('build'))]


shutil.copytree(source, tree, ignore=left_out)
venv = os.path.join(work, 'venv')
subprocess.check_call(['/usr/bin/python3', '-m', 'venv', '--system-site-packages', venv])
python = os.path.join(venv, 'bin', 'python')
environment = dict(os.environ)
environment.pop('PYTHONPATH', None)
environment.setdefault('CMAKE_BUILD_PARALLEL_LEVEL', '3')
subprocess.check_call([python, '-m', 'pip', 'install', '--no-build-isolation', '--no-index', '.'],
                      cwd=tree, env=environment)
elsewhere = os.path.join(work, 'elsewhere')
os.makedirs(elsewhere)
check = r'''
import numpy as np
import shapebasis
assert 'site-packages' in shapebasis.__file__, shapebasis.__file__
rng = np.random.default_rng(3)
S = rng.standard_normal((4, 8, 3))
W = S[:, :, :2] + rng.standard_normal((4, 1, 2))
shapes, info = shapebasis.reconstruct_shape(W, 0, display='off', max_iterations=50)
assert shapes.shape == (4, 8, 3) and info['quaternions'].shape == (4, 4)
print('installed shapebasis reconstructs from', shapebasis.__file__)
'''
subprocess.check_call([python, '-c', check], cwd=elsewhere, env=environment)
