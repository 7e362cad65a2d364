# Shared by scripts/setup, scripts/test and scripts/run: paths, the Wine environment,
# and the start and stop of one Xvfb display and one wineserver for a session.

REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$REPO/build}
# The program is 32-bit, as the RealPlayer engine, its codecs and QuickTime are.
# TIDELARK_ARCH=x86_64 configures a 64-bit build instead (give it a build directory of its own).
TIDELARK_ARCH=${TIDELARK_ARCH:-i686}
export WINEPREFIX=$BUILD_DIR/wineprefix
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
# The program's 8-bit text is Shift-JIS: under this locale Wine answers GetACP() == 932.
export LC_ALL=ja_JP.UTF-8

# Only the chosen architecture's compiler is installed. What the build needs comes first: on a
# fresh machine scripts/test installs the rest while it builds.
MINGW_ARCH=${TIDELARK_ARCH//_/-}
BUILD_PACKAGES=(
  cmake make python3 locales "g++-mingw-w64-$MINGW_ARCH-posix" "binutils-mingw-w64-$MINGW_ARCH" mingw-w64-tools
  googletest
)
PACKAGES=(
  "${BUILD_PACKAGES[@]}"
  wine32:i386
  gstreamer1.0-plugins-base:i386 gstreamer1.0-plugins-good:i386 gstreamer1.0-plugins-bad:i386
  gstreamer1.0-libav:i386
  # what 32-bit Wine only recommends but its windows and Direct3D use: X extensions and OpenGL
  libgl1:i386 libgl1-mesa-dri:i386 libxcomposite1:i386 libxcursor1:i386 libxi6:i386
  libxinerama1:i386 libxrandr2:i386 libxxf86vm1:i386
  wine wine64 xvfb xauth x11-utils imagemagick
  fonts-ipafont-gothic fonts-ipafont-mincho fonts-liberation
  ffmpeg dvdauthor vcdimager sox openssl
  clang libclang-rt-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-libav
)

log() { printf '[tidelark] %s\n' "$*" >&2; }

# Phase times: `phase NAME COMMAND...` (in the script's own shell) runs the command and notes its
# wall time and the CPU time (user + system) of the processes it waited for; `phase_summary` (on
# EXIT) prints them, so a slower phase shows in every log. A phase that ends the script (set -e)
# is noted as stopped; the names given to `phase_plan` that never ran are listed as not run.
# `background_phase NAME COMMAND...` runs a phase beside what follows, its output in
# <build>/NAME.log; `finish_background_phase NAME` waits for it, notes it and answers its status.
PHASE_LINES=()
PHASE_PLANNED=()
PHASE_RUNNING=""
PHASE_TICKS=$(getconf CLK_TCK)
declare -A PHASE_BACKGROUND=()
phase_plan() { PHASE_PLANNED=("$@"); }
# The CPU time of the waited-for children of the shell that runs the phase (the script's, or a
# background phase's subshell), in hundredths of a second.
PHASE_SHELL=$$
phase_cpu() {
  local stat fields
  read -r stat < "/proc/$PHASE_SHELL/stat"
  read -r -a fields <<< "${stat##*) }"
  echo $(( (fields[13] + fields[14]) * 100 / PHASE_TICKS ))
}
phase_clock() { local t=${EPOCHREALTIME/[.,]/}; echo $(( t / 10000 )); }
phase_line() {
  printf '%-11s %8s %8s  %s' "$1" "$(phase_duration "$2")" "$(phase_duration "$3")" "$4"
}
phase_note() {
  local name=$1 how=$2 wall=$(( $(phase_clock) - PHASE_START )) cpu=$(( $(phase_cpu) - PHASE_CPU_START ))
  PHASE_LINES+=("$(phase_line "$name" $wall $cpu "$how")")
}
phase_duration() { printf '%d:%02d.%d' $(( $1 / 6000 )) $(( $1 / 100 % 60 )) $(( $1 / 10 % 10 )); }
phase_how() { if [ "$1" -eq 0 ]; then echo ok; else echo "failed ($1)"; fi; }
phase() {
  local name=$1 status
  shift
  PHASE_RUNNING=$name PHASE_START=$(phase_clock) PHASE_CPU_START=$(phase_cpu)
  # Not "|| status=$?": that would switch set -e off inside the command's functions.
  "$@"
  status=$?
  phase_note "$name" "$(phase_how $status)"
  PHASE_RUNNING=""
  return $status
}
background_phase() {
  local name=$1
  shift
  mkdir -p "$BUILD_DIR"
  (
    PHASE_SHELL=$BASHPID
    start=$(phase_clock)
    trap 'echo "$(( $(phase_clock) - start )) $(phase_cpu)" > "$BUILD_DIR/$name.phase"' EXIT
    "$@"
  ) >"$BUILD_DIR/$name.log" 2>&1 &
  PHASE_BACKGROUND[$name]=$!
}
finish_background_phase() {
  local name=$1 wall cpu status=0
  [ -n "${PHASE_BACKGROUND[$name]:-}" ] || return 0
  wait "${PHASE_BACKGROUND[$name]}" || status=$?
  unset "PHASE_BACKGROUND[$name]"
  read -r wall cpu < "$BUILD_DIR/$name.phase" || { wall=0 cpu=0; }
  PHASE_LINES+=("$(phase_line "$name" "$wall" "$cpu" "$(phase_how $status), beside the rest")")
  [ $status -eq 0 ] || { tail -n 40 "$BUILD_DIR/$name.log" >&2; log "$name failed: $BUILD_DIR/$name.log"; }
  return $status
}
phase_summary() {
  [ -n "$PHASE_RUNNING" ] && phase_note "$PHASE_RUNNING" stopped
  PHASE_RUNNING=""
  local line name
  log "phase times on $(nproc) cores (wall, CPU user+system):"
  for line in "${PHASE_LINES[@]}"; do log "  $line"; done
  for name in "${PHASE_PLANNED[@]}"; do
    printf '%s\n' "${PHASE_LINES[@]}" | grep -q "^$name " || log "  $(printf '%-11s %8s' "$name" "not run")"
  done
}

# ensure_packages [PACKAGE...]: those named, or all the project needs.
ensure_packages() {
  local missing=() wanted=("$@")
  [ ${#wanted[@]} -gt 0 ] || wanted=("${PACKAGES[@]}")
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  log "installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" = 0 ] || sudo=sudo
  # Several build trees may set up at once: wait for another install's lock rather than fail.
  local wait_lock=(-o DPkg::Lock::Timeout=900)
  # The :i386 names (32-bit Wine and what it uses) need the architecture first.
  if [[ " ${missing[*]}" == *:i386* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
  fi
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
# debugger never returns, so a crashing test would wait for its timeout). Both registry views get
# them: a 32-bit process reads the Wow6432Node one.
PREFIX_VERSION=3
write_prefix_settings() {
  local reg=$1 view
  {
    printf 'REGEDIT4\r\n'
    for view in '' 'Wow6432Node\'; do
      printf '\r\n[HKEY_LOCAL_MACHINE\\Software\\%sMicrosoft\\Windows NT\\CurrentVersion\\FontSubstitutes]\r\n' "$view"
      printf '"MS UI Gothic"="IPAPGothic"\r\n'
      printf '"ＭＳ Ｐゴシック"="IPAPGothic"\r\n'
      printf '"MS Shell Dlg"="IPAPGothic"\r\n'
      printf '"MS Shell Dlg 2"="IPAPGothic"\r\n'
      printf '"ＭＳ ゴシック"="IPAGothic"\r\n'
      printf '"Arial"="Liberation Sans"\r\n'
      printf '\r\n[HKEY_LOCAL_MACHINE\\Software\\%sMicrosoft\\Windows NT\\CurrentVersion\\AeDebug]\r\n' "$view"
      printf '"Debugger"="cmd /c exit %%ld %%ld"\r\n'
      printf '"Auto"="1"\r\n'
    done
  } | iconv -f UTF-8 -t SHIFT_JIS > "$reg"   # regedit reads the file in the ANSI code page
}

ensure_wineprefix() {
  local ready=$WINEPREFIX/.tidelark-ready
  # A prefix made before 32-bit Wine was installed has no 32-bit side. "wineboot -u" cannot add
  # it (its 32-bit half finds no kernel32), but the update Wine makes when its build seems newer
  # than the prefix's does. That applies wine.inf anew, which may undo our settings: they are
  # written again.
  if [ -f "$ready" ] && [ ! -f "$WINEPREFIX/drive_c/windows/syswow64/kernel32.dll" ]; then
    log "adding the 32-bit side to the Wine prefix in $WINEPREFIX"
    echo 0 > "$WINEPREFIX/.update-timestamp"
    wine cmd /c exit >/dev/null 2>&1 </dev/null
    wineserver -w
    echo 0 > "$ready"
  fi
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

# libmpeg2 for Windows: Debian ships it for Linux only, so its upstream source comes from the
# Debian archive (a source list of our own, the system's entries as deb-src) and is cross-built
# into the build tree as a static library. The packaging tarball is not needed (and the archive
# may no longer hold it): apt's error for it is tolerated, the upstream tarball is checked
# against the .dsc's checksum before it is used.
LIBMPEG2_VERSION=0.5.1
# Without __inline__ the link meets multiple definitions (of mingw-w64's inline functions).
LIBMPEG2_CONFIGURE=(--host=$TIDELARK_ARCH-w64-mingw32 --disable-shared --enable-static --disable-sdl --without-x
  ac_cv_c_inline=__inline__)
# On Win64 the alignment test fails too (and the aligned attributes then silently go).
if [ "$TIDELARK_ARCH" = x86_64 ]; then LIBMPEG2_CONFIGURE+=(ac_cv_c_attribute_aligned=64); fi
ensure_libmpeg2() {
  local dir=$BUILD_DIR/libmpeg2
  local stamp=$dir/.built
  local wanted="$LIBMPEG2_VERSION ${LIBMPEG2_CONFIGURE[*]}"
  [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$wanted" ] && return 0
  log "building libmpeg2 $LIBMPEG2_VERSION into $dir"
  rm -rf "$dir"
  mkdir -p "$dir/apt/lists/partial" "$dir/apt/cache/archives/partial" "$dir/apt/sources.list.d" "$dir/download"
  : > "$dir/apt/sources.list"
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] && sed -n 's/^deb \(.*\)/deb-src \1/p' "$f" >> "$dir/apt/sources.list"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && sed 's/^Types:.*/Types: deb-src/' "$f" > "$dir/apt/sources.list.d/$(basename "$f")"
  done
  local apt_own=(-o Dir::Etc::SourceList="$dir/apt/sources.list" -o Dir::Etc::SourceParts="$dir/apt/sources.list.d"
    -o Dir::State::Lists="$dir/apt/lists" -o Dir::Cache="$dir/apt/cache" -o APT::Sandbox::User=root -q)
  apt-get "${apt_own[@]}" update >/dev/null || { log "apt could not read the source lists"; return 1; }
  (cd "$dir/download" && apt-get "${apt_own[@]}" source --download-only mpeg2dec >/dev/null 2>&1) || true
  local dsc="" tarball=$dir/download/mpeg2dec_$LIBMPEG2_VERSION.orig.tar.gz
  for f in "$dir"/download/mpeg2dec_"$LIBMPEG2_VERSION"-*.dsc; do [ -f "$f" ] && dsc=$f; done
  if [ -z "$dsc" ] || [ ! -f "$tarball" ]; then log "the archive gave no mpeg2dec $LIBMPEG2_VERSION source"; return 1; fi
  local sum
  sum=$(sed -n '/^Checksums-Sha256:/,/^[^ ]/p' "$dsc" | awk -v f="$(basename "$tarball")" '$3 == f { print $1 }')
  if [ -z "$sum" ] || ! echo "$sum  $tarball" | sha256sum -c --status; then
    log "mpeg2dec's tarball does not match the checksum in $(basename "$dsc")"; return 1
  fi
  tar -xzf "$tarball" -C "$dir"
  local src=$dir/libmpeg2-$LIBMPEG2_VERSION
  (cd "$src" && ./configure --prefix="$dir/install" "${LIBMPEG2_CONFIGURE[@]}" >"$dir/configure.log" 2>&1 &&
    make -C libmpeg2 -j "$(nproc)" libmpeg2.la >"$dir/make.log" 2>&1 &&
    make -C libmpeg2 install-libLTLIBRARIES >>"$dir/make.log" 2>&1 &&
    make -C include install >>"$dir/make.log" 2>&1) || { log "libmpeg2 did not build: see $dir/*.log"; return 1; }
  rm -rf "$src" "$dir/apt"
  echo "$wanted" > "$stamp"
}

# What a build needs on this machine before the configure.
set_up_machine() {
  ensure_packages
  ensure_locale
  ensure_wineprefix
}

# The set-up in two halves, for a run that builds and then tests: what the build needs, then the
# rest (Wine and its prefix, the media tools, the fonts) as a background phase while the build
# runs, since most of an install's time goes to fetching and unpacking, not computing.
set_up_build() {
  ensure_packages "${BUILD_PACKAGES[@]}"
  ensure_locale
}

# A driver's session for a bench: the machine set up, TARGET built, a display and a wineserver of
# its own that end with the script.
start_driver_session() {
  set_up_machine
  configure_build "$1"
  TIDELARK_OWN_DISPLAY=1
  trap stop_session EXIT
  start_display
  set_window_management
  start_wineserver
}

configure_build() {
  local toolchain=$REPO/cmake/mingw-w64-$TIDELARK_ARCH.cmake cache=$BUILD_DIR/CMakeCache.txt
  # CMake keeps a tree's compilers: a tree made for the other architecture is configured anew.
  if [ -f "$cache" ] && ! grep -qxF "CMAKE_TOOLCHAIN_FILE:FILEPATH=$toolchain" "$cache"; then
    log "configuring $BUILD_DIR anew for $TIDELARK_ARCH"
    rm -rf "$cache" "$BUILD_DIR/CMakeFiles"
  fi
  if [ ! -f "$cache" ]; then
    cmake -S "$REPO" -B "$BUILD_DIR" -DCMAKE_TOOLCHAIN_FILE="$toolchain" >/dev/null
  fi
  cmake --build "$BUILD_DIR" -j "$(nproc)" -- --no-print-directory "$@"
}

# The demo's feeds for the program in PROGRAM_DIR: settings of the demo's own are brought up to
# date (its media made when missing) and, while they point at 127.0.0.1, served there by
# demo/server.py in the background (its pid in DEMO_PID, "" when nothing is served); settings of
# the user's own are left alone.
DEMO_PID=""
demo_settings_port() {
  [[ "$(sed -n 's/^NewArrivalsFeed=//p' "$1/tidelark.ini" | tr -d '\r')" =~ ^http://127\.0\.0\.1:([0-9]+)/ ]] &&
    echo "${BASH_REMATCH[1]}"
}
start_demo_server() {
  local program_dir=$1 default_port=$2 port
  if [ ! -f "$program_dir/tidelark.ini" ] || demo_settings_port "$program_dir" >/dev/null; then
    python3 "$REPO/demo/server.py" --port "$default_port" --prepare "$program_dir" >/dev/null
  fi
  port=$(demo_settings_port "$program_dir") || return 0
  python3 "$REPO/demo/server.py" --port "$port" --media "$program_dir/demo-media" >/dev/null &
  DEMO_PID=$!
  log "The demo feeds are served on 127.0.0.1:$port ($program_dir/tidelark.ini points there)."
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

# Xvfb picks the display number itself (-displayfd): the first one whose lock file and sockets it
# could take, abstract ones included, so a server that answers on a number through a shared socket
# namespace (a container beside its host) is never taken for ours. It writes the number once it
# accepts connections.
start_display() {
  [ -n "${DISPLAY:-}" ] && [ -z "${TIDELARK_OWN_DISPLAY:-}" ] && return 0
  local number_file n=""
  number_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$number_file" >/dev/null 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 100); do
    n=$(tr -dc 0-9 < "$number_file")
    [ -n "$n" ] && break
    kill -0 "$XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  rm -f "$number_file"
  if [ -z "$n" ]; then log "Xvfb did not start"; return 1; fi
  export DISPLAY=":$n"
  xdpyinfo >/dev/null 2>&1 && return 0
  log "Xvfb did not answer on $DISPLAY"; return 1
}

# Wine's X11 driver waits for the window manager, up to 2 s, whenever it hides a window it takes
# for a managed one, and a display of our own has no window manager to answer. Measured with Wine 8
# on Xvfb: the program's exit took 4.1 s (hiding the panel 2.0 s, and removing the tray icon 2.0 s
# inside the desktop process, which hides the icon's window), a dialog test 2.6 s, the colour
# picker's arrow-key test 38.8 s; with the windows unmanaged, 0.07 s, under 1 s and 2.6 s. So on a
# display of our own every window is unmanaged; on your display windows stay managed, as Wine makes
# them. Before the session's wineserver starts.
set_window_management() {
  local reg=$BUILD_DIR/window-management.reg value=-
  [ -n "$XVFB_PID" ] && value='"N"'
  printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\r\n"Managed"=%s\r\n' "$value" > "$reg"
  wine regedit "$reg" >/dev/null 2>&1 </dev/null
  # The desktop process reads the setting as it starts, and writing it may have started one: that
  # one ends with this wineserver.
  wineserver -w
}

# One wineserver for the whole session: each process then starts in a tenth of a second.
start_wineserver() {
  wineserver -w
  wineserver -p </dev/null >/dev/null 2>&1
  STARTED_WINESERVER=1
  wine cmd /c exit </dev/null >/dev/null 2>&1
}

# Wine's desktop process, started by the first process that needs a window, inherits that
# process's error stream and stays while any process uses the desktop: ctest then waits on the
# stream of a test long ended. A keeper of our own starts it with no stream of a test's and holds
# the desktop until the wineserver ends.
hold_desktop() {
  local attempt keeper
  local ready=$BUILD_DIR/desktopkeeper.out
  # Under Wine a process now and then dies as it starts: a keeper that never gets ready is tried
  # again.
  for attempt in 1 2 3; do
    rm -f "$ready"
    wine "$BUILD_DIR/tests/tools/desktopkeeper.exe" </dev/null >"$ready" 2>"$BUILD_DIR/desktopkeeper.err" &
    keeper=$!
    for _ in $(seq 300); do
      grep -q ready "$ready" 2>/dev/null && return 0
      kill -0 "$keeper" 2>/dev/null || break
      sleep 0.1
    done
    kill "$keeper" 2>/dev/null
    log "the desktop keeper did not get ready (try $attempt of 3; see $BUILD_DIR/desktopkeeper.err)"
  done
  return 1
}

stop_session() {
  if [ -n "$STARTED_WINESERVER" ]; then wineserver -k 2>/dev/null; wineserver -w 2>/dev/null; fi
  if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null; wait "$XVFB_PID" 2>/dev/null; fi
  STARTED_WINESERVER=""; XVFB_PID=""
}
