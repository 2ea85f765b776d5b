#!/usr/bin/env bash
# Writes the registry keys of the Windows platform tests into the Wine
# prefix (WINEPREFIX) with Wine's reg tool, runs the tests, then takes the
# keys away again. usage: wine-registry.sh TESTS.exe
set -euo pipefail
tests=$1
export WINEDEBUG=-all
keys=$(mktemp --suffix=.reg)
trap 'rm -f "$keys"' EXIT
cat >"$keys" <<'REG'
Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\Software\KelvoraTest]
"Text"="Serial port \\\\.\\COM7"
"Empty"=""
"Number"=dword:00000005

[HKEY_LOCAL_MACHINE\Software\KelvoraTest\Child]

[HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM]
"\\Device\\KvTest7"="COM7"

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Enum\KVTEST\VID_1234&PID_5678\7]
"FriendlyName"="Kelvora Test Adapter (COM7)"

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Enum\KVTEST\VID_1234&PID_5678\7\Device Parameters]
"PORTNAME"="COM7"

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Enum\KVTEST\VID_1234&PID_5678\7\Control]
REG
wine reg import "$keys" >/dev/null 2>&1
status=0
wine "$tests" || status=$?
wine reg delete 'HKLM\Software\KelvoraTest' /f >/dev/null 2>&1 || true
wine reg delete 'HKLM\System\CurrentControlSet\Enum\KVTEST' /f >/dev/null 2>&1 || true
wine reg delete 'HKLM\HARDWARE\DEVICEMAP\SERIALCOMM' /v '\Device\KvTest7' /f >/dev/null 2>&1 || true
exit "$status"
