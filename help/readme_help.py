#!/usr/bin/env python3
"""Makes the plug-in's help page from the user sections of README.md.

    readme_help.py README.md OUT-FOLDER

writes OUT-FOLDER/en/index.html (the README's opening and the sections
named in USER_SECTIONS, as HTML), OUT-FOLDER/en/gimp-help.xml (which help
id opens which part of it, as GIMP's help system reads it) and copies
the pictures the page shows beside it. Only the Markdown the README uses
is understood: headings, paragraphs, lists (items may hold pictures and
code), code blocks indented by four, and inline code, bold, emphasis,
links and pictures. A link into the source tree keeps only its text: the
page is read where the tree is not.
"""
import html
import os
import re
import shutil
import sys

# The README's sections for the users of the plug-in, in order; the others
# (quick start, development, license) are for its developers.
USER_SECTIONS = [
    "The file format",
    "Opening files in GIMP",
    "Opening a .422 in GIMP, step by step",
    "Batch use",
    "GIMP 3",
]

# Which part of the page each dialog's Help opens: the help ids are the
# procedures' names (GIMP 2.10's save is GIMP 3's export).
HELP_IDS = {
    "file-raw-yuv-422-load": "opening-a-422-in-gimp-step-by-step",
    "file-raw-yuv-422-save": "opening-a-422-in-gimp-step-by-step",
    "file-raw-yuv-422-export": "opening-a-422-in-gimp-step-by-step",
}


def anchor(title):
    return re.sub(r"[^a-z0-9]+", "-", title.lower()).strip("-")


def inline(text, pictures):
    """Inline Markdown to HTML; pictures named are added to `pictures`."""
    out = []
    pos = 0
    pattern = re.compile(r"`([^`]+)`|!\[([^\]]*)\]\(([^)]+)\)|\[([^\]]+)\]\(([^)]+)\)"
                         r"|\*\*([^*]+)\*\*|\*([^*]+)\*")
    for m in pattern.finditer(text):
        out.append(html.escape(text[pos:m.start()], quote=False))
        pos = m.end()
        if m.group(1) is not None:
            out.append("<code>%s</code>" % html.escape(m.group(1), quote=False))
        elif m.group(3) is not None:
            name = os.path.basename(m.group(3))
            pictures.append(m.group(3))
            out.append('<img src="%s" alt="%s">' % (html.escape(name), html.escape(m.group(2))))
        elif m.group(5) is not None:
            label = inline(m.group(4), pictures)
            target = m.group(5)
            if re.match(r"^[a-z]+:", target):
                out.append('<a href="%s">%s</a>' % (html.escape(target), label))
            elif target.startswith("#"):
                out.append('<a href="%s">%s</a>' % (html.escape(target), label))
            else:
                out.append(label)
        elif m.group(6) is not None:
            out.append("<strong>%s</strong>" % inline(m.group(6), pictures))
        else:
            out.append("<em>%s</em>" % inline(m.group(7), pictures))
    out.append(html.escape(text[pos:], quote=False))
    return "".join(out)


def blocks(lines, pictures):
    """Block Markdown (no headings) to HTML."""
    out = []
    i = 0
    while i < len(lines):
        line = lines[i]
        if not line.strip():
            i += 1
            continue
        if line.startswith("    "):
            code = []
            while i < len(lines) and (lines[i].startswith("    ") or not lines[i].strip()):
                code.append(lines[i][4:])
                i += 1
            while code and not code[-1].strip():
                code.pop()
            out.append("<pre>%s</pre>" % html.escape("\n".join(code), quote=False))
            continue
        item = re.match(r"^(- |\d+\. )", line)
        if item:
            tag = "ul" if line.startswith("- ") else "ol"
            out.append("<%s>" % tag)
            while i < len(lines):
                m = re.match(r"^(- |\d+\. )(.*)", lines[i])
                if not m or (tag == "ul") != lines[i].startswith("- "):
                    break
                indent = len(m.group(1))
                body = [m.group(2)]
                i += 1
                # The item goes on while lines are indented or blank lines
                # are followed by indented ones.
                while i < len(lines):
                    if lines[i].startswith(" " * indent) and lines[i].strip():
                        body.append(lines[i][indent:])
                        i += 1
                    elif not lines[i].strip() and i + 1 < len(lines) and \
                            lines[i + 1].startswith(" " * indent) and lines[i + 1].strip():
                        body.append("")
                        i += 1
                    else:
                        break
                out.append("<li>%s</li>" % blocks(body, pictures))
                while i < len(lines) and not lines[i].strip() and i + 1 < len(lines) and \
                        re.match(r"^(- |\d+\. )", lines[i + 1]):
                    i += 1
            out.append("</%s>" % tag)
            continue
        paragraph = []
        while i < len(lines) and lines[i].strip() and not lines[i].startswith("    ") and \
                not (paragraph and re.match(r"^(- |\d+\. )", lines[i])):
            paragraph.append(lines[i].strip())
            i += 1
        out.append("<p>%s</p>" % inline(" ".join(paragraph), pictures))
    return "\n".join(out)


def sections(readme):
    """(level, title, body lines) of each heading, and the lines before the first."""
    opening, found = [], []
    for line in readme.splitlines():
        m = re.match(r"^(#+) (.*)", line)
        if m:
            found.append((len(m.group(1)), m.group(2), []))
        elif found:
            found[-1][2].append(line)
        else:
            opening.append(line)
    return opening, found


def page(readme, pictures):
    _, found = sections(readme)
    title = found[0][1]
    parts = ["<h1>%s</h1>" % html.escape(title), blocks(found[0][2], pictures)]
    keep = False
    for level, heading, body in found[1:]:
        if level == 2:
            keep = heading in USER_SECTIONS
        if keep:
            parts.append('<h%d id="%s">%s</h%d>' % (level, anchor(heading),
                                                     inline(heading, pictures), level))
            parts.append(blocks(body, pictures))
    return ("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<title>%s</title>\n<style>body { max-width: 50em; margin: 1em auto; "
            "font-family: sans-serif; line-height: 1.4 } pre { background: #eee; "
            "padding: 0.5em; overflow: auto } img { max-width: 100%% }</style>\n"
            "</head>\n<body>\n%s\n</body>\n</html>\n" % (html.escape(title), "\n".join(parts)))


def help_map(anchors):
    items = []
    for help_id, target in HELP_IDS.items():
        if target not in anchors:
            sys.exit("readme_help.py: no section '%s' in the page for %s" % (target, help_id))
        items.append('  <help-item id="%s" ref="index.html#%s"/>' % (help_id, target))
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<gimp-help>\n%s\n</gimp-help>\n'
            % "\n".join(items))


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: readme_help.py README.md OUT-FOLDER")
    readme_path, out = sys.argv[1], sys.argv[2]
    with open(readme_path, encoding="utf-8") as f:
        readme = f.read()
    _, found = sections(readme)
    missing = set(USER_SECTIONS) - {t for level, t, _ in found if level == 2}
    if missing:
        sys.exit("readme_help.py: README.md has no section %s" % ", ".join(sorted(missing)))
    pictures = []
    text = page(readme, pictures)
    folder = os.path.join(out, "en")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "index.html"), "w", encoding="utf-8") as f:
        f.write(text)
    anchors = set(re.findall(r' id="([^"]+)"', text))
    with open(os.path.join(folder, "gimp-help.xml"), "w", encoding="utf-8") as f:
        f.write(help_map(anchors))
    base = os.path.dirname(os.path.abspath(readme_path))
    for picture in pictures:
        shutil.copyfile(os.path.join(base, picture),
                        os.path.join(folder, os.path.basename(picture)))


if __name__ == "__main__":
    main()
