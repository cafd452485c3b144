// Writes the one-file viewer: index.html with its style, the page's script and the
// worker's put in place of the links to them, and the Content-Security-Policy that names
// exactly those (by hash) and nothing else.
//
// The page's script is the package's status list and viewer.js; the worker's is the whole
// package (status.js, wasm.js, index.js) and worker.js, as one classic script: the page
// works opened from disk, where a module cannot import another file. The package keeps its
// imports and exports on lines of their own so that they can be taken out here.
//
//   node build_page.mjs WEB_SOURCE_DIR PACKAGE_DIR OUTPUT

import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const [source, packageDir, output] = process.argv.slice(2);

function read(path) {
  const text = readFileSync(path, 'utf8');
  // Inside a script or style element the HTML parser looks for these alone.
  for (const marker of ['</script', '<script', '<!--', '</style']) {
    if (text.toLowerCase().includes(marker)) {
      throw new Error(`${path} holds "${marker}", which cannot be inlined in the page`);
    }
  }
  return text;
}

// A module's text without its import and export statements, which must stand alone.
function plainScript(path) {
  const text = read(path)
    .replace(/^import [^;]*;\n/gm, '')
    .replace(/^export \{[^}]*\};\n/gm, '');
  const left = text.match(/^\s*(import|export)\b.*$/m);
  if (left) {
    throw new Error(`${path}: "${left[0].trim()}" is not an import or export list of its own`);
  }
  return text;
}

const hash = (text) => `'sha256-${createHash('sha256').update(text, 'utf8').digest('base64')}'`;

const style = `\n${read(join(source, 'style.css'))}`;
const page = `\n${plainScript(join(packageDir, 'status.js'))}\n${plainScript(join(source, 'viewer.js'))}`;
const worker = ['status.js', 'wasm.js', 'index.js'].map((name) => plainScript(join(packageDir, name)))
  .concat(plainScript(join(source, 'worker.js'))).join('\n');

const policy = [
  "default-src 'none'",
  `script-src ${hash(page)} 'wasm-unsafe-eval'`,
  `style-src ${hash(style)}`,
  'img-src blob: data:',
  'worker-src blob:',
  "connect-src 'none'",
  "font-src 'none'",
  "media-src 'none'",
  "object-src 'none'",
  "frame-src 'none'",
  "form-action 'none'",
  "base-uri 'none'",
].join('; ');

let html = readFileSync(join(source, 'index.html'), 'utf8');
const links = {
  '<link rel="stylesheet" href="style.css">': `<style>${style}</style>`,
  '<script type="module" src="viewer.js"></script>':
    `<script type="text/plain" id="worker-source">\n${worker}</script>\n<script type="module">${page}</script>`,
  '@CONTENT_SECURITY_POLICY@': policy,
};
for (const [link, replacement] of Object.entries(links)) {
  if (!html.includes(link)) {
    throw new Error(`index.html lacks ${link}`);
  }
  html = html.replace(link, () => replacement);
}
writeFileSync(output, html);
