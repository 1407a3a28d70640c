// Puts the page together from its parts and the WebAssembly build: the static site (every part a
// file of its own) and one self-contained page, and prints the SHA-256 of every file made.
//   node web/build-page.mjs WASM_BUILD_FOLDER OUTPUT_FOLDER
import { createHash } from 'node:crypto';
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const [wasmBuild, out] = process.argv.slice(2);
if (!wasmBuild || !out) {
  console.error('usage: node web/build-page.mjs WASM_BUILD_FOLDER OUTPUT_FOLDER');
  process.exit(64);
}
const read = (path) => readFileSync(path, 'utf8');
const sha256 = (text) => createHash('sha256').update(text).digest('base64');

const glue = read(join(wasmBuild, 'web', 'rerorezu.js'));
const wasm = readFileSync(join(wasmBuild, 'web', 'rerorezu.wasm'));
const template = read(join(here, 'page.html'));
const css = read(join(here, 'page.css'));
// The page's script: the English forms of its texts (translations/web_en.ts, made into JSON by the
// build), its texts, then the page itself; strict as a whole.
const english = JSON.parse(read(join(wasmBuild, 'translations', 'web_en.json')));
const pageJs = `'use strict';\nconst rzEnglish = ${JSON.stringify(english)};\n${read(join(here, 'page-texts.js'))}\n` +
  read(join(here, 'page.js'));
// The worker as one script: the WebAssembly (as text, since a page may fetch nothing), the
// emscripten glue and the worker itself.
const workerJs = `self.rzWasmBase64 = "${wasm.toString('base64')}";\n${glue}\n${read(join(here, 'worker.js'))}`;

// Nothing may be fetched or sent: no connections, no forms, no frames; scripts and styles only the
// page's own; WebAssembly compiled only from what the worker holds.
const policy = (script, style, worker) =>
  [
    "default-src 'none'",
    `script-src ${script} 'wasm-unsafe-eval'`,
    `style-src ${style}`,
    `worker-src ${worker}`,
    "img-src 'none'",
    "connect-src 'none'",
    "form-action 'none'",
    "base-uri 'none'",
    "frame-src 'none'",
  ].join('; ');

rmSync(join(out, 'site'), { recursive: true, force: true });
mkdirSync(join(out, 'site'), { recursive: true });
const made = {};
const write = (name, text) => {
  writeFileSync(join(out, name), text);
  made[name] = createHash('sha256').update(text).digest('hex');
};

const site = template
  .replace('{{CSP}}', policy("'self'", "'self'", "'self'"))
  .replace('{{STYLE}}', '<link rel="stylesheet" href="page.css">')
  .replace('{{WORKER}}', '')
  .replace('{{SCRIPT}}', '<script src="page.js"></script>');
write('site/index.html', site);
write('site/page.css', css);
write('site/page.js', pageJs);
write('site/worker.js', workerJs);

// The single page: styles and scripts inline, allowed by their hashes; the worker made from the
// text it carries.
if (workerJs.includes('</script')) throw new Error('the worker holds "</script" and cannot be carried inline');
const single = template
  .replace('{{CSP}}', policy(`'sha256-${sha256(pageJs)}'`, `'sha256-${sha256(css)}'`, 'blob:'))
  .replace('{{STYLE}}', () => `<style>${css}</style>`)
  .replace('{{WORKER}}', () => `<script type="text/plain" id="rz-worker-source">${workerJs}</script>`)
  .replace('{{SCRIPT}}', () => `<script>${pageJs}</script>`);
write('rerorezu.html', single);
// The site offers the single page too: a copy of the site's page saved from the browser lacks its
// worker and points there instead.
write('site/rerorezu.html', single);

const sums = Object.entries(made).map(([name, hash]) => `${hash}  ${name}`).join('\n') + '\n';
writeFileSync(join(out, 'SHA256SUMS'), sums);
process.stdout.write(sums);
