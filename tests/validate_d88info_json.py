#!/usr/bin/env python3
"""d88info --json against its schema, on every kind of image there is.

Runs d88info --json over the catalogue of named images (the software's
disks whole and damaged, and layouts whose fields lie), over the real sample
images, and over images that can't be opened, and checks that each document
validates against docs/d88info.schema.json, holds one entry per image given,
and comes with the exit status the images call for.
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile

try:
    import jsonschema
except ImportError:
    sys.exit("the schema test needs Python's jsonschema (Debian: apt-get install python3-jsonschema)")


def run(d88info, arguments, cwd):
    done = subprocess.run([d88info, "--json", *arguments], cwd=cwd, capture_output=True)
    try:
        document = json.loads(done.stdout)
    except ValueError as error:
        sys.exit(f"d88info --json {' '.join(arguments)}: no JSON document: {error}")
    return done.returncode, document


def check(validator, d88info, arguments, cwd, statuses, what):
    status, document = run(d88info, arguments, cwd)
    errors = sorted(validator.iter_errors(document), key=lambda e: list(e.path))
    for error in errors[:5]:
        print(f"{what}: {'/'.join(map(str, error.path))}: {error.message[:300]}")
    images = [a for a in arguments if not a.startswith("-")]
    if len(document.get("images", [])) != len(images):
        errors.append("count")
        print(f"{what}: {len(images)} images given, {len(document.get('images', []))} in the document")
    if status not in statuses:
        errors.append("status")
        print(f"{what}: exit status {status}, not one of {statuses}")
    print(f"{what}: {len(images)} images, {'valid' if not errors else 'INVALID'}")
    return not errors


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--d88info", required=True)
    parser.add_argument("--schema", required=True)
    parser.add_argument("--make-images", required=True, help="the program that writes the named images")
    parser.add_argument("--samples", help="the folder of the sample images")
    parser.add_argument("--samples-required", action="store_true")
    args = parser.parse_args()

    with open(args.schema, encoding="utf-8") as file:
        schema = json.load(file)
    validator_class = jsonschema.validators.validator_for(schema)
    validator_class.check_schema(schema)
    validator = validator_class(schema)

    good = True
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([args.make_images, folder], check=True)
        named = sorted(os.listdir(folder))
        if len(named) < 40:
            sys.exit(f"only {len(named)} named images were written")
        # Some of them are no disk image: status 3. The images of 64 disks
        # and more, whose reports are long, are validated without -t; and
        # once without the maps.
        many = [n for n in named if "-64-" in n or "-65-" in n]
        few = [n for n in named if n not in many]
        if not many:
            sys.exit("no named image of 64 disks or more")
        good &= check(validator, args.d88info, ["-m", "-t", *few], folder, {3}, "named images, -m -t")
        good &= check(validator, args.d88info, ["-m", *many], folder, {0, 3}, "images of many disks, -m")
        good &= check(validator, args.d88info, named, folder, {3}, "named images")
        good &= check(validator, args.d88info, [named[0], "missing.d88"], folder, {1},
                      "an image that can't be opened")
        # Formats named and not read: a flux image and an archive.
        for name, start in (("flux.scp", b"SCP\x19"), ("archive.zip", b"PK\x03\x04")):
            with open(os.path.join(folder, name), "wb") as file:
                file.write(start + bytes(4096))
        good &= check(validator, args.d88info, ["-m", "-t", "flux.scp", "archive.zip"], folder, {3},
                      "formats named and not read")

    samples = args.samples
    if samples and os.path.isdir(samples):
        images = sorted(f for f in os.listdir(samples) if f.lower().endswith((".d88", ".d77", ".imd", ".td0")))
        if images:
            good &= check(validator, args.d88info, ["-m", *images], samples, {0}, "samples, -m")
        elif args.samples_required:
            sys.exit(f"no sample images in {samples}")
    elif args.samples_required:
        sys.exit(f"{samples} holds no samples, yet CUTTER_SAMPLES_DIR was set")
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
