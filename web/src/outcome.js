// What the page makes of an image's run: d88info's report read, the
// cutter's messages decoded, each file with the verdict of its cut, and
// what the page says of it all, in sentences and in facts. Plain functions
// of what the worker sent and of the page's words (i18n.js); page.js puts
// them on the page.
import { letterOf, nameOf } from './report.js';

// The cutter writes its Japanese messages in Shift_JIS; d88info writes its
// report in UTF-8.
const shiftJis = new TextDecoder('shift_jis');
const utf8 = new TextDecoder('utf-8');

// The zip is named after the image: demo.d88 gives demo.zip.
export function zipName(imageName) {
  const base = imageName.replace(/\.[^.]*$/, '');
  return `${base === '' ? imageName : base}.zip`;
}

// The D88 image of another container is named after it: disk.nfd gives
// disk.d88; the image with files put back gives disk-new.d88.
export function d88Name(imageName) {
  const base = imageName.replace(/\.[^.]*$/, '');
  return `${base === '' ? imageName : base}.d88`;
}

export function putName(imageName) {
  const base = imageName.replace(/\.[^.]*$/, '');
  return `${base === '' ? imageName : base}-new.d88`;
}

// The files the cutter cuts and puts back, in its order.
export const putNames = ['PROG', 'DATA', ...Array.from({ length: 12 }, (_, k) => `MUS${String(k).padStart(2, '0')}`)];

// Whether the image is read from another container than D88, so that the
// page offers it as D88.
export function isOtherContainer(image) {
  return Boolean(image?.opened && !image.notDiskImage && image.container && image.container !== 'D88');
}

// A KryoFlux stream file is named PREFIXCC.H.raw (CC its cylinder in two
// digits, H its head, ".raw" in any case), as the reader finds a set's
// files; yields the prefix, cylinder and head, or null for another name.
export function streamFileOf(name) {
  const match = /^(.*)(\d\d)\.([01])\.raw$/i.exec(name);
  return match ? { prefix: match[1], cylinder: Number(match[2]), head: Number(match[3]) } : null;
}

// The images of one choice, in its order, with the files of a KryoFlux
// set taken together as one: entries are { name, folder, ... } (folder
// where the file lies, '' for a file chosen on its own), and a set is the
// stream files of one folder and one prefix, at the place of its first
// file. Yields { entry } for an image on its own and { set } for a set:
// its members, one a track side (a later file of the same track side
// over an earlier), in track order; the first is the file the programs
// are run on.
export function groupStreamSets(entries) {
  const items = [];
  const sets = new Map();
  for (const entry of entries) {
    const base = entry.name.slice(entry.name.lastIndexOf('/') + 1);
    const stream = streamFileOf(base);
    if (!stream) {
      items.push({ entry });
      continue;
    }
    const key = `${entry.folder}\u0000${stream.prefix}`;
    if (!sets.has(key)) {
      const set = { members: new Map() };
      sets.set(key, set);
      items.push({ set });
    }
    sets.get(key).members.set(stream.cylinder * 2 + stream.head, { ...entry, ...stream });
  }
  for (const { set } of items) {
    if (!set) continue;
    set.members = [...set.members].sort((a, b) => a[0] - b[0]).map(([, member]) => member);
  }
  return items;
}

// The name a stream file is given in the programs' folder: its own track
// digits after "track", so that nothing else of the user's name reaches
// what the programs print.
export function streamFileName({ cylinder, head }) {
  return `track${String(cylinder).padStart(2, '0')}.${head}.raw`;
}

// Whether a zip's entry names hold a KryoFlux stream file.
export function holdsStreamSet(names) {
  return names.some((name) => streamFileOf(name.slice(name.lastIndexOf('/') + 1)) !== null);
}

// Sorts what the user gave to put back: files named as one of the
// fourteen, and the entries of zips (told by their first bytes, whatever
// their name) whose last part of the name is one, go in by that name, a
// later one over an earlier; the rest is left out, by name. unzip reads a
// zip's entries (fflate's unzipSync).
export function filesToPut(given, unzip) {
  const files = new Map();
  const left = [];
  const take = (name, bytes) => {
    const base = name.slice(name.lastIndexOf('/') + 1);
    if (putNames.includes(base)) files.set(base, bytes);
    else if (base !== '') left.push(name);
  };
  for (const { name, bytes } of given) {
    const zip = bytes.length >= 4 && bytes[0] === 0x50 && bytes[1] === 0x4b && bytes[2] === 0x03 && bytes[3] === 0x04;
    if (!zip) {
      take(name, bytes);
      continue;
    }
    let entries;
    try {
      entries = unzip(bytes);
    } catch {
      left.push(name);
      continue;
    }
    for (const [entry, content] of Object.entries(entries)) take(entry, content);
  }
  return { files, left };
}

// The folder --put reads: the files cut, with those given in their place.
export function putFolder(cutFiles, given) {
  const folder = new Map(cutFiles.map((f) => [f.name, f.bytes]));
  for (const [name, bytes] of given) folder.set(name, bytes);
  return [...folder].map(([name, bytes]) => ({ name, bytes }));
}

// What the cutter said while it wrote a new image, decoded as its other
// messages are.
export function writtenMessages(lines) {
  return decodeLines(lines, shiftJis);
}

// A file's name as the page shows it: control characters and the
// backslash as \xNN, the notation d88info writes a disk's name in, and the
// bidi controls and invisible characters as \u{NNNN}, so that no name can
// break a line, reorder itself ("evil<U+202E>gnp.d88" read as
// "evil88d.png") or pass for another; all else as it is.
export function printableName(name) {
  return name.replace(/[\x00-\x1f\x7f-\x9f\\]|[\u061c\u200b-\u200f\u202a-\u202e\u2060\u2066-\u2069\ufeff]/g, (c) => {
    const hex = c.charCodeAt(0).toString(16).toUpperCase();
    return c.charCodeAt(0) < 0x100 ? `\\x${hex.padStart(2, '0')}` : `\\u{${hex}}`;
  });
}

function decodeLines(lines, decoder) {
  return lines.map((line) => ({ stream: line.stream, text: decoder.decode(line.bytes) }));
}

// Every disk A is cut in turn and a later one's files replace the
// earlier's, so a file's verdict is that of the last disk that wrote it.
// Yields the cuts that wrote a file and those that wrote none, by name,
// the disk each file came from, and the order the names first came in.
function verdictsByFile(disks) {
  const written = new Map();
  const missing = new Map();
  const from = new Map();
  const order = [];
  for (const disk of disks) {
    if (!Array.isArray(disk.cuts)) continue;
    for (const cut of disk.cuts) {
      if (!order.includes(cut.name)) order.push(cut.name);
      if (cut.verdict === 'missing') {
        if (!written.has(cut.name)) missing.set(cut.name, cut);
      } else {
        written.set(cut.name, cut);
        from.set(cut.name, disk.index);
      }
    }
  }
  return { written, missing, from, order };
}

// Puts what the worker sent together: d88info's report, as the worker
// read it, the messages decoded, and for each file how its cut read. The
// files keep their bytes; rows are the files table, in the order of the
// cuts, with a row of its own for each cut that wrote no file. imageName
// is the file's own name, which d88info never saw; maps holds each disk's
// map as JSON in UTF-8, read when it is drawn, and mapLegend what their
// marks mean.
export function understand(message, imageName) {
  const { image, maps, mapLegend } = message.report;
  const { written, missing, from, order } = verdictsByFile(image?.disks ?? []);
  const files = message.files.map((file) => ({ name: file.name, bytes: file.bytes, checksums: file.checksums ?? null, cut: written.get(file.name) }));
  // The disks the files came from, in file order.
  const sources = [...new Set(files.map((f) => from.get(f.name)).filter((d) => d !== undefined))].sort((a, b) => a - b);
  const rank = (name) => {
    const i = order.indexOf(name);
    return i < 0 ? order.length : i;
  };
  const rows = [
    ...files.map((file) => ({ name: file.name, file, cut: file.cut })),
    ...[...missing.values()]
      .filter((cut) => !files.some((f) => f.name === cut.name))
      .map((cut) => ({ name: cut.name, file: null, cut })),
  ].sort((a, b) => rank(a.name) - rank(b.name));

  return {
    image,
    maps,
    mapLegend: mapLegend ?? [],
    imageName: printableName(imageName),
    reportErrors: decodeLines(message.report.lines, utf8).map((l) => l.text),
    reportStatus: message.report.status,
    messages: decodeLines(message.cutter.lines, shiftJis),
    cutterStatus: message.cutter.status,
    runtimeMessages: [...message.report.runtimeMessages, ...message.cutter.runtimeMessages],
    files,
    rows,
    sources,
  };
}

const worse = (a, b) => (['good', 'warn', 'bad'].indexOf(a) > ['good', 'warn', 'bad'].indexOf(b) ? a : b);

// What the page says of the image in a few sentences, in the words t
// gives, and how good the news is: good, warn or bad. It says what
// d88info's report says, first what matters most, and how to go on.
export function summaryOf(outcome, t) {
  const { image, rows, files } = outcome;
  if (!image) return { tone: 'bad', sentences: [t.unreadable] };
  if (!image.opened) return { tone: 'bad', sentences: [t.readError(image.error)] };
  if (image.notDiskImage) {
    const { reason, hint } = image.notDiskImage;
    return { tone: 'bad', sentences: [t.notDiskImage(reason, image.container), ...(hint ? [t.hint(hint, image.size)] : [])] };
  }
  // What cut the report short, after the verdict on what it holds.
  const after = [];
  if (image.oddFirstDisk) after.push(t.oddFirstDisk(image.oddFirstDisk));
  if (image.cutOff) after.push(t.cutOff(image.cutOff));
  if (image.error) after.push(t.readError(image.error));
  if (image.end) after.push(t.listEnds(image.end));
  const tone = after.length > 0 ? 'warn' : 'good';

  const letters = [...new Set(image.disks.map(letterOf).filter((l) => l !== null))];
  if (letters.length === 0) {
    // Why, disk by disk, for the few disks an image of this software has.
    const why = image.disks
      .filter((d) => d.signature?.why)
      .slice(0, 4)
      .map((d) => t.whyNoSignature(d.index, d.signature.why));
    return { tone: 'bad', sentences: [t.noSoftware(image.disks.length), ...why, ...after] };
  }
  if (!letters.includes('A') && files.length === 0) {
    return { tone: worse(tone, 'warn'), sentences: [t.notA(letters), ...after] };
  }
  const short = rows.filter((r) => r.file && r.cut?.verdict === 'short').map((r) => r.name);
  const missing = rows.filter((r) => !r.file).map((r) => r.name);
  // d88info's verdict: a cut that reads a sector of a table that does not
  // match the file is complete only as far as that table goes.
  const mismatched = rows.filter((r) => r.file && r.cut?.fromMismatchedTable).map((r) => r.name);
  const sentences = [t.filesCut(files.length, rows.length)];
  if (outcome.sources?.length > 0) sentences.push(t.fromDisks(outcome.sources));
  if (short.length > 0) sentences.push(t.someShort(short));
  if (missing.length > 0) sentences.push(t.someMissing(missing));
  if (mismatched.length > 0) sentences.push(t.someMismatched(mismatched));
  let verdict = short.length > 0 || missing.length > 0 || mismatched.length > 0 ? 'warn' : 'good';
  if (files.length === 0) verdict = 'bad';
  return { tone: worse(tone, verdict), sentences: [...sentences, ...after] };
}

// A row's verdict as the files table says it: the verdict, and where
// the cut breaks off or the missing file starts.
export function stateText(row, t) {
  const at = row.cut?.breaksAt;
  if (!row.file) return [t.missing, at && t.missingAt(at)];
  if (!row.cut) return [''];
  if (row.cut.verdict === 'complete') return [row.cut.fromMismatchedTable ? t.completeMismatched : t.complete];
  return [t.short(row.cut.got, row.cut.want), at && t.shortAt(at)];
}

// The image's facts, as [label, value] in the page's words.
export function imageFacts(outcome, t) {
  const { image, imageName } = outcome;
  const v = t.values;
  const facts = [['image', imageName]];
  if (!image?.opened) return facts;
  if (image.size >= 0) facts.push(['size', v.bytes(image.size)]);
  facts.push(['container', image.container ? v.container(image.container) : v.noContainer]);
  // Of a flux dump, how well its sectors read, over all its tracks.
  const tracks = image.format?.flux?.tracks;
  if (Array.isArray(tracks) && tracks.length > 0) {
    const sum = (key) => tracks.reduce((n, track) => n + (track[key] ?? 0), 0);
    facts.push(['dump', v.dump({ tracks: tracks.length, first: sum('goodFirst'), later: sum('goodLater'), never: sum('neverGood') })]);
  }
  facts.push(['disks', v.number(image.disksFound)]);
  return facts;
}

// What a disk's size is held against: the file, or, for another container,
// the D88 image it is read as.
export function wholeOf(image) {
  return image?.container && image.container !== 'D88' ? 'image' : 'file';
}

// A disk's facts, as [label, value] in the page's words; its cuts are in
// the files table and its map is drawn.
export function diskFacts(disk, t, whole = 'file') {
  const v = t.values;
  const facts = [
    ['offset', v.number(disk.offset)],
    ['size', v.diskSize(disk.sizeField, disk.size, whole)],
  ];
  if (!disk.headerRead) return [...facts, ['header', v.headerUnreadable]];
  // Of a file that is no disk image, d88info says no more than it must.
  // A container that stores no name gives an empty one.
  const name = nameOf(disk);
  if (name) facts.push(['name', `"${name}"`]);
  if (disk.media) facts.push(['media', v.named(disk.media)]);
  if (disk.writeProtect) facts.push(['writeProtect', v.named(disk.writeProtect)]);
  if (disk.header && disk.header.bytes !== 688) facts.push(['header', v.header(disk.header)]);
  if (disk.tracks) facts.push(['tracks', v.tracks(disk.tracks)]);
  if (disk.geometry) facts.push(['geometry', v.geometry(disk.geometry)]);
  for (const note of disk.notes ?? []) facts.push(['note', v.mediaDisagrees(disk.media?.name, note.mediaOfTracks)]);
  const letter = letterOf(disk);
  if (disk.signature) facts.push(['signature', letter ? v.signature(letter) : v.noSignature(disk.signature.why)]);
  if (letter && letter !== 'A') facts.push(['cuts', v.notDiskA]);
  return facts;
}

// A disk in a few words, for its collapsed heading: its letter, and how
// many of its cuts read complete, short and missing.
export function diskGist(disk, t) {
  const cuts = disk.cuts ?? [];
  const letter = letterOf(disk);
  const gist = [letter ? t.diskLetter(letter) : t.noSignature];
  for (const verdict of ['complete', 'short', 'missing']) {
    const n = cuts.filter((c) => c.verdict === verdict).length;
    if (n > 0) gist.push(t.verdictCount(n, t.verdicts[verdict]));
  }
  return t.gist(gist);
}
