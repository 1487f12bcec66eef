#!/usr/bin/env python3
"""The translation catalogs of Tolvane and Quarrow_WebUpdater: one template, po/tolvane.pot,
and one catalog per language, po/<language>.po, for the languages listed in po/LINGUAS.

    python3 tools/translations.py template      rewrite po/tolvane.pot from the sources
    python3 tools/translations.py check         fail when po/tolvane.pot is out of date with the
                                                sources, or a listed language lacks a translation
    python3 tools/translations.py compile PO MO   msgfmt --check, as the build compiles a catalog
    python3 tools/translations.py nsis OUT LANG...
                                                the Windows installer's texts in those languages,
                                                as NSIS LangStrings (the build makes it)

The template holds every text the programs show (marked _(), wxPLURAL, wxTRANSLATE in the window
layer; tr, tr_ctx, tr_plural, tr_noop in code without the toolkit), the per-user installer's
messages (gettext and eval_gettext in packaging/user_installer.sh), the desktop entry, the
AppStream metadata and the Windows installer's own LangStrings. References name files only, so
that moving code does not change the template; its creation date is kept when nothing else
changed. A translator starts a language with

    msginit -i po/tolvane.pot -l fr -o po/fr.po

and adds it to po/LINGUAS.
"""
import os
import re
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
PO_DIR = ROOT / "po"
TEMPLATE = PO_DIR / "tolvane.pot"
NSI = "packaging/windows/tolvane.nsi"

# Code folders scanned for marked texts, and the other files that carry texts.
CODE_FOLDERS = ["alarm", "engine", "toolkit", "webupdater"]
OTHER_SOURCES = ["packaging/user_installer.sh", "packaging/tolvane.desktop",
                 "packaging/com.quarrow.Tolvane.metainfo.xml"]
KEYWORDS = ["_", "wxPLURAL:1,2", "wxTRANSLATE", "tr", "tr_ctx:1c,2", "tr_plural:1,2", "tr_noop"]
# The marking calls of C++ code, for the check of their string literals below.
MARKING_CALL = re.compile(r"(?<![\w.>:])(_|wxPLURAL|wxTRANSLATE|tr|tr_ctx|tr_plural|tr_noop)\s*\(")

# NSIS's names of the languages we ship.
NSIS_LANGUAGES = {"de": "German", "fr": "French", "es": "Spanish", "pt_BR": "PortugueseBR", "ja": "Japanese",
                  "it": "Italian", "nl": "Dutch", "pl": "Polish", "ru": "Russian", "sv": "Swedish",
                  "zh_CN": "SimpChinese", "zh_TW": "TradChinese", "he": "Hebrew", "ar": "Arabic"}
NSIS_ENGLISH = re.compile(r'^\s*LangString\s+(\w+)\s+\$\{LANG_ENGLISH\}\s+"((?:[^"$]|\$\\"|\$\\[rnt]|\$\$|\$\w+)*)"\s*$')


def code_sources():
    files = []
    for folder in CODE_FOLDERS:
        for path in (ROOT / folder).rglob("*"):
            if path.suffix in (".cpp", ".h") and path.is_file():
                files.append(path.relative_to(ROOT).as_posix())
    return sorted(files)


def run(command, **kwargs):
    return subprocess.run(command, cwd=ROOT, check=True, text=True, capture_output=True, **kwargs)


def quote_po(text):
    escaped = text.replace("\\", "\\\\").replace('"', '\\"').replace("\t", "\\t").replace("\r", "\\r")
    lines = escaped.split("\n")
    if len(lines) == 1:
        return '"%s"' % lines[0]
    parts = [line + "\\n" for line in lines[:-1]] + ([lines[-1]] if lines[-1] else [])
    return '""\n' + "\n".join('"%s"' % part for part in parts)


def nsis_unescape(text):
    return re.sub(r"\$\\(.)", lambda m: {"r": "\r", "n": "\n", "t": "\t", '"': '"'}[m.group(1)], text).replace(
        "$$", "$")


def nsis_escape(text):
    # A "$" of the translation stays a variable ($INSTDIR) as in the English text.
    return text.replace('"', '$\\"').replace("\r", "$\\r").replace("\n", "$\\n").replace("\t", "$\\t")


def nsis_texts():
    """The installer's English LangStrings: (name, text) in file order."""
    texts = []
    for line in (ROOT / NSI).read_text(encoding="utf-8").splitlines():
        match = NSIS_ENGLISH.match(line)
        if match:
            texts.append((match.group(1), nsis_unescape(match.group(2))))
    return texts


def nsis_template():
    entries = []
    for name, text in nsis_texts():
        entries.append("#. The Windows installer (%s)\n#: %s\nmsgid %s\nmsgstr \"\"\n" % (name, NSI, quote_po(text)))
    return "\n".join(entries)


def make_template(out):
    with tempfile.TemporaryDirectory() as work:
        code = Path(work) / "code.pot"
        command = ["xgettext", "--from-code=UTF-8", "--add-comments=TRANSLATORS:", "--sort-by-file",
                   "--add-location=file", "--package-name=Tolvane", "--copyright-holder=Quarrow",
                   "--msgid-bugs-address=support@quarrow.example", "-o", str(code)]
        command += ["--keyword=" + k for k in KEYWORDS]
        command += ["--language=C++"] + code_sources()
        run(command)
        others = Path(work) / "others.pot"
        # Languages by the files' names: Shell, Desktop, AppStream.
        run(["xgettext", "--from-code=UTF-8", "--add-comments=TRANSLATORS:", "--sort-by-file",
             "--add-location=file", "--omit-header", "-o", str(others)] + OTHER_SOURCES)
        installer = Path(work) / "installer.pot"
        installer.write_text(nsis_template(), encoding="utf-8")
        parts = [str(code)] + [str(p) for p in (others, installer) if p.exists() and p.stat().st_size > 0]
        run(["msgcat", "--use-first", "--add-location=file", "-o", str(out)] + parts)
        # The messages xgettext warns about are the designed ones ("\r\n" line breaks).


# The designed texts keep the "\r\n" line breaks of the system they were written for; gettext's
# tools warn about each, which says nothing new.
CARRIAGE_RETURN_WARNING = "should not contain the '\\r' escape sequence"


def without_carriage_return_warnings(text):
    return "\n".join(line for line in text.splitlines() if CARRIAGE_RETURN_WARNING not in line)


def msgfmt_check(po, mo):
    """msgfmt --check: placeholders as in the English, plural forms, header. (status, messages)"""
    result = subprocess.run(["msgfmt", "--check", "-o", str(mo), str(po)], cwd=ROOT, text=True,
                            capture_output=True)
    return result.returncode, without_carriage_return_warnings(result.stderr).strip()


def without_date(text):
    return re.sub(r'^"POT-Creation-Date: [^"]*"\n', "", text, flags=re.M)


def fresh_template():
    with tempfile.TemporaryDirectory() as work:
        out = Path(work) / "tolvane.pot"
        make_template(out)
        return out.read_text(encoding="utf-8")


# ---- catalogs ----

def unquote(text):
    return re.sub(r'\\(.)', lambda m: {"n": "\n", "t": "\t", "r": "\r", '"': '"', "\\": "\\"}.get(
        m.group(1), "\\" + m.group(1)), text)


def read_po(path):
    """The entries of a catalog: dicts with context, id, plural, strings, flags; obsolete ones left out."""
    entries = []
    entry = None
    field = None

    def finish():
        if entry is not None and "id" in entry:
            entries.append(entry)

    for line in Path(path).read_text(encoding="utf-8").splitlines():
        line = line.strip()
        if not line:
            finish()
            entry, field = None, None
            continue
        if line.startswith("#~"):
            continue
        if entry is None:
            entry = {"context": None, "plural": None, "strings": {}, "flags": set()}
        if line.startswith("#,"):
            entry["flags"].update(flag.strip() for flag in line[2:].split(","))
            continue
        if line.startswith("#"):
            continue
        match = re.match(r'(msgctxt|msgid_plural|msgid|msgstr(?:\[(\d+)\])?)\s+"(.*)"$', line)
        if match:
            keyword, index, value = match.group(1), match.group(2), unquote(match.group(3))
            if keyword == "msgctxt":
                field = ("context", None)
            elif keyword == "msgid":
                field = ("id", None)
            elif keyword == "msgid_plural":
                field = ("plural", None)
            else:
                field = ("strings", int(index or 0))
            if field[0] == "strings":
                entry["strings"][field[1]] = value
            else:
                entry[field[0]] = value
            continue
        if line.startswith('"') and line.endswith('"') and field is not None:
            value = unquote(line[1:-1])
            if field[0] == "strings":
                entry["strings"][field[1]] += value
            else:
                entry[field[0]] += value
    finish()
    return [e for e in entries if e["id"] != ""]


def languages():
    listed = PO_DIR / "LINGUAS"
    if not listed.exists():
        return []
    found = []
    for line in listed.read_text(encoding="utf-8").splitlines():
        found.extend(word for word in line.split("#")[0].split())
    return found


def key_of(entry):
    return (entry["context"], entry["id"])


def shown(entry):
    return ("[%s] " % entry["context"] if entry["context"] else "") + repr(entry["id"])


def missing_translations(template_entries, path):
    """Texts of the template that a language's catalog lacks, has empty, or marks fuzzy."""
    if not Path(path).exists():
        return ["the catalog %s does not exist" % path]
    translated = {key_of(e): e for e in read_po(path)}
    problems = []
    for entry in template_entries:
        found = translated.get(key_of(entry))
        if found is None:
            problems.append("untranslated: " + shown(entry))
        elif "fuzzy" in found["flags"]:
            problems.append("fuzzy: " + shown(entry))
        elif not found["strings"] or any(text == "" for text in found["strings"].values()):
            problems.append("untranslated: " + shown(entry))
    return problems


# ---- marking ----

def skip_blank(text, at):
    while at < len(text):
        if text[at].isspace():
            at += 1
        elif text.startswith("//", at):
            at = text.find("\n", at)
            at = len(text) if at < 0 else at
        elif text.startswith("/*", at):
            at = text.find("*/", at)
            at = len(text) if at < 0 else at + 2
        else:
            break
    return at


def end_of_literal(text, at):
    at += 1
    while at < len(text) and text[at] != '"':
        at += 2 if text[at] == "\\" else 1
    return at + 1


def marking_problems(root=ROOT, names=None):
    """Marked texts that xgettext would read differently from the compiler: a text continued
    with a second L"..." literal, of which xgettext keeps the first part only, so that the
    catalog's text never matches the program's."""
    problems = []
    for name in names if names is not None else code_sources():
        text = (Path(root) / name).read_text(encoding="utf-8")
        for call in MARKING_CALL.finditer(text):
            at = skip_blank(text, call.end())
            # Every literal argument: a sequence of literals, continued by plain "..." only.
            while at < len(text):
                if text.startswith('L"', at) or text.startswith('"', at):
                    at = end_of_literal(text, at + (1 if text[at] == "L" else 0))
                    after = skip_blank(text, at)
                    if text.startswith('L"', after):
                        line = text.count("\n", 0, after) + 1
                        problems.append("%s:%d: a marked text continues with L\"...\": write the "
                                        "continuation as \"...\" so that the catalog gets the whole text" %
                                        (name, line))
                    at = after
                    if at < len(text) and text[at] == ",":
                        at = skip_blank(text, at + 1)
                        continue
                break
    return problems


# ---- commands ----

def command_template():
    fresh = fresh_template()
    old = TEMPLATE.read_text(encoding="utf-8") if TEMPLATE.exists() else ""
    if without_date(old) == without_date(fresh):
        print("%s is up to date" % TEMPLATE.relative_to(ROOT))
        return 0
    PO_DIR.mkdir(exist_ok=True)
    TEMPLATE.write_text(fresh, encoding="utf-8")
    print("wrote %s" % TEMPLATE.relative_to(ROOT))
    return 0


def command_check():
    failures = marking_problems()
    fresh = fresh_template()
    old = TEMPLATE.read_text(encoding="utf-8") if TEMPLATE.exists() else ""
    with tempfile.TemporaryDirectory() as work:
        fresh_path = Path(work) / "fresh.pot"
        fresh_path.write_text(fresh, encoding="utf-8")
        fresh_entries = read_po(fresh_path)
    if without_date(old) != without_date(fresh):
        old_keys = {key_of(e) for e in read_po(TEMPLATE)} if old else set()
        new_keys = {key_of(e) for e in fresh_entries}
        failures.append("%s is out of date with the sources: run the build target pot "
                        "(cmake --build build --target pot) and commit it" % TEMPLATE.relative_to(ROOT))
        for key in sorted(new_keys - old_keys, key=str):
            failures.append("  not in the template: " + shown({"context": key[0], "id": key[1]}))
        for key in sorted(old_keys - new_keys, key=str):
            failures.append("  no longer in the sources: " + shown({"context": key[0], "id": key[1]}))
    for language in languages():
        path = PO_DIR / (language + ".po")
        for problem in missing_translations(fresh_entries, path):
            failures.append("po/%s.po: %s" % (language, problem))
        if path.exists():
            status, messages = msgfmt_check(path, os.devnull)
            if status != 0:
                failures.append("po/%s.po: msgfmt --check refuses it:\n%s" % (language, messages))
    for failure in failures:
        print(failure)
    if not failures:
        print("the template is up to date; complete: %s" % (", ".join(languages()) or "no language listed"))
    return 1 if failures else 0


def command_nsis(out, wanted):
    lines = ["; Generated by tools/translations.py from po/*.po: the installer's texts in the shipped languages."]
    english = nsis_texts()
    for language in wanted:
        nsis_name = NSIS_LANGUAGES.get(language)
        path = PO_DIR / (language + ".po")
        if nsis_name is None or not path.exists():
            print("translations.py: no NSIS language for %s; the installer shows English there" % language,
                  file=sys.stderr)
            continue
        translated = {e["id"]: e["strings"].get(0, "") for e in read_po(path)
                      if e["context"] is None and "fuzzy" not in e["flags"]}
        lines.append('!insertmacro MUI_LANGUAGE "%s"' % nsis_name)
        for name, text in english:
            lines.append('LangString %s ${LANG_%s} "%s"' % (name, nsis_name.upper(),
                                                           nsis_escape(translated.get(text) or text)))
    Path(out).write_text("\n".join(lines) + "\n", encoding="utf-8")
    return 0


def main(argv):
    if len(argv) >= 2 and argv[1] == "template":
        return command_template()
    if len(argv) >= 2 and argv[1] == "check":
        return command_check()
    if len(argv) == 4 and argv[1] == "compile":
        status, messages = msgfmt_check(argv[2], argv[3])
        if messages:
            print(messages, file=sys.stderr)
        return status
    if len(argv) >= 3 and argv[1] == "nsis":
        return command_nsis(argv[2], argv[3:])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
