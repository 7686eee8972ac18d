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

// The legend of the maps' marks, as d88info makes it from the cut table.
const musNames = Array.from({ length: 12 }, (_, i) => `MUS${String(i).padStart(2, '0')}`);
const cutStarts = { PROG: [150, 1], DATA: [12, 22] };
const cutEntry = (mark, cut) => {
  const [track, r] = cutStarts[cut] ?? [21, 5];
  return { mark, means: cut, kind: 'cut', cut, start: { track, c: track >> 1, h: track & 1, r, n: 1 } };
};
const kindEntry = (mark, kind, means) => ({ mark, means, kind, cut: null, start: null });
export const mapLegend = [
  cutEntry('P', 'PROG'),
  cutEntry('D', 'DATA'),
  ...musNames.map((cut, i) => cutEntry(i.toString(36), cut)),
  kindEntry('I', 'idSector', 'the identification sector'),
  kindEntry('.', 'noCut', 'a sector read by no cut'),
  kindEntry('!', 'missing', 'a sector a cut needed that is missing'),
  kindEntry('~', 'short', 'a sector a cut needed that is short'),
  kindEntry('-', 'notReachedByCut', 'a sector a cut needed that it did not reach, having broken off before it'),
  kindEntry('*', 'flagged', 'a flagged record: FM, deleted data or a status'),
  kindEntry('?', 'notReached', 'a record the lookup does not reach'),
  kindEntry('#', 'suspect', 'a sector read from a place that a table which does not match the file can have shifted'),
];

export const documentOf = (...images) => ({
  version: 1,
  program: 'd88info',
  programVersion: '1.0',
  checksumsBuilt: false,
  images,
  mapLegend,
});

export const address = (track, r, n = 1) => ({ track, c: track >> 1, h: track & 1, r, n });

const hexOf = (text) => Buffer.from(text, 'latin1').toString('hex').toUpperCase();

export function cutOf(name, verdict, { want = 2048, got, breaksAt = null, fromMismatchedTable = false } = {}) {
  const read = got ?? (verdict === 'complete' ? want : 0);
  return { name, verdict, want, got: read, breaksAt, fromMismatchedTable, text: `${name} ${verdict}`, checksums: null };
}

// A cell as d88info gives it, of the kind given (d88info decides which of
// what a sector is shows; the page is handed that).
export function cellOf(r, { mark = '.', kind = 'noCut', cut = null, idSector = kind === 'idSector', reached = kind !== 'notReached', flags = kind === 'flagged' ? ['FM'] : [], length = 256 } = {}) {
  const missing = kind === 'missing';
  return { mark, kind, c: 0, h: 0, r, n: 1, length: missing ? null : length, cut, idSector, missing, short: kind === 'short', notReachedByCut: kind === 'notReachedByCut', reached, flags, recovered: false, suspect: kind === 'suspect' };
}

// A map of tracks given by their cells, or by their marks alone (marks),
// as d88info gives the rows past the first 65,536 cells of a report.
export function mapOf(tracks) {
  return {
    tracks: tracks.map(({ track, cells, marks, absent = false }) => ({
      track,
      c: track >> 1,
      h: track & 1,
      absent,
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
    checksums: null,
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
  compressedSectors: 0,
  unavailableSectors: 0,
  deletedSectors: 0,
  dataErrorSectors: 0,
  noDataSectors: 0,
  unallocatedSectors: 0,
  duplicateSectors: 0,
  badTrackChecks: 0,
  badDataChecks: 0,
  badBlocks: 0,
  droppedTracks: 0,
  fmTracks: 0,
  mfmTracks: 0,
  otherEncodingTracks: 0,
  unmarkedTracks: 0,
  idCrcErrors: 0,
  dataCrcErrors: 0,
  idsWithoutData: 0,
  bitCells: null,
  damage: [],
  damageCount: 0,
  flux: null,
  stored: null,
};

// An image d88info opened and read as D88.
export function imageOf(disks, extra = {}) {
  const size = extra.size ?? 1086448 * Math.max(1, disks.length);
  return {
    path: 'image.d88',
    opened: true,
    error: null,
    size,
    checksums: null,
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
  const named = { notRead: 'MFI', archive: 'ZIP' };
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
// and the cutter's command lines ("cutter --put", "cutter --to-d88"), which
// Japanese writes the same.
const kept = new Set(['D88', 'NFD', 'FDI', 'FDD', 'DCP', 'DCU', 'DIM', 'DIP', 'HDM', 'GiB', 'MB', 'KB', 'FM', 'CRC', 'ID', 'DISK', 'PROG', 'DATA', 'cutter', 'd88info', 'IMAGE', 'zip', 'put', 'to', 'CRC32', 'SHA']);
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
