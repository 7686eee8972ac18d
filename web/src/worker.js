// The page's worker: runs d88info and the cutter, compiled to WebAssembly,
// on one image at a time, off the page's main thread so that the page
// stays responsive on a large image.
//
// Each run is a fresh instance of its program, as a fresh process would
// be, on its own in-memory file system: the image in /image/image.d88 (a
// KryoFlux stream set: its files there, trackCC.H.raw each), beside which --to-d88 and --put write new.d88; the cutter's output
// folder /out; the files --put puts back in /files. What the programs write to standard output and
// standard error is kept as raw bytes, for the page to decode, but for
// d88info's report, which is read here, off the page's thread.
import CRC32 from 'crc-32';
import { cutter, d88info } from 'programs';
import { readReport } from './report.js';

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

// Bytes as they come, one at a time, in a buffer that grows: d88info's
// report of many disks runs to megabytes.
function byteCollector(size = 256) {
  let buffer = new Uint8Array(size);
  let length = 0;
  return {
    put(byte) {
      if (length === buffer.length) {
        const larger = new Uint8Array(buffer.length * 2);
        larger.set(buffer);
        buffer = larger;
      }
      buffer[length++] = byte;
    },
    bytes: () => buffer.subarray(0, length),
  };
}

// The bytes of one stream, cut into lines at LF; each line remembers which
// stream it came from, so that the two streams keep their order.
function lineCollector(lines, stream) {
  let pending = byteCollector();
  return {
    put(byte) {
      if (byte === 0x0a) {
        lines.push({ stream, bytes: pending.bytes().slice() });
        pending = byteCollector();
      } else {
        pending.put(byte);
      }
    },
    finish() {
      if (pending.bytes().length > 0) lines.push({ stream, bytes: pending.bytes().slice() });
      pending = byteCollector();
    },
  };
}

// Both programs are given the image under this name, whatever the file is
// called, so that nothing in a file's name can reach what they print; the
// page shows the real name itself. A stream set's files are named by their
// track digits alone (the page names them so), for the reader to find
// each beside the first.
const imageName = 'image.d88';

// The files the programs are given, and the name of the one they are run
// on: the image, or each file of a stream set and its first.
async function inputOf(job) {
  if (!job.set) return { images: [{ name: imageName, bytes: new Uint8Array(await job.file.arrayBuffer()) }], name: imageName };
  const images = [];
  for (const member of job.set) images.push({ name: member.name, bytes: new Uint8Array(await member.file.arrayBuffer()) });
  return { images, name: job.set[0].name };
}

// Runs one program to its end. args are its arguments after its name;
// cwd is where it starts. Yields its exit status, its lines, and its file
// system for the caller to read the results from; with rawOut, standard
// output comes as bytes on their own (out) and only standard error as
// lines.
async function runProgram(name, args, images, cwd, { rawOut = false, files = [] } = {}) {
  const module = await compile(name);
  const lines = [];
  const raw = byteCollector(1 << 16);
  const out = rawOut ? { put: raw.put, finish() {} } : lineCollector(lines, 'out');
  const err = lineCollector(lines, 'err');
  // The runtime hands over signed bytes, and null at the end.
  const put = (stream) => (byte) => {
    if (byte !== null && byte !== undefined) stream.put(byte & 0xff);
  };
  const runtimeMessages = [];
  const instance = await programs[name].factory({
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(module, imports).then((made) => receive(made, module));
      return {};
    },
    thisProgram: name,
    stdin: () => null,
    stdout: put(out),
    stderr: put(err),
    print: (text) => runtimeMessages.push(String(text)),
    printErr: (text) => runtimeMessages.push(String(text)),
  });
  const { FS } = instance;
  FS.mkdir('/image');
  // The programs only read the image, so every instance can share its bytes.
  for (const image of images) FS.writeFile(`/image/${image.name}`, image.bytes, { canOwn: true });
  FS.mkdir('/out');
  FS.mkdir('/files');
  for (const file of files) FS.writeFile(`/files/${file.name}`, file.bytes);
  FS.chdir(cwd);
  let status;
  try {
    status = instance.callMain(args);
  } finally {
    out.finish();
    err.finish();
  }
  return { status, lines, out: raw.bytes(), runtimeMessages, FS };
}

// The CRC32 and SHA-1 of a file, as catalogues give them: the CRC from
// the crc-32 package, the SHA-1 from the browser's WebCrypto.
async function checksumsOf(bytes) {
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-1', bytes));
  return {
    crc32: (CRC32.buf(bytes) >>> 0).toString(16).toUpperCase().padStart(8, '0'),
    sha1: [...digest].map((b) => b.toString(16).padStart(2, '0')).join(''),
  };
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

async function cutImage(job) {
  const { id } = job;
  const progress = (stage) => self.postMessage({ id, type: 'progress', stage });
  progress('reading');
  const { images, name } = await inputOf(job);

  progress('inspecting');
  const inspected = await runProgram('d88info', ['--json', '--map', name], images, '/image', { rawOut: true });
  const read = readReport(new TextDecoder().decode(inspected.out));
  const report = read?.image ?? null;
  // The maps are most of a report of many disks: each goes to the page as
  // JSON bytes of its own, handed over rather than copied, which the page
  // reads when it draws that map.
  const encoder = new TextEncoder();
  const maps = (report?.disks ?? []).map((disk) => {
    const map = disk.map ? encoder.encode(JSON.stringify(disk.map)) : null;
    delete disk.map;
    return map;
  });

  progress('cutting');
  // Run beside the image, so that its messages name it as d88info's do.
  const cut = await runProgram('cutter', ['-C', '/out', name], images, '/image');
  const files = readOutputFolder(cut.FS);
  for (const file of files) file.checksums = await checksumsOf(file.bytes);

  const transfer = [...files.map((f) => f.bytes.buffer), ...maps.filter(Boolean).map((m) => m.buffer)];
  self.postMessage(
    {
      id,
      type: 'done',
      report: {
        status: inspected.status,
        image: report,
        mapLegend: read?.mapLegend ?? [],
        maps,
        lines: inspected.lines,
        runtimeMessages: inspected.runtimeMessages,
      },
      cutter: { status: cut.status, lines: cut.lines, runtimeMessages: cut.runtimeMessages },
      files,
    },
    transfer,
  );
}

// The cutter writing a new image of the one given: --to-d88, or with files,
// --put of those files. Yields its status, its lines and, when it wrote
// one, the new image's bytes.
async function writeImage(job) {
  const { id, files } = job;
  const { images, name } = await inputOf(job);
  // Beside the image, as the cut runs, and the new image beside it too.
  const args = files ? ['--put', 'new.d88', '-C', '/files', name] : ['--to-d88', 'new.d88', name];
  const run = await runProgram('cutter', args, images, '/image', { files: files ?? [] });
  const bytes = run.FS.analyzePath('/image/new.d88').exists ? run.FS.readFile('/image/new.d88') : null;
  self.postMessage(
    { id, type: 'written', status: run.status, lines: run.lines, runtimeMessages: run.runtimeMessages, bytes },
    bytes ? [bytes.buffer] : [],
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
    (job.write ? writeImage(job) : cutImage(job)).catch((error) =>
      self.postMessage({ id: job.id, type: 'failed', message: String(error && error.message ? error.message : error) }),
    ),
  );
};
