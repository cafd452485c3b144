#!/usr/bin/env bash
# The package as its users get it: `npm pack` makes the tarball, which installs into a
# scratch project with npm offline and its registry pointed nowhere (so any download would
# fail), then decodes a sample there through the package's name.
#   bash install_test.sh PACKAGE_DIR SAMPLE.qrb
set -euo pipefail
package=$(realpath "$1")
sample=$(realpath "$2")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

export npm_config_cache="$scratch/npm-cache" npm_config_offline=true npm_config_registry=http://127.0.0.1:9/
export npm_config_audit=false npm_config_fund=false npm_config_update_notifier=false

tarball=$(cd "$scratch" && npm pack --silent "$package" | tail -n 1)
listed=$(tar -tzf "$scratch/$tarball" | sort | tr '\n' ' ')
expected="package/README.md package/index.d.ts package/index.js package/package.json package/status.js package/wasm.js "
if [ "$listed" != "$expected" ]; then
  echo "the tarball holds: $listed" >&2
  echo "expected:          $expected" >&2
  exit 1
fi

mkdir "$scratch/project"
cd "$scratch/project"
printf '{ "name": "scratch", "version": "1.0.0", "private": true, "type": "module" }\n' > package.json
npm install --silent --no-package-lock "$scratch/$tarball"
cat > use.mjs <<'JS'
import { readFileSync } from 'node:fs';
import { init, info, decode, decodeBits, encode, Status } from 'qrb';
import { statusName } from 'qrb/status';

const file = readFileSync(process.argv[2]);
await init();
const { width, height } = info(file);
const image = decode(file);
const bits = decodeBits(file);
if (image.width !== width || image.height !== height || image.data.length !== width * height * 4) {
  throw new Error(`decode gave ${image.width} × ${image.height}`);
}
if (Buffer.compare(Buffer.from(encode(bits)), file) !== 0 || statusName(Status.TRUNCATED) !== 'TRUNCATED') {
  throw new Error('the installed package does not round-trip the sample');
}
console.log(`installed package: ${width} × ${height} decoded and encoded again`);
JS
node use.mjs "$sample"
test -f node_modules/qrb/index.d.ts
