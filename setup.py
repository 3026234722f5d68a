"""Builds the Python package shapebasis: CMake builds the project's
reconstruction core and the binding (HOST_BUILDS=python: no Octave, MATLAB or
GoogleTest), with the project's own compiler flags, and the extension is
copied into the package."""
import os
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = os.path.dirname(os.path.abspath(__file__))


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = os.path.join(os.path.abspath(self.build_temp), 'cmake')
        os.makedirs(build, exist_ok=True)
        subprocess.check_call([
            'cmake', '-S', ROOT, '-B', build, '-DCMAKE_BUILD_TYPE=Release', '-DHOST_BUILDS=python',
            '-DPython3_EXECUTABLE=' + sys.executable])
        jobs = os.environ.get('CMAKE_BUILD_PARALLEL_LEVEL', '3')
        subprocess.check_call(['cmake', '--build', build, '--target', 'shapebasisCore', '-j', jobs])
        built = os.path.join(build, 'python', 'shapebasis', os.path.basename(self.get_ext_filename(ext.name)))
        target = self.get_ext_fullpath(ext.name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        self.copy_file(built, target)


setup(
    packages=['shapebasis'],
    package_dir={'': 'python'},
    ext_modules=[Extension('shapebasis._core', sources=[])],
    cmdclass={'build_ext': CMakeBuild},
)
