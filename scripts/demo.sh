#!/usr/bin/env bash
# Main job: set up, build, install the plug-in into ~/.vst3 and render a demo
# through the installed bundle with our host tool.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh

bundle=build/Quorvella_artefacts/Release/VST3/Quorvella.vst3
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Quorvella.vst3"
cp -r "$bundle" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/Quorvella.vst3"

qvhost=build/tools/qvhost_artefacts/Release/qvhost
"$qvhost" info "$HOME/.vst3/Quorvella.vst3"
mkdir -p demo
"$qvhost" render "$HOME/.vst3/Quorvella.vst3" --tone 110 --seconds 4 --rate 48000 --block 512 \
    --out demo/quorvella-demo.wav
echo "Rendered demo/quorvella-demo.wav"
