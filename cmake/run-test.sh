#!/usr/bin/env bash
# Runs one test program headless with a fresh HOME, settings and data folder, removed afterwards.
set -u
scratch=$(mktemp -d "${TMPDIR:-/tmp}/qmr-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data"
export XDG_RUNTIME_DIR="$scratch/runtime" QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset QMR_HOME QMR_CA_FILE
"$@"
