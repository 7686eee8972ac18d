// The page's worker: runs d88info and the cutter, compiled to WebAssembly,
// on one image at a time, off the page's main thread so that the page
// stays responsive on a large image.
//
// Each run is a fresh instance of its program, as a fresh process would
// be, on its own in-memory file system: the image in /image/image.d88, the
// cutter's output folder /out. What the programs write to standard output and
// standard error is kept as raw bytes; the page decodes them.
import { cutter, d88info } from 'programs';

const programs = { cutter, d88info };
const compiled = {};

function decodeBase64(text) {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// Each program is compiled once and instantiated for every run.
function compile(name) {
  if (!compiled[name]) compiled[name] = WebAssembly.compile(decodeBase64(programs[name].wasm));
  return compiled[name];
}

// The bytes of one stream, cut into lines at LF; each line remembers which
// stream it came from, so that the two streams keep their order.
function lineCollector(lines, stream) {
  let pending = [];
  return {
    put(byte) {
      if (byte === null || byte === undefined) return;
      const b = byte & 0xff; // the runtime hands over signed bytes
      if (b === 0x0a) {
        lines.push({ stream, bytes: Uint8Array.from(pending) });
        pending = [];
      } else {
        pending.push(b);
      }
    },
    finish() {
      if (pending.length > 0) lines.push({ stream, bytes: Uint8Array.from(pending) });
      pending = [];
    },
  };
}

// Both programs are given the image under this name, whatever the file is
// called, so that nothing in a file's name can reach what they print; the
// page shows the real name itself.
const imageName = 'image.d88';

// Runs one program to its end. args are its arguments after its name;
// cwd is where it starts. Yields its exit status, its lines, and its file
// system for the caller to read the results from.
async function runProgram(name, args, image, cwd) {
  const module = await compile(name);
  const lines = [];
  const out = lineCollector(lines, 'out');
  const err = lineCollector(lines, 'err');
  const runtimeMessages = [];
  const instance = await programs[name].factory({
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(module, imports).then((made) => receive(made, module));
      return {};
    },
    thisProgram: name,
    stdin: () => null,
    stdout: (byte) => out.put(byte),
    stderr: (byte) => err.put(byte),
    print: (text) => runtimeMessages.push(String(text)),
    printErr: (text) => runtimeMessages.push(String(text)),
  });
  const { FS } = instance;
  FS.mkdir('/image');
  // The programs only read the image, so every instance can share its bytes.
  FS.writeFile(`/image/${imageName}`, image, { canOwn: true });
  FS.mkdir('/out');
  FS.chdir(cwd);
  let status;
  try {
    status = instance.callMain(args);
  } finally {
    out.finish();
    err.finish();
  }
  return { status, lines, runtimeMessages, FS };
}

// The files the cutter left in its folder, in the order it created them.
function readOutputFolder(FS) {
  const files = [];
  for (const name of FS.readdir('/out')) {
    if (name === '.' || name === '..') continue;
    const path = `/out/${name}`;
    if (!FS.isFile(FS.stat(path).mode)) continue;
    files.push({ name, bytes: FS.readFile(path) });
  }
  return files;
}

async function cutImage({ id, file }) {
  const progress = (stage) => self.postMessage({ id, type: 'progress', stage });
  progress('reading');
  const image = new Uint8Array(await file.arrayBuffer());

  progress('inspecting');
  const report = await runProgram('d88info', [imageName], image, '/image');

  progress('cutting');
  const cut = await runProgram('cutter', [`/image/${imageName}`], image, '/out');
  const files = readOutputFolder(cut.FS);

  const transfer = files.map((f) => f.bytes.buffer);
  self.postMessage(
    {
      id,
      type: 'done',
      imageName,
      report: { status: report.status, lines: report.lines, runtimeMessages: report.runtimeMessages },
      cutter: { status: cut.status, lines: cut.lines, runtimeMessages: cut.runtimeMessages },
      files,
    },
    transfer,
  );
}

// Both programs compile while the user picks an image; a failure shows
// when an image is run.
compile('d88info').catch(() => {});
compile('cutter').catch(() => {});

// One image at a time, in the order they were chosen.
let queue = Promise.resolve();
self.onmessage = (event) => {
  const job = event.data;
  queue = queue.then(() =>
    cutImage(job).catch((error) =>
      self.postMessage({ id: job.id, type: 'failed', message: String(error && error.message ? error.message : error) }),
    ),
  );
};
