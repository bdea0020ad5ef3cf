# What the Windows programs' tests share: each runs its programs under Wine in
# a prefix of its own, made in a temporary folder and removed, with its Wine
# server, when the test ends. Sourced by the tests, after `set -euo pipefail`.

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/vastreme-wine-XXXXXX")
export WINEPREFIX
# A 64-bit prefix only (Debian's 32-bit Wine is not installed), quiet, and no
# offer to install Mono or Gecko into it.
export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
WINE=$(command -v wine64 || echo /usr/lib/wine/wine64)
end_wine() {
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    rm -rf "$WINEPREFIX"
}
trap end_wine EXIT

# Runs a Windows program; its standard output and error as Wine passes them.
run_windows() {
    "$WINE" "$@"
}
