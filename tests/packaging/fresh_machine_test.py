#!/usr/bin/env python3
"""The run command's build on a machine that has only the run packages.

Configures the run build (RUN_CMAKE_OPTIONS of scripts/common.sh) in a fresh
folder while every file of the test packages is hidden from CMake's searches
and from pkg-config: the packages of TEST_PACKAGES and those installed only for
them, that is the ones neither the run packages nor a minimal Debian system
pull in. CMake searches a mirror of the file system (CMAKE_FIND_ROOT_PATH with
every search mode ONLY) that lacks those files. A configuration that needs
one of them fails here as it would on a fresh machine after `scripts/run.sh`.

Usage: fresh_machine_test.py SOURCE_DIR
"""

import os
import subprocess
import sys
import tempfile

DPKG_INFO = "/var/lib/dpkg/info"


def shell_list(source_dir, name):
    script = f'source scripts/common.sh; printf "%s\\n" "${{{name}[@]}}"'
    out = subprocess.run(["bash", "-c", script], cwd=source_dir, check=True,
                         capture_output=True, text=True).stdout
    return [line for line in out.splitlines() if line]


def installed_packages():
    """name -> (essential or required, [dependency alternatives]), and the
    virtual names each installed package provides."""
    fields = "${Package}\\t${db:Status-Abbrev}\\t${Essential}\\t${Priority}\\t${Pre-Depends}\\t${Depends}\\t${Provides}\\n"
    out = subprocess.run(["dpkg-query", "-W", "-f", fields], check=True,
                         capture_output=True, text=True).stdout
    packages, provides = {}, {}
    for line in out.splitlines():
        name, status, essential, priority, pre_depends, depends, provided = line.split("\t")
        if not status.startswith("ii"):
            continue
        groups = []
        for clause in (pre_depends + "," + depends).split(","):
            names = [alt.split()[0].split(":")[0] for alt in clause.split("|") if alt.strip()]
            if names:
                groups.append(names)
        packages[name] = (essential == "yes" or priority == "required", groups)
        for virtual in provided.split(","):
            if virtual.strip():
                provides.setdefault(virtual.split()[0], set()).add(name)
    return packages, provides


def closure(roots, packages, provides):
    """Every installed package that ROOTS pull in; of a dependency's
    alternatives all installed ones count, so that none is hidden wrongly."""
    seen, todo = set(), list(roots)
    while todo:
        name = todo.pop()
        for candidate in [name] + sorted(provides.get(name, ())):
            if candidate in packages and candidate not in seen:
                seen.add(candidate)
                for group in packages[candidate][1]:
                    todo.extend(group)
    return seen


def package_files(name):
    for list_name in (f"{name}.list", f"{name}:{arch()}.list"):
        path = os.path.join(DPKG_INFO, list_name)
        if os.path.exists(path):
            with open(path) as listing:
                return [line.rstrip("\n") for line in listing if line.strip()]
    return []


_arch = None


def arch():
    global _arch
    if _arch is None:
        _arch = subprocess.run(["dpkg", "--print-architecture"], check=True,
                               capture_output=True, text=True).stdout.strip()
    return _arch


def canonical(path):
    """The path with its folders' links resolved (/bin/x is /usr/bin/x on a
    merged /usr), the last part kept as it is."""
    return os.path.join(os.path.realpath(os.path.dirname(path)), os.path.basename(path))


def hidden_files(hidden, kept):
    kept_files = set()
    for name in kept:
        kept_files.update(canonical(p) for p in package_files(name))
    files = {}
    for name in hidden:
        for path in package_files(name):
            path = canonical(path)
            if path not in kept_files and not os.path.isdir(path) and os.path.lexists(path):
                files[path] = name
    return files


def mirror(source, target, hidden, needed):
    """Makes TARGET show SOURCE without the HIDDEN files: folders that hold
    none are linked whole, the others (in NEEDED) are made and filled."""
    os.mkdir(target)
    for entry in os.scandir(source):
        path = os.path.join(source, entry.name)
        if path in hidden:
            continue
        if entry.is_symlink():
            if os.path.realpath(path) in hidden:
                continue
            # Kept as it is: a relative link resolves within the mirror.
            os.symlink(os.readlink(path), os.path.join(target, entry.name))
        elif entry.is_dir(follow_symlinks=False) and path in needed:
            mirror(path, os.path.join(target, entry.name), hidden, needed)
        else:
            os.symlink(path, os.path.join(target, entry.name))


def main():
    source_dir = os.path.abspath(sys.argv[1])
    run_packages = shell_list(source_dir, "RUN_PACKAGES")
    test_packages = shell_list(source_dir, "TEST_PACKAGES") + ["nodejs", "npm"]
    run_options = shell_list(source_dir, "RUN_CMAKE_OPTIONS")

    packages, provides = installed_packages()
    base = [name for name, (basic, _) in packages.items() if basic]
    kept = closure(run_packages + base, packages, provides)
    hidden_packages = closure(test_packages, packages, provides) - kept
    hidden = hidden_files(hidden_packages, kept)
    needed = {"/"}
    for path in hidden:
        folder = os.path.dirname(path)
        while folder not in needed:
            needed.add(folder)
            folder = os.path.dirname(folder)
    print(f"hiding {len(hidden)} files of {len(hidden_packages)} packages: "
          + " ".join(sorted(hidden_packages)))

    with tempfile.TemporaryDirectory(prefix="gearfront fresh machine.") as scratch:
        root = os.path.join(scratch, "root")
        mirror("/", root, hidden, needed)
        pc_path = subprocess.run(["pkg-config", "--variable", "pc_path", "pkg-config"], check=True,
                                 capture_output=True, text=True).stdout.strip()
        env = dict(os.environ)
        env["PKG_CONFIG_LIBDIR"] = ":".join(root + d for d in pc_path.split(":") if d)
        env.pop("PKG_CONFIG_PATH", None)
        env["PATH"] = f"{root}/usr/local/bin:{root}/usr/bin:{root}/bin"
        for variable in ("CC", "CXX", "CMAKE_PREFIX_PATH", "CMAKE_GENERATOR"):
            env.pop(variable, None)
        modes = [f"-DCMAKE_FIND_ROOT_PATH_MODE_{kind}=ONLY"
                 for kind in ("PROGRAM", "LIBRARY", "INCLUDE", "PACKAGE")]
        command = ["cmake", "-S", source_dir, "-B", os.path.join(scratch, "build"), "-G", "Ninja",
                   f"-DCMAKE_FIND_ROOT_PATH={root}", *modes, *run_options]
        print("configuring the run build: cmake " + " ".join(run_options), flush=True)
        result = subprocess.run(command, env=env, capture_output=True, text=True)
        if result.returncode != 0:
            print(result.stdout + result.stderr)
            print("FAIL: the run build cannot be configured with the run packages alone; "
                  "a package it needs is only in TEST_PACKAGES (scripts/common.sh), "
                  "or it needs something it should not")
            return 1
    print("fresh machine: the run build configures with the run packages alone")
    return 0


if __name__ == "__main__":
    sys.exit(main())
