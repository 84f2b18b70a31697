# SPDX-License-Identifier: MIT
# Debian packages the build needs, and the one place that installs them. Sourced by the front door.

# Packages by role; a later feature adds its own line here.
PANEL_PACKAGES_BUILD="cmake g++ make pkg-config ninja-build python3 dpkg-dev file"
PANEL_PACKAGES_LIBS="libgtest-dev libgmock-dev libbenchmark-dev libpng-dev libfreetype-dev libfontconfig-dev fonts-liberation2 libsdl2-dev libcli11-dev nlohmann-json3-dev libpixman-1-dev libwebp-dev zlib1g-dev libimgui-dev libstb-dev libinih-dev libcivetweb-dev libmosquitto-dev"
# The viewer's window tests: an X server, real pointer events, screenshots, fonts for message boxes.
PANEL_PACKAGES_WINDOW_TESTS="xvfb xdotool imagemagick x11-utils xfonts-base jq"
# The web server's tests: Chromium, driven by playwright-core from npm (tests/web).
PANEL_PACKAGES_WEB_TESTS="chromium nodejs"
PANEL_PACKAGES_WINDOWS="g++-mingw-w64-i686-win32 binutils-mingw-w64-i686"
# Wine runs the Windows build's tests; its 32-bit half needs the i386 architecture.
PANEL_PACKAGES_WINE="wine wine32:i386"
PANEL_PACKAGES_FUZZ="clang libclang-rt-14-dev"
# The manual page is written from --help; the release tests check the .deb as Debian does.
PANEL_PACKAGES_RELEASE="help2man lintian"
# One cockpit on several machines (the client library is in the libraries above): the broker,
# its clients, and the test network's tools (namespaces, partitions, delay and jitter).
PANEL_PACKAGES_COCKPIT="mosquitto mosquitto-clients iproute2 nftables vde2 vde-switch util-linux"

# Adds the i386 architecture that wine32:i386 comes from, when it is missing. As root it adds it
# itself; as anyone else it prints the command that would, and fails.
panel_ensure_i386() {
  dpkg --print-foreign-architectures | grep -qx i386 && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "The i386 architecture is missing. Add it with:" >&2
    echo "  sudo dpkg --add-architecture i386" >&2
    return 1
  fi
  dpkg --add-architecture i386
}

# Installs what is missing of the packages named in "$@". As root it installs them itself; as
# anyone else it prints the one command that would, and fails.
panel_ensure_packages() {
  local missing=() package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$package")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing Debian packages. Install them with:" >&2
    echo "  sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
    return 1
  fi
  echo "Installing ${missing[*]} ..."
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq >/dev/null || return 1
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null || return 1
}
