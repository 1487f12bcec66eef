#!/bin/sh
# Tolvane's per-user installer: this script with the program's files appended as a gzip'ed tar
# archive. It installs for the user who runs it, without root, under the user's XDG places:
#
#   ~/.local/lib/tolvane/            the program folder (Tolvane, tolvane-fetch, the updater, data/)
#   ~/.local/bin/tolvane             a link to tolvane-watch, which runs the program
#   ~/.local/share/applications/     the menu entry; icons and AppStream metadata beside it
#
# An older installation is replaced whole or not at all: the new folder is unpacked and checked
# beside the old one, then the two are switched by renaming. The folder it replaces is kept until
# the next installation, so a Tolvane still running from it keeps its files. The user's alarms and
# settings live in ~/.config/Tolvane, which this never touches; an autostart entry that exists is
# pointed at the new program.
#
#   sh tolvane-<version>-<arch>.run [--prefix DIR] [--version]
#
# Exit status 0 when installed; otherwise 1, with one line on standard error saying why, and the
# installation that was there before is left as it was. The messages are in the user's language
# (LANGUAGE, LC_ALL, LC_MESSAGES, LANG) when the installer carries its catalog and the system has
# gettext's shell functions (gettext.sh, Debian's gettext-base); in English otherwise.
set -u

VERSION="@TOLVANE_VERSION@"
BUILD="@TOLVANE_BUILD_NUMBER@"

fail() {
    echo "Tolvane installer: $*" >&2
    exit 1
}

staging=""
previous=""
catalogs=""
cleanup() {
    [ -n "$staging" ] && rm -rf "$staging"
    [ -n "$catalogs" ] && rm -rf "$catalogs"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# The archive starts on the line after the marker.
archive_line=$(awk '/^__TOLVANE_ARCHIVE_BELOW__$/ { print NR + 1; exit }' "$0")

# The program's catalogs come out of the archive first, so that every message can be translated.
TEXTDOMAIN=tolvane
export TEXTDOMAIN
if command -v gettext.sh >/dev/null 2>&1 && . gettext.sh 2>/dev/null; then
    if [ -n "$archive_line" ] && catalogs=$(mktemp -d "${TMPDIR:-/tmp}/tolvane-catalogs.XXXXXX" 2>/dev/null); then
        tail -n "+$archive_line" "$0" | tar -xzf - -C "$catalogs" --wildcards './lib/tolvane/locale/*' 2>/dev/null
        TEXTDOMAINDIR="$catalogs/lib/tolvane/locale"
        export TEXTDOMAINDIR
    fi
else
    gettext() { printf '%s' "$1"; }
    # The English text with its $variables filled in, as gettext.sh's eval_gettext gives it.
    eval_gettext() { eval "printf '%s' \"$1\""; }
fi

prefix="${HOME:-}/.local"
while [ $# -gt 0 ]; do
    case "$1" in
    --prefix)
        [ $# -ge 2 ] || fail "$(gettext '--prefix needs a folder')"
        prefix="$2"
        shift 2
        ;;
    --version)
        echo "Tolvane $VERSION (build $BUILD)"
        exit 0
        ;;
    *)
        argument="$1"
        # TRANSLATORS: --prefix and --version are the installer's options, the same in every language.
        fail "$(eval_gettext 'unknown argument: $argument (use --prefix DIR or --version)')"
        ;;
    esac
done
case "$prefix" in
/*) ;;
*) fail "$(eval_gettext 'the installation folder must be an absolute path (HOME is not set?): $prefix')" ;;
esac

lib="$prefix/lib"
target="$lib/tolvane"
data_home="${XDG_DATA_HOME:-$prefix/share}"
config_home="${XDG_CONFIG_HOME:-${HOME:-$prefix}/.config}"

mkdir -p "$lib" 2>/dev/null || fail "$(eval_gettext 'cannot create $lib')"
staging=$(mktemp -d "$lib/.tolvane-new.XXXXXX" 2>/dev/null) || fail "$(eval_gettext 'cannot write in $lib')"

[ -n "$archive_line" ] || fail "$(gettext 'this installer is damaged (no archive inside)')"
tail -n "+$archive_line" "$0" | tar -xzf - -C "$staging" 2>"$staging.err"
status=$?
reason=$(head -n 1 "$staging.err" 2>/dev/null)
rm -f "$staging.err"
[ -n "$reason" ] || reason=$(gettext 'disk full?')
# TRANSLATORS: $reason is tar's own message, or "disk full?".
[ $status -eq 0 ] || fail "$(eval_gettext 'unpacking failed ($reason); nothing was changed')"
for file in Tolvane tolvane-fetch tolvane-relaunch tolvane-wake tolvane-watch Quarrow_WebUpdater libvemo_system.so data/masks.xml data/numbers.png data/alarm_picture.png data/alarm_sound.wav; do
    [ -s "$staging/lib/tolvane/$file" ] || fail "$(eval_gettext 'the unpacked program lacks $file (disk full?); nothing was changed')"
done
sync -f "$staging" 2>/dev/null || sync

# The menu entry, icons and metadata name the program folder, whose path stays the same: they
# are written before the switch, each beside its place and renamed over it, so a failure here
# leaves the installed program as it was.
place() { # place FILE DESTINATION; a copy cut short (a full disk) is removed, never left beside
    mkdir -p "$(dirname "$2")" && cp "$1" "$2.new.$$" && mv "$2.new.$$" "$2" && return 0
    rm -f "$2.new.$$"
    return 1
}
# A desktop entry's Exec line naming the program by its full path (~/.local/bin is not always on
# PATH): tolvane-watch, which starts Tolvane and starts it again should it crash, quoted as desktop entries require: inside double quotes " ` and $ take a backslash, and
# a backslash, written twice in the file, takes one more pair.
exec_line="Exec=\"$(printf '%s' "$target/tolvane-watch" | sed -e 's/\\/\\\\\\\\/g' -e 's/["`$]/\\&/g')\""
with_exec_line() { # with_exec_line ENTRY OUTPUT
    EXEC_LINE="$exec_line" awk '/^Exec=/ { print ENVIRON["EXEC_LINE"]; next } { print }' "$1" >"$2"
}
with_exec_line "$staging/share/applications/tolvane.desktop" "$staging/menu.desktop" &&
    place "$staging/menu.desktop" "$data_home/applications/tolvane.desktop" || fail "$(gettext 'cannot write the menu entry; nothing was changed')"
for icon in "$staging"/share/icons/hicolor/*/apps/tolvane.png; do
    size=$(basename "$(dirname "$(dirname "$icon")")")
    place "$icon" "$data_home/icons/hicolor/$size/apps/tolvane.png" || fail "$(gettext 'cannot write the icons; nothing was changed')"
done
place "$staging/share/metainfo/com.quarrow.Tolvane.metainfo.xml" "$data_home/metainfo/com.quarrow.Tolvane.metainfo.xml" ||
    fail "$(gettext 'cannot write the AppStream metadata; nothing was changed')"

# Switch: the old folder steps aside, the new one takes its name. Folders set aside by earlier
# installations go first: whatever ran from them ended long ago.
for old in "$lib"/.tolvane-old.*; do
    [ -d "$old" ] && rm -rf "$old"
done
if [ -e "$target" ]; then
    previous=$(mktemp -u "$lib/.tolvane-old.XXXXXX")
    mv -T "$target" "$previous" || fail "$(gettext 'cannot move the installed program aside; nothing was changed')"
fi
if ! mv -T "$staging/lib/tolvane" "$target"; then
    [ -n "$previous" ] && mv -T "$previous" "$target"
    fail "$(gettext 'cannot put the new program in place; the installed one is kept')"
fi

bin="$prefix/bin"
if ! { mkdir -p "$bin" && ln -sfn "../lib/tolvane/tolvane-watch" "$bin/tolvane.new.$$" && mv -T "$bin/tolvane.new.$$" "$bin/tolvane"; }; then
    rm -f "$bin/tolvane.new.$$"
    echo "Tolvane installer: $(eval_gettext 'could not make $bin/tolvane (the program works without it)')" >&2
fi

autostart="$config_home/autostart/tolvane.desktop"
if [ -f "$autostart" ]; then
    { with_exec_line "$autostart" "$staging/autostart.desktop" && place "$staging/autostart.desktop" "$autostart"; } ||
        echo "Tolvane installer: $(eval_gettext 'could not point $autostart at the new program')" >&2
fi

echo "$(eval_gettext 'Tolvane $VERSION (build $BUILD) is installed in $target.')"
exit 0
__TOLVANE_ARCHIVE_BELOW__
