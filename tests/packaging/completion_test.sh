#!/usr/bin/env bash
# The bash completion of verimant-cli, driven as bash drives it (COMP_WORDS, COMP_CWORD, then the
# function), against the real programs: --packet offers the packets of the configuration the tool
# last accepted, or of the --source folder; "--option=value" is completed in both forms bash may
# hand over (split at "=" or not); --port offers a simulated instrument's port.
#
# Usage: completion_test.sh VERIMANT_CLI VERIMANT_SIM COMPLETION SOURCE_DIR
set -u
cli="$(realpath "$1")" sim="$(realpath "$2")" completion="$(realpath "$3")" source_dir="$(realpath "$4")"
work="$(mktemp -d)"
sim_pid=""
trap '[ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null; rm -rf "$work"' EXIT
failures=0

# Everything the tool or the completion reads lives in the work folder.
export XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
export XDG_RUNTIME_DIR="$work/runtime" TMPDIR="$work/tmp" VERIMANT_PORTS_DIR="$work/ports"
export VERIMANT_UPDATE_SERVER="ftp://nobody:none@127.0.0.1:1" QT_QPA_PLATFORM=offscreen
export VERIMANT_POLICY_FILE="$work/policy.conf"
unset VERIMANT_UPDATE_SOURCE
mkdir -p "$work"/{cache,data,config,runtime,tmp,ports,cwd/alpha,local}
chmod 700 "$work/runtime"
VERIMANT_TRUSTED_KEYS="$(cat "$source_dir/examples/demo-signing-key.DEMO-ONLY.pub")"
export VERIMANT_TRUSTED_KEYS
printf '[LANGUAGE:LOCAL_ONLY]\r\n' >"$work/local/verimant_version_3.ini"

# complete WORD...: the replies, one line, for the cursor on the last word.
complete_words() {
    (cd "$work/cwd" && bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
                                _verimant_cli; echo "${COMPREPLY[*]}"' completion "$completion" "$@")
}

expect() {
    local expected="$1" got
    shift
    got="$(complete_words "$@")"
    if [ "$got" != "$expected" ]; then
        echo "FAILED: $* -> '$got', expected '$expected'"
        failures=$((failures + 1))
    fi
}

# Nothing kept yet: no packet to offer.
expect "" verimant-cli upgrade --packet ""

# The real tool reads the demo set and keeps its configuration; the completion offers its packets.
if ! "$cli" config --source "$source_dir/examples/update-server" >"$work/config.log" 2>&1; then
    cat "$work/config.log"
    echo "FAILED: verimant-cli config --source examples/update-server"
    exit 1
fi
[ "$(stat -c %a "$XDG_CACHE_HOME/verimant-manager/verimant_version_3.ini")" = 600 ] ||
    { echo "FAILED: the kept configuration is not private"; failures=$((failures + 1)); }

expect "RU_EN EURO" verimant-cli upgrade --packet ""
expect "EURO" verimant-cli upgrade --packet E
# bash splits at "=" while COMP_WORDBREAKS holds it: the reply replaces what follows "=".
expect "RU_EN EURO" verimant-cli upgrade --packet =
expect "RU_EN" verimant-cli upgrade --packet = R
# Without the split the reply replaces the whole word.
expect "--packet=RU_EN --packet=EURO" verimant-cli upgrade --packet=
expect "--packet=EURO" verimant-cli check --packet=E
# A --source folder, in any form, before or after, wins over the kept copy.
expect "LOCAL_ONLY" verimant-cli check --source "$work/local" --packet ""
expect "LOCAL_ONLY" verimant-cli check --source = "$work/local" --packet =
expect "--packet=LOCAL_ONLY" verimant-cli check --source="$work/local" --packet=
expect "alpha" verimant-cli check --source =
expect "--source=alpha" verimant-cli check --source=al
expect "alpha" verimant-cli sign-config --hash-from a

# A value given with "=" is no command: the command after it still gets its arguments.
expect "boot main" verimant-cli --port = 7 mode ""
expect "boot main" verimant-cli --packet=RU_EN mode ""
expect "get set" verimant-cli --port 7 settings ""
expect "reports" verimant-cli rep
expect "write-kmt2 write-efl" verimant-cli write-
expect "--write-all" verimant-cli upgrade --wr
expect "--require-signature --reinstall" verimant-cli upgrade --re
expect "--send" verimant-cli reports --sen

# --port from the ports the tool lists: a simulated instrument on COM9.
sim_pid="$("$sim" --port 9 --background)" || { echo "FAILED: verimant-sim --background"; exit 1; }
expect "9" "$cli" info --port ""
expect "9" "$cli" info --port =
expect "--port=9" "$cli" info --port=

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "completion: every case passed"
