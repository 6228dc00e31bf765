#!/usr/bin/env python3
"""The kit's layering, written down once and checked.

  check_layering.py [ROOT]            checks every '#include "..."' of the tree
  check_layering.py --static-init LIB...
                                      checks that no object of the static
                                      libraries registers a static constructor

Both print one line per fault and exit 1 when there is any, 0 otherwise.

The folders stand in this order: core/; the model (object/, scene/,
animation/curves/, animation/evaluation/, nodes/, geometry/, shading/, io/);
the file layer and the writers (io/fbx/, components/, caches/, writers/);
interface/ with include/. A folder includes its own layer and the layers
beneath it; inside the model only along the edges of MODEL_EDGES. Tests,
testing/, bench/, examples/ and tools/ may include whatever they exercise, and
nothing of the kit includes them.
"""

import os
import re
import subprocess
import sys

# The model's units: a top folder each, but animation/ counts as its two
# subfolders, whose classes stand on opposite sides of the key handles.
MODEL_UNITS = ("object", "scene", "animation/curves", "animation/evaluation", "nodes", "geometry",
               "shading", "io")
# The file layer and the writers: they include the model, never the reverse.
UPPER_UNITS = ("io/fbx", "components", "caches", "writers")
# What writers share: beneath every writer, above the rest of the upper layer.
WRITERS_COMMON = "writers/common"
# Folders whose files may include anything: they test, measure or show the kit.
FREE_FOLDERS = ("testing", "bench", "examples", "tools")

HEADERS = "headers"  # a header of the first unit may include the second
SOURCES = "sources"  # only its .cpp files may: the edge would close a round trip between headers

STATUS = "FbxStatus (io/status.h) is the status every subsystem above the foundation reports through"

# (from, to): (scope, reason). A unit includes itself and core/ without an
# entry; every other include between model units needs one here.
MODEL_EDGES = {
    ("object", "scene"): (SOURCES, "an object reaches its manager, class registry, documents and scene; "
                                   "data types are kept in the manager's registry"),
    ("object", "animation/curves"): (SOURCES, "a property hands out the curves of its curve node"),
    ("object", "animation/evaluation"): (SOURCES, "a property's animated value comes from the scene's evaluator "
                                                  "and the curve nodes of its animation layers"),
    ("object", "nodes"): (SOURCES, "a distance's unit is a system unit, kept as its two fields so that no "
                                   "object header needs nodes/; cloning a scene re-roots its node tree"),
    ("object", "shading"): (SOURCES, "an object holds its shading implementations"),
    ("object", "io"): (HEADERS, STATUS),

    ("scene", "object"): (HEADERS, "the manager, documents and the scene hold objects, properties, "
                                   "data types and class ids"),
    ("scene", "animation/curves"): (SOURCES, "the manager starts and stops the curve engine; the registry binds "
                                             "the curve classes"),
    ("scene", "animation/evaluation"): (SOURCES, "the scene owns its evaluator and animation stacks; documents "
                                                 "list their stacks and layers"),
    ("scene", "nodes"): (SOURCES, "the scene holds its root node, global settings and producer cameras"),
    ("scene", "geometry"): (SOURCES, "the scene's passes over meshes and NURBS, its character poses and the "
                                     "geometry converter"),
    ("scene", "shading"): (SOURCES, "the scene lists its materials and textures"),
    ("scene", "io"): (HEADERS, STATUS + "; the IO base keeps one"),

    ("animation/curves", "object"): (HEADERS, "animation curves are objects with properties"),
    ("animation/curves", "scene"): (SOURCES, "curve classes are registered and created in the manager"),
    ("animation/curves", "animation/evaluation"): (SOURCES, "a curve takes and gives the evaluation layer's key "
                                                            "handles (forward-declared in anim_curve.h) and "
                                                            "finds its curve nodes"),
    ("animation/curves", "nodes"): (SOURCES, "curve-node evaluation turns Euler angles in a node's rotation order"),
    ("animation/curves", "io"): (HEADERS, STATUS),

    ("animation/evaluation", "object"): (HEADERS, "curve nodes, stacks and layers are objects; properties hold "
                                                  "curve nodes"),
    ("animation/evaluation", "scene"): (HEADERS, "stacks and layers are collections; the scene's evaluator"),
    ("animation/evaluation", "animation/curves"): (HEADERS, "key handles wrap the curve engine's keys; curve "
                                                            "nodes hold curves; filters edit them"),
    ("animation/evaluation", "nodes"): (HEADERS, "the evaluator computes node transforms; filters convert "
                                                 "node transform curves"),
    ("animation/evaluation", "io"): (HEADERS, STATUS),

    ("nodes", "object"): (HEADERS, "nodes and node attributes are objects with properties"),
    ("nodes", "scene"): (SOURCES, "nodes live in a scene: its root, global settings and evaluator"),
    ("nodes", "animation/curves"): (SOURCES, "unit and axis conversion rescale and turn animation curves"),
    ("nodes", "animation/evaluation"): (SOURCES, "a node's evaluated transforms come from the scene's evaluator; "
                                                 "pivots and limits reach the curve nodes of its properties"),
    ("nodes", "geometry"): (HEADERS, "the line and the subdivision surface are geometries; a node's geometry "
                                     "and bounding box"),
    ("nodes", "shading"): (SOURCES, "a node counts its materials; a light's shadow texture and a camera's "
                              "foreground texture are textures"),
    ("nodes", "io"): (HEADERS, STATUS),

    ("geometry", "object"): (HEADERS, "geometries, deformers, poses, constraints and characters are objects"),
    ("geometry", "scene"): (HEADERS, "they are made in the manager and the scene; a character pose holds a scene"),
    ("geometry", "animation/curves"): (HEADERS, "shapes, constraints and characters animate through curves"),
    ("geometry", "animation/evaluation"): (HEADERS, "deformers and constraints evaluate through the scene's "
                                                    "evaluator and the curve nodes of their properties"),
    ("geometry", "nodes"): (HEADERS, "geometries are node attributes; poses, constraints and characters link "
                                     "nodes"),
    ("geometry", "shading"): (SOURCES, "layer elements of materials and textures refer to shading objects, "
                                       "declared only in geometry headers"),
    ("geometry", "io"): (HEADERS, STATUS),

    ("shading", "object"): (HEADERS, "textures, materials, video and implementations are objects; binding "
                                     "tables hold the object model's entries"),
    ("shading", "scene"): (HEADERS, "shading objects are made in the manager and the scene"),
    ("shading", "nodes"): (HEADERS, "the material converter walks the node tree"),
    ("shading", "geometry"): (HEADERS, "the material converter moves layers of geometry; procedural geometry"),
    ("shading", "io"): (HEADERS, STATUS),
}
# The export framework walks the whole model: the exporter, the writer base,
# the IO settings, the renaming and the processors.
for _unit in MODEL_UNITS:
    if _unit != "io":
        MODEL_EDGES[("io", _unit)] = (HEADERS, "the export framework walks the whole model")

HEADER_SUFFIXES = (".h", ".hpp", ".inc")
SOURCE_SUFFIXES = (".cpp", ".cc", ".c")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SKIPPED_FOLDERS = {"build", ".git", "cmake", "scripts"}


def place(path):
    """(layer, unit) of a path relative to the root; layer None when the path
    may include anything (tests and the helper folders)."""
    parts = path.split("/")
    if "tests" in parts[:-1] or parts[0] in FREE_FOLDERS:
        return None, parts[0]
    if parts[0] == "core":
        return "core", "core"
    if parts[0] in ("interface", "include"):
        return "interface", "interface"
    if parts[:2] == ["io", "fbx"]:
        return "upper", "io/fbx"
    if "/".join(parts[:2]) == WRITERS_COMMON and len(parts) > 2:
        return "upper", WRITERS_COMMON
    if parts[0] == "animation":
        unit = "/".join(parts[:2]) if len(parts) > 2 else "animation"
        return ("model" if unit in MODEL_UNITS else "unknown"), unit
    if parts[0] in MODEL_UNITS:
        return "model", parts[0]
    if parts[0] in UPPER_UNITS:
        return "upper", parts[0]
    return "unknown", parts[0]


def resolve(root, including, target):
    """The included file relative to the root, or None when it is not in the
    tree (a generated file)."""
    candidates = (target, os.path.join(os.path.dirname(including), target), os.path.join("include", target))
    for candidate in candidates:
        candidate = os.path.normpath(candidate)
        if not candidate.startswith("..") and os.path.isfile(os.path.join(root, candidate)):
            return candidate.replace(os.sep, "/")
    return None


def rule_broken(source, target):
    """The rule the include breaks, or None."""
    layer, unit = place(source)
    target_layer, target_unit = place(target)
    if layer is None or unit == target_unit:
        return None
    if layer == "unknown":
        return f"{unit}/ has no place in the layering: add it to tools/check_layering.py"
    if target_layer is None:
        return f"kit code never includes {target_unit}/: tests, helpers and tools sit above the kit"
    if target_layer == "interface":
        return "nothing includes interface/ or the public header: the C interface sits on top of the kit"
    if layer == "core":
        return "core/ includes only core/"
    if target_layer == "unknown":
        return f"{target_unit}/ has no place in the layering: add it to tools/check_layering.py"
    if target_layer == "core":
        return None
    if layer == "model":
        if target_layer == "upper":
            return (f"the model never includes the file layer or the writers ({target_unit}/); "
                    "it reaches them through the registry")
        edge = MODEL_EDGES.get((unit, target_unit))
        if edge is None:
            return f"no edge {unit} -> {target_unit} in the table of model edges (tools/check_layering.py)"
        scope, _ = edge
        if scope == SOURCES and not source.endswith(SOURCE_SUFFIXES):
            return (f"the edge {unit} -> {target_unit} is for sources only: a header including it makes a "
                    f"round trip between {unit} and {target_unit} headers")
        return None
    if layer == "upper":
        if target_unit in ("writers", WRITERS_COMMON) and unit not in ("writers", WRITERS_COMMON):
            return "only writers/ include writers/: the file layer and the libraries sit beneath them"
        if unit == WRITERS_COMMON and target_unit == "writers":
            return "writers/common/ includes no writer: the writers stand on it"
        return None
    return None  # interface/ includes anything beneath it


def check_includes(root):
    faults = []
    checked = 0
    for folder, subfolders, files in os.walk(root):
        rel_folder = os.path.relpath(folder, root).replace(os.sep, "/")
        if rel_folder == ".":
            subfolders[:] = sorted(d for d in subfolders if d not in SKIPPED_FOLDERS and not d.startswith("."))
            continue
        subfolders.sort()
        for name in sorted(files):
            if not name.endswith(HEADER_SUFFIXES + SOURCE_SUFFIXES):
                continue
            source = f"{rel_folder}/{name}"
            with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as handle:
                for number, line in enumerate(handle, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    target = resolve(root, source, match.group(1))
                    if target is None:
                        continue
                    checked += 1
                    rule = rule_broken(source, target)
                    if rule:
                        faults.append(f"{source}:{number}: includes \"{match.group(1)}\": {rule}")
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print(f"layering: {len(faults)} of {checked} includes break the layering", file=sys.stderr)
        return 1
    print(f"layering: {checked} includes follow the layering")
    return 0


# Priorities up to 100 are reserved for the implementation: the address
# sanitizer registers each object's globals at 99. Everything else in these
# sections is a static constructor of ours.
RESERVED_PRIORITY = 100
INIT_SECTION = re.compile(r"^\.(init_array|ctors)(?:\.(\d+))?$")


def check_static_init(libraries):
    """No object of the libraries has an entry in .init_array or .ctors: a
    static library drops the objects nothing references, and the order in
    which a module's constructors run is not ours to choose."""
    faults = []
    for library in libraries:
        try:
            listing = subprocess.run(["readelf", "-S", "-W", library], check=True, capture_output=True,
                                     text=True).stdout
        except (OSError, subprocess.CalledProcessError) as error:
            print(f"static-init: cannot read {library}: {error}", file=sys.stderr)
            return 1
        member = library
        for line in listing.splitlines():
            if line.startswith("File: "):
                member = line[len("File: "):].strip()
                continue
            fields = line.replace("[ ", "[").split()
            if len(fields) < 6 or not fields[0].startswith("["):
                continue
            match = INIT_SECTION.match(fields[1])
            if not match or int(fields[5], 16) == 0:
                continue
            priority = int(match.group(2)) if match.group(2) else None
            if priority is not None and match.group(1) == "ctors":
                priority = 65535 - priority
            if priority is not None and priority <= RESERVED_PRIORITY:
                continue
            faults.append(f"{member}: section {fields[1]}: a static constructor; initialise at compile time "
                          "(constexpr) or from an explicit set-up call")
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        return 1
    print(f"static-init: no static constructors in {', '.join(os.path.basename(l) for l in libraries)}")
    return 0


def main(arguments):
    if arguments[:1] == ["--static-init"]:
        if len(arguments) < 2:
            print("usage: check_layering.py --static-init LIBRARY...", file=sys.stderr)
            return 2
        return check_static_init(arguments[1:])
    if len(arguments) > 1 or (arguments and arguments[0].startswith("-")):
        print("usage: check_layering.py [ROOT] | --static-init LIBRARY...", file=sys.stderr)
        return 2
    root = arguments[0] if arguments else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    return check_includes(os.path.abspath(root))


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
