// d88info's JSON reports made in code for the page's tests, each checked
// against the schema d88info's own tests hold its output to, so that what
// the page is tested on is what d88info can write.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import Ajv2020 from 'ajv/dist/2020.js';

export const schema = JSON.parse(readFileSync(new URL('../../docs/d88info.schema.json', import.meta.url), 'utf8'));
const validate = new Ajv2020({ allErrors: true, strict: false }).compile(schema);

export function assertValid(document) {
  assert.ok(validate(document), JSON.stringify(validate.errors, null, 2));
  return document;
}

// The legend of the maps' marks, as d88info gives it.
const musNames = Array.from({ length: 12 }, (_, i) => `MUS${String(i).padStart(2, '0')}`);
export const mapLegend = [
  { mark: 'P', means: 'PROG' },
  { mark: 'D', means: 'DATA' },
  ...musNames.map((means, i) => ({ mark: i.toString(36), means })),
  { mark: 'I', means: 'the identification sector' },
  { mark: '.', means: 'a sector read by no cut' },
  { mark: '!', means: 'a sector a cut needed that is missing' },
  { mark: '~', means: 'a sector a cut needed that is short' },
  { mark: '*', means: 'a flagged record: FM, deleted data or a status' },
  { mark: '?', means: 'a record the lookup does not reach' },
];

export const documentOf = (...images) => ({
  version: 1,
  program: 'd88info',
  programVersion: '1.0',
  images,
  mapLegend,
});

export const address = (track, r, n = 1) => ({ track, c: track >> 1, h: track & 1, r, n });

const hexOf = (text) => Buffer.from(text, 'latin1').toString('hex').toUpperCase();

export function cutOf(name, verdict, { want = 2048, got, breaksAt = null } = {}) {
  const read = got ?? (verdict === 'complete' ? want : 0);
  return { name, verdict, want, got: read, breaksAt, text: `${name} ${verdict}` };
}

export function cellOf(r, { mark = '.', cut = null, idSector = false, missing = false, short = false, reached = true, flags = [], length = 256 } = {}) {
  return { mark, c: 0, h: 0, r, n: 1, length: missing ? null : length, cut, idSector, missing, short, reached, flags };
}

// A map of tracks given by their cells, or by their marks alone (marks),
// as d88info gives the rows past the first 65,536 cells of a report.
export function mapOf(tracks) {
  return {
    tracks: tracks.map(({ track, cells, marks }) => ({
      track,
      c: track >> 1,
      h: track & 1,
      marks: marks ?? cells.map((c) => c.mark).join(''),
      sectors: marks === undefined ? cells.map((c) => ({ ...c, c: track >> 1, h: track & 1 })) : null,
    })),
  };
}

// A disk as d88info reports one whose header is read; letter null for a
// disk without the signature (why says why), cuts for a disk A.
export function diskOf(index, { letter = null, why = null, cuts = null, nameHex = hexOf(`DISK ${letter ?? '?'}`), map = null, size, extra = {} } = {}) {
  return {
    index,
    offset: index * 1086448,
    sizeField: 1086448,
    size: size ?? { verdict: 'agreesWithFile', text: 'agrees with the end of the file' },
    headerRead: true,
    name: { hex: nameHex, shiftJis: null, shown: 'DISK' },
    media: { byte: 0x20, name: '2HD' },
    writeProtect: { byte: 0, name: 'off' },
    header: { bytes: 688, trackEntries: 164 },
    tracks: { present: 154, inTable: 154, pastSize: 0 },
    geometry: {
      shapes: [
        { tracks: 1, sectors: 26, sizeCode: 0, sectorBytes: 128 },
        { tracks: 153, sectors: 26, sizeCode: 1, sectorBytes: 256 },
      ],
      unreached: 0,
      text: '1 track of 26 sectors, N 0 (128 bytes); 153 tracks of 26 sectors, N 1 (256 bytes)',
      knownAs: '2HD, 77 x 2 x 26 x 256, track 0 26 x 128 FM',
    },
    notes: [],
    signature: {
      present: letter !== null,
      letter: letter === null ? null : { byte: letter.charCodeAt(0), shown: letter },
      why: letter === null ? (why ?? { reason: 'missing', sector: address(1, 1, 0), bytesRead: 0, firstBytesHex: '', firstBytesShown: '', text: 'missing' }) : null,
    },
    cuts,
    ...(map ? { map } : {}),
    ...extra,
  };
}

// What d88info says of a D88 file's container.
const d88Format = {
  text: 'D88',
  geometry: null,
  headerSize: 0,
  typeCode: 0,
  comment: null,
  fillSectors: 0,
  retryCopies: 0,
  diagnosticEntries: 0,
  damage: [],
  damageCount: 0,
};

// An image d88info opened and read as D88.
export function imageOf(disks, extra = {}) {
  const size = extra.size ?? 1086448 * Math.max(1, disks.length);
  return {
    path: 'image.d88',
    opened: true,
    error: null,
    size,
    imageSize: size,
    container: 'D88',
    format: d88Format,
    notDiskImage: null,
    oddFirstDisk: null,
    cutOff: null,
    disksFound: disks.length,
    summary: { text: '', files: 14, written: 0, diskA: [], short: [], missing: [], letters: [] },
    disks,
    end: null,
    ...extra,
  };
}

// A file d88info read and found no disk image; one of a format it names
// and does not read carries that format's name.
export function notDiskImageOf(reason, hint = null, size = 4200) {
  const named = { notRead: 'SCP', archive: 'ZIP' };
  return imageOf([], {
    size,
    container: named[reason] ?? null,
    format: null,
    notDiskImage: { reason, text: reason, hint: hint && { format: hint, text: hint } },
    summary: null,
  });
}

// The message the worker sends the page for one image.
export function messageOf(image, { files = [], cutterLines = [], reportErr = [], maps } = {}) {
  if (image) assertValid(documentOf(image));
  const encoder = new TextEncoder();
  const disks = image?.disks ?? [];
  return {
    report: {
      status: 0,
      image: image && { ...image, disks: disks.map(({ map, ...disk }) => disk) },
      mapLegend,
      maps: maps ?? disks.map((d) => (d.map ? encoder.encode(JSON.stringify(d.map)) : null)),
      lines: reportErr.map((text) => ({ stream: 'err', bytes: encoder.encode(text) })),
      runtimeMessages: [],
    },
    cutter: { status: 0, lines: cutterLines, runtimeMessages: [] },
    files: files.map((name) => ({ name, bytes: new Uint8Array(4) })),
  };
}

// Words of English that may stand in a Japanese text: names of formats
// (every container d88info names among them), units, fields and programs,
// which Japanese writes the same.
const kept = new Set(['D88', 'NFD', 'FDI', 'FDD', 'DCP', 'DCU', 'DIM', 'DIP', 'HDM', 'GiB', 'MB', 'KB', 'FM', 'CRC', 'ID', 'DISK', 'PROG', 'DATA', 'cutter', 'd88info', 'IMAGE']);
for (const name of schema.$defs.image.properties.container.oneOf[1].enum) {
  for (const word of name.match(/[0-9A-Za-z]+/g)) kept.add(word);
}

// The words of English in a text; numbers (0x20, 2HD) and single letters
// (C H R N) are none.
export function englishIn(text) {
  return (text.match(/[0-9A-Za-z]+/g) ?? []).filter(
    (word) => /[A-Za-z]{2}/.test(word) && !kept.has(word) && !/^(0x|[0-9]|MUS[0-9])/.test(word),
  );
}
