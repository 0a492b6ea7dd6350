#!/usr/bin/env bash
# The Debian package: made with CPack from the build folder KV512_BUILD, then
# checked: its file list, its control fields (dependencies from
# dpkg-shlibdeps), lintian (no errors, no warnings), the desktop entry, the
# AppStream file, the manual pages and icons, that every packaged program
# runs and answers --help and --version without a display, and that the
# packaged monitor finds its English translation in the package's data folder.
set -euo pipefail
: "${KV512_BUILD:?KV512_BUILD must name the build folder}"

# The programs the package must hold, each with its manual page.
programs=(kv512-monitor kv512-read kv512-sim kv512-stats)
app_id=io.github.kv512.monitor
icon_sizes=(16 22 24 32 48 64 128 256)

source "$(dirname "$0")/../support/script_harness.sh"

if ! cpack -G DEB --config "$KV512_BUILD/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  fail "cpack could not make the package"
  finish
fi
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] || { fail "expected one package, found: ${debs[*]}"; finish; }
deb=${debs[0]}
echo "package: $(basename "$deb")"

version=$(dpkg-deb -f "$deb" Version)
package=$(dpkg-deb -f "$deb" Package)

# The file list.
dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|' | grep -v '/$' | sort >"$work/files"
expected=(
  /usr/share/applications/$app_id.desktop
  /usr/share/metainfo/$app_id.metainfo.xml
  /usr/share/icons/hicolor/scalable/apps/$app_id.svg
  /usr/share/doc/$package/copyright
  /usr/share/doc/$package/changelog.gz
  /usr/share/kv512-monitor/translations/kv512_en.qm
)
for p in "${programs[@]}"; do
  expected+=(/usr/bin/$p /usr/share/man/man1/$p.1.gz)
done
for s in "${icon_sizes[@]}"; do
  expected+=(/usr/share/icons/hicolor/${s}x${s}/apps/$app_id.png)
done
for f in "${expected[@]}"; do
  grep -qxF "$f" "$work/files" || fail "missing from the package: $f"
done
# kv512-stats' plot module, in the package's own folder of the library tree.
plot_module=$(grep -E '^/usr/lib/([^/]+/)?kv512-monitor/kv512-stats-plot\.so$' "$work/files")
[ -n "$plot_module" ] || fail "missing from the package: kv512-stats' plot module"
# Nothing beyond the programs, the plot module, their translation and their desktop, manual and doc
# files (no other libraries, headers or test programs slipping in through an install rule).
while read -r f; do
  case "$f" in
    /usr/bin/* | /usr/share/man/man1/*.1.gz | /usr/share/applications/* | /usr/share/metainfo/* | \
      /usr/share/icons/hicolor/* | /usr/share/doc/$package/* | /usr/share/kv512-monitor/translations/*.qm | \
      "$plot_module") ;;
    *) fail "unexpected file in the package: $f" ;;
  esac
done <"$work/files"
# Every program has its manual page and every page its program.
for f in $(grep '^/usr/bin/' "$work/files"); do
  grep -qxF "/usr/share/man/man1/$(basename "$f").1.gz" "$work/files" || fail "no manual page for $f"
done
for f in $(grep '^/usr/share/man/man1/' "$work/files"); do
  name=$(basename "$f" .1.gz)
  grep -qxF "/usr/bin/$name" "$work/files" || fail "manual page $f has no program"
done

# Dependencies found by dpkg-shlibdeps.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libc6 libqt6widgets6 libqt6core6; do
  [[ ",$depends" == *", $lib "* || ",$depends" == *",$lib "* ]] || fail "Depends lacks $lib"
done
# Opened at run time by MQTT publishing, so named by hand.
grep -qE '(^|, )libmosquitto1( |,|$)' <<<"$depends" || fail "Depends lacks libmosquitto1"

recommends=$(dpkg-deb -f "$deb" Recommends)
[[ "$recommends" == *qt6-wayland* ]] || fail "Recommends lacks qt6-wayland (the Wayland platform plugin): '$recommends'"

# lintian: fails on errors and on warnings; informational tags are listed,
# and the hardening ones (a distribution's build flags) count as failures.
if ! lintian --info --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1; then
  fail "lintian reports errors or warnings"
fi
grep -v 'running with root privileges' "$work/lintian.log" || true
if grep -E 'hardening-|binary-has-unneeded-section|copyright' "$work/lintian.log"; then
  fail "lintian reports hardening, unneeded sections or the copyright file"
fi

# The files as installed.
root=$work/root
dpkg-deb -x "$deb" "$root"
desktop-file-validate "$root/usr/share/applications/$app_id.desktop" || fail "desktop-file-validate"
appstreamcli validate --pedantic --no-net "$root/usr/share/metainfo/$app_id.metainfo.xml" || fail "appstreamcli validate"
grep -qF '<project_license>GPL-3.0-or-later</project_license>' "$root/usr/share/metainfo/$app_id.metainfo.xml" ||
  fail "the metainfo file names no project licence"
# The licence: machine-readable copyright file, GPL-3 or later.
copyright=$root/usr/share/doc/$package/copyright
head -n1 "$copyright" | grep -qF 'copyright-format/1.0' || fail "the copyright file is not machine-readable"
grep -qx 'License: GPL-3+' "$copyright" || fail "the copyright file does not license the program GPL-3+"
for f in "${programs[@]/#//usr/bin/}" "$plot_module"; do
  if readelf -S -W "$root$f" | grep -qF ' .comment '; then
    fail "$f still carries a .comment section"
  fi
done
release=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$root/usr/share/metainfo/$app_id.metainfo.xml" | head -n1)
[ "$release" = "$version" ] || fail "newest release in the metainfo file is '$release', the package is $version"
changelog=$(zcat "$root/usr/share/doc/$package/changelog.gz" | head -n1)
[[ "$changelog" == "$package ($version) "* ]] || fail "changelog starts '$changelog', the package is $version"

for page in "$root"/usr/share/man/man1/*.1.gz; do
  warnings=$(zcat "$page" | groff -man -Tutf8 -ww -z 2>&1)
  [ -z "$warnings" ] || fail "groff warns on $(basename "$page"): $warnings"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man warns on $(basename "$page"): $warnings"
done

# Each PNG icon is the size its folder says and is the SVG drawing at that
# size (scripts/icons makes them; this finds a drawing changed without them).
svg=$root/usr/share/icons/hicolor/scalable/apps/$app_id.svg
for s in "${icon_sizes[@]}"; do
  icon=$root/usr/share/icons/hicolor/${s}x${s}/apps/$app_id.png
  file -b "$icon" | grep -q "PNG image data, $s x $s," || fail "$icon is not a $s x $s PNG: $(file -b "$icon")"
  rsvg-convert -w "$s" -h "$s" "$svg" -o "$work/drawn.png"
  differing=$(compare -metric AE -fuzz 5% "$work/drawn.png" "$icon" null: 2>&1) ||
    fail "the ${s}x$s icon is not the SVG drawing ($differing pixels differ): run scripts/icons"
done

# The packaged (stripped) programs run: --help and --version, with no
# display to open.
for p in "${programs[@]}"; do
  exe=$root/usr/bin/$p
  if ! out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$exe" --version 2>&1); then
    fail "$p --version failed: $out"
  elif [ "$out" != "$p $version" ]; then
    fail "$p --version printed '$out', expected '$p $version'"
  fi
  if ! out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$exe" --help 2>&1); then
    fail "$p --help failed: $out"
  elif [[ "$out" != "Usage: $p "* ]]; then
    fail "$p --help does not start with 'Usage: $p': $(head -n1 <<<"$out")"
  else
    # The manual page names every option the program's help names.
    page=$(zcat "$root/usr/share/man/man1/$p.1.gz" | groff -man -Tascii -P-cbou 2>/dev/null)
    for option in $(grep -o -- '--[a-z][a-z0-9-]*' <<<"$out" | sort -u); do
      grep -qF -- "$option" <<<"$page" || fail "$p's manual page does not describe $option"
    done
  fi
done

# The packaged kv512-stats finds its plot module and loads Qt for a plot
# only (what the dynamic loader reports with LD_DEBUG=libs).
printf '12.5\n12.5000001\n12.4999999\n12.5\n12.5000002\n12.5\n' >"$work/run.txt"
LD_DEBUG=libs LD_DEBUG_OUTPUT="$work/ld-report" "$root/usr/bin/kv512-stats" --tau0 1 "$work/run.txt" >/dev/null 2>&1 ||
  fail "the packaged kv512-stats could not report a run"
if ! grep -q 'calling init: .*libc\.so' "$work"/ld-report.*; then
  fail "the loader gave no account of the packaged kv512-stats"
elif grep -q 'calling init: .*libQt6' "$work"/ld-report.*; then
  fail "the packaged kv512-stats loaded Qt without a plot"
fi
rm -f "$work"/ld-report.*
if ! out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM LD_DEBUG=libs LD_DEBUG_OUTPUT="$work/ld-report" \
  "$root/usr/bin/kv512-stats" --tau0 1 --plot "$work/plot.png" "$work/run.txt" 2>&1 >/dev/null); then
  fail "the packaged kv512-stats could not draw a plot: $out"
fi
check "the packaged kv512-stats' plot" "PNG 1200x800" "$(identify -format '%m %wx%h' "$work/plot.png" 2>&1)"
grep -q "calling init: $root$plot_module" "$work"/ld-report.* ||
  fail "the packaged kv512-stats did not load the packaged plot module $plot_module"

# The packaged monitor in English on a private X display: its title comes
# from the translation installed in /usr/share (the build tree's is not
# beside the unpacked program).
if xvfb_start; then
  LANG=en_US.UTF-8 LANGUAGE= LC_ALL= LC_MESSAGES= XDG_CONFIG_HOME=$work/config \
    "$root/usr/bin/kv512-monitor" --no-settings >"$work/monitor.out" 2>&1 &
  monitor=$!
  pids+=($monitor)
  shown_title() { title=$(xdotool search --all --onlyvisible --pid "$monitor" --name . getwindowname 2>/dev/null | head -n 1); [ -n "$title" ]; }
  if wait_for 20 shown_title; then
    check "the packaged monitor's title in English" "KV512 Frequency Counter" "$title"
  else
    fail "the packaged monitor showed no window: $(cat "$work/monitor.out")"
  fi
  kill "$monitor" 2>/dev/null
else
  fail "Xvfb did not start"
fi

finish
