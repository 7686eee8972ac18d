// Assembles cutter.html from the programs Emscripten built and the page's
// sources: the WebAssembly, the JavaScript and the styles all inlined, so
// that the one file works opened from disk, offline.
//
//   node build.mjs WASM_DIR OUTPUT.html
//
// WASM_DIR holds cutter.js, cutter.wasm, d88info.js and d88info.wasm (see
// build.sh, which runs this).
import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import * as esbuild from 'esbuild';

const here = dirname(fileURLToPath(import.meta.url));
const [wasmDir, output] = process.argv.slice(2);
if (!wasmDir || !output) {
  console.error('usage: node build.mjs WASM_DIR OUTPUT.html');
  process.exit(2);
}

// Emscripten's modularized output defines the factory as a var named
// Module; each program's is kept in a scope of its own, beside its
// WebAssembly in base64. The scope's module, exports and define are
// undefined, so that the output's tail exports nothing anywhere else.
function programModule(name) {
  const factory = readFileSync(join(wasmDir, `${name}.js`), 'utf8');
  const wasm = readFileSync(join(wasmDir, `${name}.wasm`)).toString('base64');
  return `export const ${name} = {
  factory: (function (module, exports, define) {\n${factory}\nreturn Module;\n})(),
  wasm: ${JSON.stringify(wasm)},
};`;
}

const programsPlugin = {
  name: 'programs',
  setup(build) {
    build.onResolve({ filter: /^programs$/ }, () => ({ path: 'programs', namespace: 'programs' }));
    build.onLoad({ filter: /.*/, namespace: 'programs' }, () => ({
      contents: `${programModule('cutter')}\n${programModule('d88info')}`,
      loader: 'js',
    }));
  },
};

async function bundle(entry, options = {}) {
  const result = await esbuild.build({
    entryPoints: [join(here, 'src', entry)],
    bundle: true,
    format: 'iife',
    minify: true,
    target: 'es2020',
    write: false,
    logLevel: 'warning',
    ...options,
  });
  return result.outputFiles[0].text;
}

// Text that goes into an inline <script> must not end it early.
function safeForScriptElement(js) {
  return js.replace(/<\/script/gi, '<\\/script').replace(/<!--/g, '<\\!--');
}

function sha256(text) {
  return `'sha256-${createHash('sha256').update(text, 'utf8').digest('base64')}'`;
}

const workerSource = await bundle('worker.js', { plugins: [programsPlugin] });
const script = safeForScriptElement(
  await bundle('main.js', { define: { WORKER_SOURCE: JSON.stringify(workerSource) } }),
);
const style = (
  await esbuild.transform(readFileSync(join(here, 'src', 'page.css'), 'utf8'), {
    loader: 'css',
    minify: true,
  })
).code.trim();

// The page may run its own script and the worker it makes from a Blob, and
// compile WebAssembly; it may load nothing at all.
const policy = [
  "default-src 'none'",
  `script-src ${sha256(script)} 'wasm-unsafe-eval'`,
  `style-src ${sha256(style)}`,
  'worker-src blob:',
  'img-src data:',
  "connect-src 'none'",
  "form-action 'none'",
  "base-uri 'none'",
].join('; ');

const template = readFileSync(join(here, 'src', 'page.html'), 'utf8');
const parts = { POLICY: policy, STYLE: style, SCRIPT: script };
const html = template.replace(/<!--(POLICY|STYLE|SCRIPT)-->/g, (_, key) => parts[key]);
writeFileSync(output, html);
console.log(`${output}: ${Buffer.byteLength(html)} bytes`);
