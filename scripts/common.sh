# Shared by scripts/setup, scripts/test and scripts/run: paths, the Wine environment,
# and the start and stop of one Xvfb display and one wineserver for a session.

REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$REPO/build}
export WINEPREFIX=$BUILD_DIR/wineprefix
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
# The program's 8-bit text is Shift-JIS: under this locale Wine answers GetACP() == 932.
export LC_ALL=ja_JP.UTF-8

PACKAGES=(
  cmake g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-tools googletest
  wine wine64 xvfb xauth x11-utils imagemagick
  fonts-ipafont-gothic fonts-ipafont-mincho fonts-liberation
  python3 locales ffmpeg dvdauthor vcdimager sox
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav
)

log() { printf '[tidelark] %s\n' "$*" >&2; }

ensure_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  log "installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" = 0 ] || sudo=sudo
  # Several build trees may set up at once: wait for another install's lock rather than fail.
  local wait_lock=(-o DPkg::Lock::Timeout=900)
  $sudo apt-get "${wait_lock[@]}" update -q >/dev/null
  DEBIAN_FRONTEND=noninteractive $sudo apt-get "${wait_lock[@]}" install -y -q --no-install-recommends "${missing[@]}" >/dev/null
}

# Wine maps file names through the Unix locale: without a real ja_JP.UTF-8 locale, any
# non-ASCII file name fails to open.
ensure_locale() {
  locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$' && return 0
  log "generating the ja_JP.UTF-8 locale"
  local sudo=""
  [ "$(id -u)" = 0 ] || sudo=sudo
  $sudo sed -i 's/^# *\(ja_JP.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen || echo 'ja_JP.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
  $sudo locale-gen >/dev/null
}

# What the prefix holds of ours: the Windows face names that the resources ask for, mapped to the
# fonts installed above, and a crash handler that ends a crashing process at once (Wine's own
# debugger never returns, so a crashing test would wait for its timeout).
PREFIX_VERSION=2
write_prefix_settings() {
  local reg=$1
  {
    printf 'REGEDIT4\r\n\r\n'
    printf '[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes]\r\n'
    printf '"MS UI Gothic"="IPAPGothic"\r\n'
    printf '"ＭＳ Ｐゴシック"="IPAPGothic"\r\n'
    printf '"MS Shell Dlg"="IPAPGothic"\r\n'
    printf '"MS Shell Dlg 2"="IPAPGothic"\r\n'
    printf '"ＭＳ ゴシック"="IPAGothic"\r\n'
    printf '"Arial"="Liberation Sans"\r\n'
    printf '\r\n[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug]\r\n'
    printf '"Debugger"="cmd /c exit %%ld %%ld"\r\n'
    printf '"Auto"="1"\r\n'
  } | iconv -f UTF-8 -t SHIFT_JIS > "$reg"   # regedit reads the file in the ANSI code page
}

ensure_wineprefix() {
  local ready=$WINEPREFIX/.tidelark-ready
  [ -f "$ready" ] && [ "$(cat "$ready")" = "$PREFIX_VERSION" ] && return 0
  if [ ! -f "$ready" ]; then
    log "creating the Wine prefix in $WINEPREFIX"
    mkdir -p "$BUILD_DIR"
    wineboot -i >/dev/null 2>&1 </dev/null
    wineserver -w
  fi
  write_prefix_settings "$BUILD_DIR/prefix.reg"
  wine regedit "$BUILD_DIR/prefix.reg" >/dev/null 2>&1 </dev/null
  wineserver -w
  echo "$PREFIX_VERSION" > "$ready"
}

configure_build() {
  if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
    cmake -S "$REPO" -B "$BUILD_DIR" -DCMAKE_TOOLCHAIN_FILE="$REPO/cmake/mingw-w64-x86_64.cmake" >/dev/null
  fi
  cmake --build "$BUILD_DIR" -j "$(nproc)" -- --no-print-directory "$@"
}

# A sound device that needs no hardware and no root: Wine's ALSA driver reads this file in
# place of the system's configuration and plays into the null device, which DirectShow's audio
# renderers still pace in real time. Per process: nothing goes into the registry.
use_null_sound_device() {
  local conf=$BUILD_DIR/alsa-null.conf
  mkdir -p "$BUILD_DIR"
  printf '</usr/share/alsa/alsa.conf>\npcm.!default { type null }\n' > "$conf"
  export ALSA_CONFIG_PATH=$conf
}

XVFB_PID=""
STARTED_WINESERVER=""

start_display() {
  [ -n "${DISPLAY:-}" ] && [ -z "${TIDELARK_OWN_DISPLAY:-}" ] && return 0
  local n=90
  while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  XVFB_PID=$!
  export DISPLAY=":$n"
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && return 0; sleep 0.1; done
  log "Xvfb did not start on $DISPLAY"; return 1
}

# One wineserver for the whole session: each process then starts in a tenth of a second.
start_wineserver() {
  wineserver -w
  wineserver -p </dev/null >/dev/null 2>&1
  STARTED_WINESERVER=1
  wine cmd /c exit </dev/null >/dev/null 2>&1
}

stop_session() {
  if [ -n "$STARTED_WINESERVER" ]; then wineserver -k 2>/dev/null; wineserver -w 2>/dev/null; fi
  if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null; wait "$XVFB_PID" 2>/dev/null; fi
  STARTED_WINESERVER=""; XVFB_PID=""
}
