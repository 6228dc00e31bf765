#!/usr/bin/env python3
"""The kit's layering, written down once and checked.

  check_layering.py [ROOT]            checks every '#include "..."' and
                                      '#include <...>' of the tree
  check_layering.py --static-init LIB...
                                      checks that no object of the static
                                      libraries registers a static constructor,
                                      and that none of them, nor a module
                                      given, registers an exit handler

Both print one line per fault and exit 1 when there is any, 0 otherwise.

The folders stand in this order: core/; the model (object/, scene/,
animation/curves/, animation/evaluation/, nodes/, geometry/,
geometry/convert/, shading/, io/); the file layer and the writers, in the
order io/fbx/, components/, caches/, writers/common/, then each writer in a
folder of its own (the writer units of WRITER_UNITS), then the file at the
top of writers/ that binds them all; interface/ with include/. A folder
includes its own unit and the layers and units beneath it; inside the model
only along the edges of MODEL_EDGES. No writer includes another: what two
writers share goes in writers/common/, and a writer that nests another's
blocks reaches it through a hook of the layers beneath both, which the
binding fills. Tests, testing/, bench/, examples/ and tools/ may include
whatever they exercise, and nothing of the kit includes them. An include in
angle brackets is checked like a quoted one when it names a file of the tree
(through the source root or include/); a system header names none.
"""

import os
import re
import subprocess
import sys

# The model's units: a top folder each, but animation/ counts as its two
# subfolders, whose classes stand on opposite sides of the key handles.
# geometry/convert/ is a unit of its own beside geometry/.
MODEL_UNITS = ("object", "scene", "animation/curves", "animation/evaluation", "nodes", "geometry",
               "geometry/convert", "shading", "io")
# The file layer and the libraries, then what writers share, in the order in
# which they stand: each includes those before it. Every writers/<name>/ is a
# unit above them, and the file of writers/ that binds the writers stands above
# every writer. All of them include the model, never the reverse.
UPPER_ORDER = ("io/fbx", "components", "caches", "writers/common")
WRITERS_COMMON = "writers/common"
WRITERS_BINDING = "writers"
# folder: what it holds. Each writer is a unit of its own, on one level above
# writers/common/; the binding of the writers includes them all.
WRITER_UNITS = {
    "writers/fbx7": "the FBX 7 writer",
    "writers/fbx6": "the FBX 6 writer",
    "writers/fbx5": "the older FBX 5 layout, which the FBX 6 and FBX 7 writers nest in their files through "
                    "the exporter's older-layout hook (io/exporter.h), filled by the binding, never by an include",
    "writers/collada": "the Collada writer",
    "writers/text": "the OBJ/MTL and DXF writers",
    "writers/motion": "the motion-capture writers and the C3D library",
}
# (from, to): reason. The includes from one writer to another: none, and a
# new one needs its reason here.
WRITER_EDGES = {}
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
    ("scene", "geometry"): (SOURCES, "the scene's passes over meshes and NURBS and its character poses"),
    ("scene", "geometry/convert"): (SOURCES, "the scene's conversion passes run the geometry converter"),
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
    ("geometry", "geometry/convert"): (SOURCES, "NURBS curves evaluate through the B-spline evaluator, whose header "
                                                "includes nothing of geometry/"),

    ("geometry/convert", "geometry"): (HEADERS, "the converter and its kernels work on meshes, NURBS, patches, "
                                                "shapes and deformers"),
    ("geometry/convert", "object"): (HEADERS, "the converter finds a geometry's nodes by criteria"),
    ("geometry/convert", "scene"): (HEADERS, "the converter walks a scene's objects and animation stacks"),
    ("geometry/convert", "animation/curves"): (HEADERS, "shape weights keep their curves when a geometry is "
                                                        "replaced"),
    ("geometry/convert", "animation/evaluation"): (HEADERS, "the curve nodes and layers of those weights"),
    ("geometry/convert", "nodes"): (HEADERS, "a converted geometry replaces the attribute of its nodes"),
    ("geometry/convert", "io"): (HEADERS, STATUS),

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
INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)')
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
    if parts[:2] == ["io", "fbx"] and len(parts) > 2:
        return "upper", "io/fbx"
    if parts[0] == "writers":
        if len(parts) == 2:
            return "upper", WRITERS_BINDING
        unit = "/".join(parts[:2])
        return ("upper" if unit == WRITERS_COMMON or unit in WRITER_UNITS else "unknown"), unit
    if parts[:2] == ["geometry", "convert"] and len(parts) > 2:
        return "model", "geometry/convert"
    if parts[0] == "animation":
        unit = "/".join(parts[:2]) if len(parts) > 2 else "animation"
        return ("model" if unit in MODEL_UNITS else "unknown"), unit
    if parts[0] in MODEL_UNITS:
        return "model", parts[0]
    if parts[0] in UPPER_ORDER:
        return "upper", parts[0]
    return "unknown", parts[0]


def upper_rank(unit):
    """Where an upper unit stands: the order of UPPER_ORDER, then every
    writer on one level, then the binding of the writers."""
    if unit in UPPER_ORDER:
        return UPPER_ORDER.index(unit)
    return len(UPPER_ORDER) + (1 if unit == WRITERS_BINDING else 0)


def resolve(root, including, target, angled=False):
    """The included file relative to the root, or None when it is not in the
    tree (a system or generated header). A quoted name is also looked for
    beside the including file; one in angle brackets only through the public
    include folders (the root and include/), as the compiler looks."""
    candidates = [target, os.path.join("include", target)]
    if not angled:
        candidates.insert(1, os.path.join(os.path.dirname(including), target))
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
        if target_layer != "upper":
            return None
        rank, target_rank = upper_rank(unit), upper_rank(target_unit)
        if target_rank < rank:
            return None
        if target_rank == rank:
            if (unit, target_unit) in WRITER_EDGES:
                return None
            return (f"a writer includes no other writer ({target_unit}/): what two writers share goes in "
                    "writers/common/; the edges between writers are listed in tools/check_layering.py")
        if target_unit == WRITERS_BINDING:
            return "only interface/ includes the binding of the writers: it stands above every writer"
        if unit == WRITERS_COMMON:
            return "writers/common/ includes no writer: the writers stand on it"
        if target_unit.startswith("writers"):
            return "only writers/ include writers/: the file layer and the libraries sit beneath them"
        return (f"{unit}/ includes nothing of {target_unit}/, which stands above it: the order is "
                f"{', '.join(UPPER_ORDER)}, the writers")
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
                    angled = match.group(1) is None
                    name = match.group(2) if angled else match.group(1)
                    target = resolve(root, source, name, angled)
                    if target is None:
                        continue
                    checked += 1
                    rule = rule_broken(source, target)
                    if rule:
                        shown = f"<{name}>" if angled else f"\"{name}\""
                        faults.append(f"{source}:{number}: includes {shown}: {rule}")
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


# What a static with a destructor (function-local, thread-local or global)
# calls to have it run at exit.
EXIT_HANDLERS = {"atexit", "__cxa_atexit", "__cxa_thread_atexit", "__cxa_thread_atexit_impl"}


def exit_handler_faults(library):
    """An object that registers an exit handler: the handlers run before a
    module's unload hook when the host ends its process, so a static the hook
    reaches would already be destroyed there."""
    listing = subprocess.run(["nm", "--undefined-only", "--dynamic" if library.endswith(".so") else "-A", library],
                             check=True, capture_output=True, text=True).stdout
    faults = []
    for line in listing.splitlines():
        fields = line.split()
        if not fields or fields[-1].split("@")[0] not in EXIT_HANDLERS:
            continue
        member = fields[0].rstrip(":") if len(fields) > 2 else library
        faults.append(f"{member}: refers to {fields[-1]}: a static with a destructor; hold it in an "
                      "FbxProcessStatic (core/process_static.h)")
    return faults


def check_static_init(libraries):
    """No object of the libraries has an entry in .init_array or .ctors: a
    static library drops the objects nothing references, and the order in
    which a module's constructors run is not ours to choose. A shared module
    (.so) is checked for exit handlers only, its own load hook being one
    constructor."""
    faults = []
    for library in libraries:
        try:
            faults.extend(exit_handler_faults(library))
        except (OSError, subprocess.CalledProcessError) as error:
            print(f"static-init: cannot read {library}: {error}", file=sys.stderr)
            return 1
        if library.endswith(".so"):
            continue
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
    print(f"static-init: no static constructors or exit handlers in "
          f"{', '.join(os.path.basename(l) for l in libraries)}")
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
