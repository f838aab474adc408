#!/bin/sh
# Makes a fresh Wine prefix for the Windows tests, or ends its server.
#   tests/scripts/wineprefix.sh create DIR | stop DIR
# The prefix runs in the C.UTF-8 locale, which Wine maps to US English with
# the OEM code page 437. Mono and Gecko are not installed: the clock needs
# neither, and asking for them would stall a machine with no network.
set -eu
command -v wine >/dev/null 2>&1 || { echo "wine is not installed (scripts/deps)"; exit 0; }
export WINEPREFIX="$2" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY
case "$1" in
create)
    rm -rf "$WINEPREFIX"
    wineboot -i </dev/null >/dev/null 2>&1
    if ! wine reg query 'HKLM\System\CurrentControlSet\Control\Nls\CodePage' /v OEMCP \
        </dev/null 2>/dev/null | grep -q 437; then
        echo "the Wine prefix's OEM code page is not 437" >&2
        exit 1
    fi
    # A relay trace (WINEDEBUG=+relay), which the tests count console
    # calls in, follows KERNEL32 alone: the whole trace would slow the
    # clock many times over.
    wine reg add 'HKCU\Software\Wine\Debug' /v RelayInclude /t REG_SZ /d 'kernel32.*' /f \
        </dev/null >/dev/null 2>&1
    wineserver -w
    ;;
stop)
    wineserver -k 2>/dev/null || true
    ;;
esac
