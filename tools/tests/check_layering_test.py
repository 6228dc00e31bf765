#!/usr/bin/env python3
"""Plants includes in a scratch copy of the tree and static constructors in a
fixture library, and sees the layering check refuse exactly the forbidden ones.

  check_layering_test.py SOURCE_ROOT FIXTURE_LIBRARY
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE_ROOT = None
FIXTURE_LIBRARY = None
CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "check_layering.py")


def shown(include):
    """The include as written after '#include'."""
    return include if include.startswith("<") else f'"{include}"'


def run_check(*arguments):
    result = subprocess.run([sys.executable, CHECK, *arguments], capture_output=True, text=True)
    return result.returncode, result.stderr


SIBLING = ("a writer includes no other writer ({}/): what two writers share goes in writers/common/; the edges "
           "between writers are listed in tools/check_layering.py")
UPWARDS = "{}/ includes nothing of {}/, which stands above it: the order is io/fbx, components, caches, " \
          "writers/common, the writers"


class PlantedIncludeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="orvan_layering_")
        cls.root = os.path.join(cls.scratch, "tree")
        shutil.copytree(SOURCE_ROOT, cls.root, symlinks=True,
                        ignore=shutil.ignore_patterns("build", ".git", "*.o", "*.a"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch)

    def plant(self, path, include):
        """Appends the include (quoted, or as given when in angle brackets) to
        the file (made when missing) and answers its line number; the file is
        put back when the test ends."""
        full = os.path.join(self.root, path)
        if os.path.exists(full):
            with open(full) as handle:
                before = handle.read()
            self.addCleanup(self.restore, full, before)
        else:
            os.makedirs(os.path.dirname(full), exist_ok=True)
            before = ""
            self.addCleanup(os.remove, full)
        if before and not before.endswith("\n"):
            before += "\n"
        with open(full, "w") as handle:
            handle.write(before + f"#include {shown(include)}\n")
        return before.count("\n") + 1

    def plant_target(self, include):
        """An included file the tree lacks is made, so that the include is
        checked rather than taken for a generated one."""
        target = include.strip("<>")
        if "/" not in target or os.path.exists(os.path.join(self.root, target)) or os.path.exists(
                os.path.join(self.root, "include", target)):
            return
        self.plant(target, "core/alloc.h")

    @staticmethod
    def restore(full, text):
        with open(full, "w") as handle:
            handle.write(text)

    def test_the_copy_as_it_stands_passes(self):
        self.assertEqual(run_check(self.root), (0, ""))

    def test_forbidden_includes_are_refused_with_file_line_and_rule(self):
        cases = [
            ("core/alloc.cpp", "scene/manager.h", "core/ includes only core/"),
            ("core/platform/random.cpp", "testing/counting_alloc.h",
             "kit code never includes testing/: tests, helpers and tools sit above the kit"),
            ("object/value_types.h", "nodes/system_unit.h",
             "the edge object -> nodes is for sources only: a header including it makes a round trip "
             "between object and nodes headers"),
            ("animation/curves/anim_curve.h", "animation/evaluation/anim_curve_key.h",
             "the edge animation/curves -> animation/evaluation is for sources only: a header including it "
             "makes a round trip between animation/curves and animation/evaluation headers"),
            ("shading/implementation.h", "animation/evaluation/anim_stack.h",
             "no edge shading -> animation/evaluation in the table of model edges (tools/check_layering.py)"),
            ("nodes/node.cpp", "io/fbx/field_file.h",
             "the model never includes the file layer or the writers (io/fbx/); it reaches them through "
             "the registry"),
            ("scene/scene.cpp", "OrvanFbxExporter.h",
             "nothing includes interface/ or the public header: the C interface sits on top of the kit"),
            ("io/fbx/field_file.cpp", "writers/fbx7/planted.h",
             "only writers/ include writers/: the file layer and the libraries sit beneath them"),
            ("io/fbx/field_file.cpp", "writers/common/planted.h",
             "only writers/ include writers/: the file layer and the libraries sit beneath them"),
            ("writers/common/planted.cpp", "writers/fbx7/planted.h",
             "writers/common/ includes no writer: the writers stand on it"),
            ("writers/fbx7/older_versions.cpp", "writers/fbx6/planted.h", SIBLING.format("writers/fbx6")),
            # The FBX 6 writer shares with FBX 7 only through writers/common/,
            # and both nest the FBX 5 layout through the exporter's hook.
            ("writers/fbx6/planted.cpp", "writers/fbx7/writer_fbx7.h", SIBLING.format("writers/fbx7")),
            ("writers/fbx6/document_body.cpp", "writers/fbx5/writer_fbx5.h", SIBLING.format("writers/fbx5")),
            ("writers/fbx7/pose_objects.cpp", "<writers/fbx5/writer_fbx5.h>", SIBLING.format("writers/fbx5")),
            ("writers/fbx5/planted.h", "writers/fbx6/writer_fbx6.h", SIBLING.format("writers/fbx6")),
            ("writers/widgets/planted.cpp", "writers/common/scene_changes.h",
             "writers/widgets/ has no place in the layering: add it to tools/check_layering.py"),
            ("writers/collada/planted.cpp", "writers/motion/motion_output.h", SIBLING.format("writers/motion")),
            ("writers/motion/planted.cpp", "writers/builtin_writers.h",
             "only interface/ includes the binding of the writers: it stands above every writer"),
            ("io/fbx/field_file.cpp", "components/qv/qv_file.h", UPWARDS.format("io/fbx", "components")),
            ("components/qv/planted.cpp", "caches/planted.h", UPWARDS.format("components", "caches")),
            ("caches/planted.cpp", "writers/common/planted.h",
             "only writers/ include writers/: the file layer and the libraries sit beneath them"),
            ("core/alloc.cpp", "<writers/fbx7/writer_fbx7.h>", "core/ includes only core/"),
            ("scene/scene.h", "<OrvanFbxExporter.h>",
             "nothing includes interface/ or the public header: the C interface sits on top of the kit"),
            ("geometry/nurbs_curve.h", "geometry/convert/bspline_evaluator.h",
             "the edge geometry -> geometry/convert is for sources only: a header including it makes a round trip "
             "between geometry and geometry/convert headers"),
            ("geometry/convert/planted.cpp", "shading/texture.h",
             "no edge geometry/convert -> shading in the table of model edges (tools/check_layering.py)"),
            ("widgets/widget.cpp", "core/alloc.h",
             "widgets/ has no place in the layering: add it to tools/check_layering.py"),
        ]
        # All at once: one run of the check must name each, and nothing else.
        expected = []
        for source, include, rule in cases:
            self.plant_target(include)
            line = self.plant(source, include)
            expected.append(f"{source}:{line}: includes {shown(include)}: {rule}")
        code, errors = run_check(self.root)
        self.assertEqual(code, 1)
        lines = errors.splitlines()
        for fault in expected:
            self.assertIn(fault, lines)
        self.assertEqual(len(lines), len(expected) + 1, errors)
        self.assertRegex(lines[-1], f"^layering: {len(expected)} of [0-9]+ includes break the layering$")

    def test_includes_along_the_layering_pass(self):
        cases = [
            ("object/value_types.cpp", "nodes/system_unit.h"),  # a sources-only edge, from a source
            ("nodes/line.h", "geometry/geometry.h"),  # a header edge
            ("shading/planted.h", "geometry/geometry.h"),  # procedural geometry is a geometry
            ("io/planted.cpp", "geometry/geometry.h"),  # the export framework sees the whole model
            ("writers/fbx7/planted.cpp", "io/fbx/field_file.h"),
            ("writers/collada/planted.cpp", "writers/common/channel_conversion.h"),
            ("core/tests/planted_test.cpp", "scene/manager.h"),  # tests include what they test
            ("testing/planted.h", "nodes/node.h"),
            ("interface/planted.cpp", "writers/fbx7/planted.cpp"),
            ("writers/planted.cpp", "writers/collada/collada_writer.h"),  # the binding sees every writer
            ("writers/planted.cpp", "writers/fbx5/writer_fbx5.h"),
            ("writers/fbx5/planted.cpp", "writers/common/older_layout.h"),
            ("writers/motion/planted.cpp", "writers/common/scene_changes.h"),
            ("writers/common/planted.cpp", "components/qv/qv_file.h"),  # an upper unit downwards
            ("caches/planted.cpp", "io/fbx/field_file.h"),
            ("geometry/planted.cpp", "geometry/convert/bspline_evaluator.h"),
            ("geometry/convert/planted.h", "geometry/mesh.h"),
            ("io/planted.cpp", "geometry/convert/geometry_converter.h"),
            ("core/planted.cpp", "<vector>"),  # a system header is not the tree's
            ("core/planted.cpp", "<core/fbx_string.h>"),  # the tree's own, in angle brackets
        ]
        for source, include in cases:
            self.plant_target(include)
            self.plant(source, include)
        self.assertEqual(run_check(self.root), (0, ""))


class StaticConstructorTest(unittest.TestCase):
    def test_the_fixture_constructor_is_refused_and_constant_globals_pass(self):
        code, errors = run_check("--static-init", FIXTURE_LIBRARY)
        self.assertEqual(code, 1)
        lines = errors.splitlines()
        self.assertEqual(len(lines), 1, errors)
        self.assertRegex(lines[0], r"\(static_constructor\.cpp\.o\): section \.init_array: a static constructor")

    def test_a_missing_library_is_an_error(self):
        code, errors = run_check("--static-init", os.path.join(tempfile.gettempdir(), "orvan_no_such.a"))
        self.assertEqual(code, 1)
        self.assertIn("static-init: cannot read", errors)


if __name__ == "__main__":
    SOURCE_ROOT, FIXTURE_LIBRARY = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
