# SPDX-FileCopyrightText: 2026 The tesvar developers
#
# SPDX-License-Identifier: MIT

# Sourced by the scripts: installs the Debian packages that are missing.
# Usage: ensure_packages pkg...
ensure_packages()
{
    local missing=()
    local p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1; then
            sudo apt-get update -qq && sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
            return
        fi
        echo "missing packages: ${missing[*]} (install them with apt-get as root)" >&2
        return 1
    fi
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
}

# What building and testing need.
BUILD_PACKAGES=(cmake g++ make qt6-base-dev qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
                # the secure link: certificates made at run time, a third-party TLS terminator
                openssl stunnel4
                libgl-dev iproute2 util-linux
                # the notifications' test: a private session bus (dbus-run-session)
                dbus
                # the completion's test, with bash-completion's helpers
                bash-completion
                # the window's tests: a virtual display with a window manager, the fonts and
                # Qt's own Japanese texts
                xvfb xauth openbox x11-utils fonts-dejavu-core fonts-noto-cjk
                qt6-translations-l10n
                # the window under a headless Wayland compositor, driven through the
                # accessibility bus on a session bus of its own; the SVG icon's engine;
                # the compositor's screenshots cut to the window
                weston qt6-wayland dbus at-spi2-core python3-pyatspi libqt6svg6 imagemagick)

# What making the Debian package (cpack -G DEB) and checking what it installs need.
PACKAGE_PACKAGES=(dpkg-dev file desktop-file-utils appstream groff man-db lintian)

# Runs "$@" in a private network namespace that has only a loopback interface, so
# nothing a test or the demo sends can leave this machine. Returns 125 when no
# namespace can be made.
in_private_netns()
{
    local flag=-n
    [ "$(id -u)" -ne 0 ] && flag=-rn
    if ! unshare $flag true 2>/dev/null; then
        echo "cannot create a private network namespace (unshare $flag failed)" >&2
        return 125
    fi
    unshare $flag /bin/sh -c 'ip link set lo up && TESVAR_NETNS=1 exec "$@"' sh "$@"
}
