#!/usr/bin/env python3
"""The name-based identifiers of a processing's source folder: every `uuid`,
ObjectId, TypeId and ValueId of the root XML and of the form and template
metadata files is the version-5 UUID of a name that says what it identifies,
in the project's namespace (the name-based UUID of "urn:nomvex:onec" in the
URL namespace, 916b364a-0181-507f-b1f1-b0f81cd6683e):

    <build>/ExternalDataProcessor.<П>                          the object (uuid)
    <build>/ExternalDataProcessor.<П>/ObjectId                 its container
    <build>/<generated type name>/TypeId, .../ValueId          e.g. ExternalDataProcessorObject.<П>
    <build>/ExternalDataProcessor.<П>.Attribute.<Р>            an attribute
    <build>/ExternalDataProcessor.<П>.TabularSection.<Т>       a tabular section
    <build>/ExternalDataProcessor.<П>.TabularSection.<Т>.Attribute.<Р>
    <build>/ExternalDataProcessor.<П>.Form.<Ф>                 Forms/<Ф>.xml
    <build>/ExternalDataProcessor.<П>.Template.<М>             Templates/<М>.xml

<build> is the folder's name (8.1, 8.2, 8.3), so the builds differ and each
stays the same from run to run; an object keeps its identifier while its
name stays. Only the identifiers' text changes in the files, nothing else.

    python3 onec/tools/identifiers.py onec/8.1 onec/8.2 onec/8.3          rewrite
    python3 onec/tools/identifiers.py --check onec/8.1 onec/8.2 onec/8.3  list what differs
"""
import os
import re
import sys
import uuid
import xml.etree.ElementTree as ET

NAMESPACE = uuid.uuid5(uuid.NAMESPACE_URL, "urn:nomvex:onec")
MD = "{http://v8.1c.ru/8.3/MDClasses}"
XR = "{http://v8.1c.ru/8.3/xcf/readable}"


def ident(build, name):
    return str(uuid.uuid5(NAMESPACE, build + "/" + name))


def name_of(element):
    return element.find(MD + "Properties/" + MD + "Name").text


def generated_types(element, build, wanted):
    info = element.find(MD + "InternalInfo")
    if info is None:
        return
    for t in info.findall(XR + "GeneratedType"):
        for part in ("TypeId", "ValueId"):
            node = t.find(XR + part)
            wanted[node.text] = ident(build, t.get("name") + "/" + part)


def root_identifiers(root_file, build):
    """old identifier -> the generated one, for the root file; also the
    processing's name."""
    wanted = {}
    tree = ET.parse(root_file)
    processing = tree.getroot().find(MD + "ExternalDataProcessor")
    name = name_of(processing)
    own = "ExternalDataProcessor." + name
    wanted[processing.get("uuid")] = ident(build, own)
    contained = processing.find(MD + "InternalInfo/" + XR + "ContainedObject/" + XR + "ObjectId")
    wanted[contained.text] = ident(build, own + "/ObjectId")
    generated_types(processing, build, wanted)
    children = processing.find(MD + "ChildObjects")
    for child in list(children) if children is not None else []:
        kind = child.tag[len(MD):]
        if kind == "Attribute":
            wanted[child.get("uuid")] = ident(build, own + ".Attribute." + name_of(child))
        elif kind == "TabularSection":
            section = own + ".TabularSection." + name_of(child)
            wanted[child.get("uuid")] = ident(build, section)
            generated_types(child, build, wanted)
            for column in child.findall(MD + "ChildObjects/" + MD + "Attribute"):
                wanted[column.get("uuid")] = ident(build, section + ".Attribute." + name_of(column))
    return name, wanted


def object_identifier(md_file, build, own, kind):
    element = ET.parse(md_file).getroot().find(MD + kind)
    return {element.get("uuid"): ident(build, own + "." + kind + "." + name_of(element))}


def files_and_identifiers(folder):
    build = os.path.basename(os.path.normpath(folder))
    roots = [f for f in os.listdir(folder) if f.endswith(".xml")]
    if len(roots) != 1:
        raise SystemExit("%s: expected one root .xml file" % folder)
    root_file = os.path.join(folder, roots[0])
    name, wanted = root_identifiers(root_file, build)
    own = "ExternalDataProcessor." + name
    result = [(root_file, wanted)]
    for sub, kind in (("Forms", "Form"), ("Templates", "Template")):
        where = os.path.join(folder, name, sub)
        if not os.path.isdir(where):
            continue
        for f in sorted(os.listdir(where)):
            if f.endswith(".xml"):
                path = os.path.join(where, f)
                result.append((path, object_identifier(path, build, own, kind)))
    return result


def rewritten(path, wanted):
    with open(path, encoding="utf-8-sig", newline="") as f:
        text = f.read()
    for old, new in wanted.items():
        if len(re.findall(re.escape(old), text)) != 1:
            raise SystemExit("%s: identifier %s is not written exactly once" % (path, old))
        text = text.replace(old, new)
    return text


def main(argv):
    check = "--check" in argv
    folders = [a for a in argv if a != "--check"]
    if not folders:
        print(__doc__)
        return 2
    differing = []
    for folder in folders:
        for path, wanted in files_and_identifiers(folder):
            text = rewritten(path, wanted)
            with open(path, encoding="utf-8-sig", newline="") as f:
                current = f.read()
            if text == current:
                continue
            differing.append(path)
            if not check:
                with open(path, "w", encoding="utf-8-sig", newline="") as f:
                    f.write(text)
    for path in differing:
        print(("differs from its generated identifiers: " if check else "rewritten: ") + path)
    return 1 if check and differing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
