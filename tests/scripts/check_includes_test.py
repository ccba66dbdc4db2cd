#!/usr/bin/env python3
"""scripts/check-includes finds private helpers of one name in two files of a
unity batch, which the compiler binds to each other's calls without a word."""
import importlib.machinery
import importlib.util
import os
import shutil
import subprocess
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
loader = importlib.machinery.SourceFileLoader("check_includes", os.path.join(ROOT, "scripts", "check-includes"))
spec = importlib.util.spec_from_loader("check_includes", loader)
check = importlib.util.module_from_spec(spec)
loader.exec_module(check)

ROUNDING = """namespace {
int lcPick(int v)
{
    return v;
}
}  // namespace

int roundedUnits(int v) { return lcPick(v); }
"""
SCALING = """namespace {
double lcPick(double v)
{
    return v * 2;
}
}  // namespace

double doubledUnits() { return lcPick(1); }
double doubledHalf() { return lcPick(0.5); }
"""


class PrivateClashes(unittest.TestCase):
    def batch(self, *bodies):
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        paths = []
        for i, body in enumerate(bodies):
            path = os.path.join(folder, "f%d.cpp" % i)
            with open(path, "w", encoding="utf-8") as f:
                f.write(body)
            paths.append(path)
        return folder, paths

    def test_two_files_helpers_of_one_name_build_silently_and_are_reported(self):
        folder, paths = self.batch(ROUNDING, SCALING)
        compiler = shutil.which("c++") or shutil.which("g++")
        if compiler:
            unity = os.path.join(folder, "unity.cxx")
            with open(unity, "w", encoding="utf-8") as f:
                f.write("".join('#include "%s"\n' % p for p in paths))
                f.write("int main() { return doubledUnits() == 2.0 ? 0 : 3; }\n")
            program = os.path.join(folder, "unity")
            built = subprocess.run([compiler, "-std=c++20", "-Wall", "-Wextra", "-Werror", unity, "-o", program],
                                   capture_output=True, text=True)
            self.assertEqual(built.returncode, 0, built.stderr)
            # No warning, and the scaling file's call took the rounding file's helper.
            self.assertEqual(subprocess.run([program]).returncode, 3)
        self.assertEqual(check.private_clashes(paths), [("lcPick", paths)])

    def test_what_counts_as_private(self):
        cases = [
            # (first file, second file, names reported)
            ("static int lcPick(int v) { return v; }\n",
             "namespace {\ndouble lcPick(double v) { return v; }\n}\n", ["lcPick"]),
            ("namespace lc {\nnamespace {\nconst QString kCaption = QStringLiteral(\"{\");\n}\n}\n",
             "namespace {\nchar kOpen = '{';\nint kCaption(int) { return 0; }\n}\n", ["kCaption"]),
            # One file's overloads are its own business.
            ("namespace {\nint lcPick(int v) { return v; }\ndouble lcPick(double v) { return v; }\n}\n",
             "namespace {\nint roundUp(int v) { return v; }\n}\n", []),
            # Names a file makes public, or keeps inside a class or a function, are not private helpers.
            ("namespace lc {\nint lcPick(int v) { return v; }\n}\n",
             "namespace lc {\nint lcPick(int v);\nstruct Row\n{\n    static int lcPick(double);\n};\n"
             "void f()\n{\n    static int lcPick = 0;\n}\n}\n", []),
            # A name after the anonymous namespace's end is no longer in it.
            ("namespace {\nvoid load()\n{\n    if (true) {\n    }\n}\n}  // namespace\nvoid lcPick();\n",
             "namespace {\nint lcPick(int v) { return v; }\n}\n", []),
        ]
        for first, second, names in cases:
            with self.subTest(first=first, second=second):
                _, paths = self.batch(first, second)
                self.assertEqual([name for name, _ in check.private_clashes(paths)], names)


if __name__ == "__main__":
    unittest.main()
