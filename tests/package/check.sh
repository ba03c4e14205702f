#!/usr/bin/env bash
# Checks a built .deb the way a user meets it: lintian, the desktop entry and
# AppStream validators on the files it ships, then apt installs it on this
# machine, the installed executable starts under Xvfb until its sign-in window
# maps, and the package is purged again. Everything started here ends here,
# even on failure.
set -euo pipefail

deb=$(realpath "$1")
package=veloro-desktop
app_id=com.veloro.desktop
title="Entrar no Veloro"
sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"

work=$(mktemp -d)
xvfb_pid=""
app_pid=""
installed=""
cleanup() {
  if [[ -n $app_pid ]]; then
    kill -TERM -- "-$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
  fi
  if [[ -n $xvfb_pid ]]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  if [[ -n $installed ]]; then
    $sudo apt-get purge -y -q -o DPkg::Lock::Timeout=300 "$package" >/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

fail() {
  echo "package check: $*" >&2
  exit 1
}

echo "== lintian"
lintian --fail-on error,warning --info "$deb"

echo "== desktop entry and AppStream metadata"
dpkg-deb -x "$deb" "$work/root"
desktop-file-validate "$work/root/usr/share/applications/$app_id.desktop"
appstreamcli validate --no-net --pedantic "$work/root/usr/share/metainfo/$app_id.metainfo.xml"
# The tree as a whole: the metadata's launchable has to name the entry shipped.
appstreamcli validate-tree --no-net --pedantic "$work/root"
icon=$(sed -n 's/^Icon=//p' "$work/root/usr/share/applications/$app_id.desktop")
for size in 16x16 24x24 32x32 48x48 64x64 128x128 256x256 512x512; do
  [[ -f $work/root/usr/share/icons/hicolor/$size/apps/$icon.png ]] || fail "no $size icon named $icon"
done
[[ -f $work/root/usr/share/icons/hicolor/scalable/apps/$icon.svg ]] || fail "no scalable icon named $icon"
# Audio frames reach the pages through the web-process extension, which the
# host looks for in lib/veloro-desktop/web-extensions beside its own directory.
[[ -f $work/root/usr/lib/veloro-desktop/web-extensions/libveloro-web-extension.so ]] ||
  fail "no web-process extension in /usr/lib/veloro-desktop/web-extensions"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libgtk-3-0 libwebkit2gtk-4.1-0 libpulse0; do
  grep -qE "(^|, )${library//./\\.}( |,|$)" <<<"$depends" ||
    fail "Depends lacks $library (worked out by dpkg-shlibdeps?): $depends"
done

echo "== install"
# Other clones on this machine may run the same check: one at a time.
exec 9>/tmp/veloro-desktop-package-check.lock
flock -w 900 9 || fail "another package check held the lock for 15 minutes"
if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
  fail "$package is already installed here; this check installs and purges it, so purge it first"
fi
installed=yes
(cd "$(dirname "$deb")" &&
  $sudo apt-get install -y -q -o DPkg::Lock::Timeout=300 "./$(basename "$deb")" >/dev/null)
[[ $(dpkg-query -S /usr/bin/veloro-desktop) == "$package: /usr/bin/veloro-desktop" ]] ||
  fail "/usr/bin/veloro-desktop does not belong to $package"
# What a launcher runs: the entry's Exec, looked up on PATH.
exec_line=$(sed -n 's/^Exec=//p' "/usr/share/applications/$app_id.desktop")
executable=$(command -v "${exec_line%% *}") || fail "Exec=$exec_line names nothing on PATH"
[[ $executable == /usr/bin/veloro-desktop ]] || fail "Exec=$exec_line runs $executable"

echo "== start the installed executable"
exec 3< <(exec Xvfb -displayfd 1 -noreset -screen 0 1280x800x24 -nolisten tcp 2>/dev/null)
xvfb_pid=$!
read -r -t 30 display <&3 || fail "Xvfb did not start"
export DISPLAY=":$display"
mkdir "$work/home" "$work/cwd"
# Its own process session and D-Bus session, so that the web processes and
# bus services it starts end with it.
(cd "$work/cwd" && exec env HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" \
  XDG_CONFIG_HOME="$work/config" setsid dbus-run-session -- "$executable" >"$work/app.log" 2>&1) &
app_pid=$!
deadline=$((SECONDS + 60))
until xwininfo -name "$title" 2>/dev/null | grep -q 'Map State: IsViewable'; do
  kill -0 "$app_pid" 2>/dev/null || { cat "$work/app.log" >&2; fail "veloro-desktop exited"; }
  ((SECONDS < deadline)) || { cat "$work/app.log" >&2; fail "\"$title\" did not map within 60 s"; }
  sleep 0.1
done
echo "\"$title\" mapped"
! grep -q "extensão do processo web ausente" "$work/app.log" ||
  fail "the installed executable did not find its web-process extension: $(cat "$work/app.log")"
# Launchers tie the app's windows to its entry by StartupWMClass.
wm_class=$(sed -n 's/^StartupWMClass=//p' "/usr/share/applications/$app_id.desktop")
[[ $(xprop -name "$title" WM_CLASS) == "WM_CLASS(STRING) = \"$wm_class\", "* ]] ||
  fail "the window's $(xprop -name "$title" WM_CLASS) does not match StartupWMClass=$wm_class"
# The pages keep their storage under the XDG data directory, never in the
# directory the app was started from nor loose in the home directory.
deadline=$((SECONDS + 30))
until [[ -d $work/data/$app_id ]]; do
  ((SECONDS < deadline)) || fail "no $app_id under XDG_DATA_HOME: $(ls -A "$work/data" 2>&1)"
  sleep 0.1
done
[[ -z $(ls -A "$work/cwd") ]] || fail "the app wrote into its working directory: $(ls -A "$work/cwd")"
[[ -z $(ls -A "$work/home") ]] || fail "the app wrote into the home directory: $(ls -A "$work/home")"

echo "== purge"
kill -TERM -- "-$app_pid"
wait "$app_pid" || true
app_pid=""
$sudo apt-get purge -y -q -o DPkg::Lock::Timeout=300 "$package" >/dev/null
installed=""
[[ ! -e /usr/bin/veloro-desktop ]] || fail "/usr/bin/veloro-desktop is still there after the purge"
echo "package check: ok"
